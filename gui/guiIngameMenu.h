#pragma once
// The in-game menu, opened with SELECT during emulation: saved states in memory and on
// the save device, the screen position, the renderer and the region, a soft reset and
// the way back to the main menu. It draws over the last emulated picture.
#include "gui/guiComponentIf.h"

constexpr int INGAME_ITEMS = 10;
// The screen's own state: a message above the menu until CROSS.
constexpr int INGAME_STATE_MESSAGE = 10;

class guiIngameMenu : public guiComponentIf {
public:
    guiIngameMenu();
    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;
    // Rebuilds the item texts from the settings.
    void updateItems();

    char items[INGAME_ITEMS][64];
    int selected;       // 0 at each opening
    int returnToMain;   // emulation ends once the menu has closed
    const char* message;

    // y of each item: 13 pixels apart, with 10 more after items 0, 4 and 7.
    static const int ITEM_Y[INGAME_ITEMS];

private:
    void act();
};

// The in-game menu's box colours: the menus' colours at alpha 0x73.
constexpr uint32_t INGAME_COLOUR_TITLE = 0x73AB726F;
constexpr uint32_t INGAME_COLOUR_BODY = 0x73FFAAA6;

// Called when "Save State" could not write the cartridge's saved state (saver_failure
// tells which step failed and why) with the file's name; the menu's own message tells
// the player. The system names the file and the reason and fails the run. Null: nothing
// more is said.
void gui_set_state_failure_hook(void (*hook)(const char* file));
