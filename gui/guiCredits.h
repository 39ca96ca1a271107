#pragma once
// The "Info" screen: the credits text rises through its window, 1 pixel every 3 frames,
// and starts again from the top once it has passed; TRIANGLE goes back.
#include "gui/guiComponentIf.h"

class guiCredits : public guiComponentIf {
public:
    guiCredits();
    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;

    int scrollY;     // y of the text's first line; kept from one showing to the next
    int textHeight;  // the text's counted lines less 4, in pixels of the body font
    int counter;     // frames left before the text moves

    static constexpr int TOP = 96;  // the window's top, where the text starts
};
