/*
 * The credits screen. A zoom box opens, then the credits text is drawn centred and clipped to the
 * box body, moving up one pixel each time a frame counter runs out. Once the text has risen past
 * the window, it jumps back to the top. TRIANGLE starts the closing box, and its end returns to
 * the main menu.
 */
#include "gui/guiCredits.h"

#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"

// Ten empty lines, the credits, and six line breaks at the end: 20 in all.
const char GUI_CREDITS_TEXT[] =
    "\n\n\n\n\n\n\n\n\n\n"
    "ROVA\n"
    "Produced for Kestrelmoor\n"
    "for the PS2\n"
    "\n"
    "www.kestrelmoor.example"
    "\n\n\n\n\n\n";

namespace {

// Frames between two moves of the text, less one.
constexpr int SCROLL_WAIT = 2;

// The text's line breaks and its terminating character.
int counted_lines(const char* text) {
    // Starts at 1, so the result is one more than the number of line breaks.
    int n = 1;
    for (const char* p = text; *p; p++)
        if (*p == '\n') n++;
    return n;
}

}  // namespace

guiCredits::guiCredits()
    : scrollY(TOP), textHeight((counted_lines(GUI_CREDITS_TEXT) - 4) * bfnt_body.cellHeight),
      counter(SCROLL_WAIT) {}

void guiCredits::draw() {
    switch (runBox(20, 80, 300, 216, GUI_COLOUR_BODY)) {
    case BOX_CLOSED:
        status = GUI_STATUS_MAIN_MENU;
        return;
    case BOX_NONE:
        break;
    default:
        return;
    }
    if (display_gs) {
        gsScreen& gs = *display_gs;
        gs.drawRectFlat(20, 80, 300, 96, 10, GUI_COLOUR_TITLE);
        gs.drawRectFlat(20, 96, 300, 200, 4, GUI_COLOUR_BODY);
        gs.drawRectFlat(20, 200, 300, 216, 10, GUI_COLOUR_TITLE);
        bfnt_title.print(20, 300, 80, 11, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, "Info");
        // Clips the scrolling text to the body between the two bars, then restores the full screen
        // for later drawing.
        gs.setScissorRect(20, 96, 300, 200);
        bfnt_body.print(20, 300, scrollY, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_CENTRE, GUI_CREDITS_TEXT);
        gs.setScissorRect(0, 0, GS_WIDTH, GS_HEIGHT);
    }
    // The counter restarts at 2 and the text moves only when it drops below 0, so once every 3
    // frames. This runs even without the kit.
    if (--counter < 0) {
        scrollY--;
        // When the first line has risen a full textHeight above the top, the text restarts at TOP.
        if (scrollY < TOP - textHeight) scrollY = TOP;
        counter = SCROLL_WAIT;
    }
    status = GUI_STATUS_STAY;
}

void guiCredits::handleInput(uint16_t, uint16_t pressed) {
    if (pressed & PAD_BUTTON_TRIANGLE) state = GUI_STATE_CLOSING;
}
