/*
 * The main menu: a zoom box opens and four items are listed under a pulsing highlight. CROSS
 * starts the closing box. Only when that box has finished is the status set to the selected item's
 * screen, which the menu loop then switches to.
 */
#include "gui/guiMainMenu.h"

#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"

const char* const guiMainMenu::ITEMS[MAIN_MENU_ITEMS] = {"Rom List", "Options", "Save Manager",
                                                         "Info"};
// Parallel to ITEMS: the entry at each index is the status that opens that item's screen.
const int guiMainMenu::ITEM_STATUS[MAIN_MENU_ITEMS] = {GUI_STATUS_ROMLIST, GUI_STATUS_OPTIONS,
                                                       GUI_STATUS_SAVE_MANAGER, GUI_STATUS_CREDITS};

guiMainMenu::guiMainMenu() : selected(0) {}

void guiMainMenu::draw() {
    switch (runBox(86, 110, 234, 186, GUI_COLOUR_BODY)) {
    case BOX_CLOSED:
        // The choice is read here, after the closing animation, so the selection at the moment of
        // CROSS decides the status.
        status = ITEM_STATUS[selected];
        return;
    case BOX_NONE:
        break;
    default:
        return;
    }
    // Without the kit nothing is drawn and the highlight does not pulse.
    if (!display_gs) return;
    display_gs->drawRectFlat(86, 110, 234, 126, 4, GUI_COLOUR_TITLE);
    display_gs->drawRectFlat(86, 126, 234, 186, 4, GUI_COLOUR_BODY);
    pulse();
    bfnt_title.print(20, 300, 110, 7, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, "Main Menu");
    for (int i = 0; i < MAIN_MENU_ITEMS; i++)
        bfnt_body.print(20, 300, 128 + 13 * i, 7, i == selected ? highlightColour() : GUI_COLOUR_ITEM,
                        BFNT_ALIGN_CENTRE, ITEMS[i]);
}

void guiMainMenu::handleInput(uint16_t, uint16_t pressed) {
    // The cursor stops at the first and last items and does not wrap.
    if ((pressed & PAD_BUTTON_UP) && selected > 0) {
        selected--;
    } else if ((pressed & PAD_BUTTON_DOWN) && selected < MAIN_MENU_ITEMS - 1) {
        selected++;
    } else if (pressed & PAD_BUTTON_CROSS) {
        state = GUI_STATE_CLOSING;
    }
}
