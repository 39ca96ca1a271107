#pragma once
// The screen the menus start on: four items leading to the ROM browser, the options,
// the save manager and the credits.
#include "gui/guiComponentIf.h"

constexpr int MAIN_MENU_ITEMS = 4;

class guiMainMenu : public guiComponentIf {
public:
    guiMainMenu();
    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;

    int selected;  // 0-3; kept from one showing to the next

    static const char* const ITEMS[MAIN_MENU_ITEMS];
    // The status each item leaves the screen with.
    static const int ITEM_STATUS[MAIN_MENU_ITEMS];
};
