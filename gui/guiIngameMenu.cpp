/*
 * The in-game menu drawn over the last emulated picture. Each frame redraws that picture, dims it,
 * and then either runs the zoom box or draws the items with a pulsing highlight. CROSS sets the
 * closing state and then runs the chosen action. Actions that must keep the menu open set the
 * state back to active, or to the message state, before the closing box starts. When the box
 * closes, the menu returns the main-menu status and may stop emulation.
 */
#include "gui/guiIngameMenu.h"

#include <cstdio>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "gui/guiOptionsMenu.h"
#include "machine/machine.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "rom/romImage.h"
#include "storage/savedState.h"

const int guiIngameMenu::ITEM_Y[INGAME_ITEMS] = {48, 71, 84, 97, 110, 133, 146, 159, 182, 195};

namespace {

// Set through gui_set_state_failure_hook; while null, a failed device save only shows the menu
// message.
void (*state_failure_hook)(const char* file) = nullptr;

// The running cartridge's saved-state slot, or null.
savedState* slot() {
    // With no running cartridge there is no slot, and each state action takes its failure path.
    return emu_rom ? emu_rom->state : nullptr;
}

const char* load_message(int result) {
    switch (result) {
    case STATE_ERR_OPEN: return "Saved state not found";
    case STATE_ERR_SIGNATURE: return "Incompatible saved state";
    // Any other non-zero load result gets this generic text.
    default: return "Failed to load saved state";
    }
}

}  // namespace

void gui_set_state_failure_hook(void (*hook)(const char* file)) {
    state_failure_hook = hook;
}

guiIngameMenu::guiIngameMenu() : selected(0), returnToMain(0), message("") {
    updateItems();
}

void guiIngameMenu::updateItems() {
    // The device and renderer items are rebuilt from the current settings, so a change made
    // through this menu shows at once. snprintf truncates to the 64-byte item.
    const settings_record& s = system_config.settings;
    const char* device = s.save_device ? "HDD" : "MC";
    std::snprintf(items[0], sizeof items[0], "Return to Game");
    std::snprintf(items[1], sizeof items[1], "Quick Save State");
    std::snprintf(items[2], sizeof items[2], "Quick Load State");
    std::snprintf(items[3], sizeof items[3], "%s Save State", device);
    std::snprintf(items[4], sizeof items[4], "%s Load State", device);
    std::snprintf(items[5], sizeof items[5], "Reposition Screen");
    std::snprintf(items[6], sizeof items[6], "Renderer: %s%s", s.renderer ? "Cell" : "Line",
                  s.video_filter ? ", Filter" : "");
    std::snprintf(items[7], sizeof items[7], "Region: %s", gui_region_text());
    std::snprintf(items[8], sizeof items[8], "Soft Reset");
    std::snprintf(items[9], sizeof items[9], "Return to Main Menu");
}

void guiIngameMenu::draw() {
    // Redraws the emulated picture without finishing the frame, then a dark translucent layer at
    // depth 3 covers it.
    display_present_frame(0);
    if (display_gs) display_gs->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 3, 0x40000000);
    switch (runBox(72, 30, 250, 214, INGAME_COLOUR_BODY)) {
    case BOX_OPENED:
        // Texts are refreshed and the cursor goes back to the top each time the menu finishes
        // opening.
        updateItems();
        selected = 0;
        return;
    case BOX_CLOSED:
        // Emulation is stopped only after the closing box has run, and only when "Return to Main
        // Menu" was chosen.
        if (returnToMain == 1) emu_set_running(0);
        status = GUI_STATUS_MAIN_MENU;
        returnToMain = 0;
        return;
    case BOX_RUNNING:
        return;
    default:
        break;
    }
    // The message box is drawn at the top of the screen, above the menu, which stays drawn beneath
    // it.
    if (state == INGAME_STATE_MESSAGE) {
        if (display_gs) {
            display_gs->drawRectFlat(53, 1, 270, 26, 4, INGAME_COLOUR_BODY);
            display_gs->drawRectOutline(52, 0, 270, 26, 5, INGAME_COLOUR_TITLE);
        }
        bfnt_body.print(63, 270, 5, 7, GUI_COLOUR_ITEM, BFNT_ALIGN_CENTRE, message);
    }
    if (display_gs) {
        display_gs->drawRectFlat(72, 30, 250, 46, 4, INGAME_COLOUR_TITLE);
        display_gs->drawRectFlat(72, 46, 250, 214, 4, INGAME_COLOUR_BODY);
    }
    bfnt_title.print(0, 320, 30, 7, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, "In-game Menu");
    pulse();
    for (int i = 0; i < INGAME_ITEMS; i++)
        bfnt_body.print(20, 300, ITEM_Y[i], 7, i == selected ? highlightColour() : GUI_COLOUR_ITEM,
                        BFNT_ALIGN_CENTRE, items[i]);
}

// handleInput has already set the closing state. Cases that set the message state or the active
// state override it and keep the menu shown. Successful quick save, quick load, device load, soft
// reset and returning to the main menu let it close.
void guiIngameMenu::act() {
    savedState* s = slot();
    switch (selected) {
    case 1:
        if (s) s->capture();
        else {
            message = "Failed to create save";
            state = INGAME_STATE_MESSAGE;
        }
        break;
    case 2:
        // An empty slot changes nothing.
        if (s) s->restore();
        break;
    case 3:
        if (!s) {
            message = "Failed to create save";
            state = INGAME_STATE_MESSAGE;
        } else if (s->save() < 0) {
            message = "Failed to create save";
            state = INGAME_STATE_MESSAGE;
            if (state_failure_hook) state_failure_hook(s->stateFile);
        }
        break;
    case 4: {
        int result = s ? s->load() : STATE_ERR_OPEN;
        if (result != 0) {
            message = load_message(result);
            state = INGAME_STATE_MESSAGE;
        }
        break;
    }
    case 5:
        // The reposition screen runs its own modal loop here. The state is then put back to active
        // so the menu stays open afterwards.
        gui_reposition_screen();
        state = GUI_STATE_ACTIVE;
        settings_set_dirty(1);
        break;
    case 6: {
        // (renderer, filter) as a two-bit number counts up: Line, Cell, Line with filter,
        // Cell with filter.
        system_edit_settings([](settings_record& settings) {
            // For example, Cell without filter is (1 + 0 + 1) & 3 = 2, which gives Line with
            // filter. Cell with filter gives 4 & 3 = 0, back to Line.
            int v = ((settings.renderer ? 1 : 0) + 2 * (settings.video_filter ? 1 : 0) + 1) & 3;
            settings.renderer = uint8_t(v & 1);
            settings.video_filter = uint8_t(v >> 1);
        });
        state = GUI_STATE_ACTIVE;
        settings_set_dirty(1);
        break;
    }
    case 7:
        gui_region_cycle();
        // The region setting changes first, then the running machine is told to pick it up.
        emu_select_region();
        state = GUI_STATE_ACTIVE;
        settings_set_dirty(1);
        break;
    case 8:
        emu_reset();
        break;
    case 9:
        returnToMain = 1;
        break;
    default:
        break;
    }
}

void guiIngameMenu::handleInput(uint16_t, uint16_t pressed) {
    // While a message shows, only CROSS counts, and it closes the whole menu rather than only the
    // message.
    if (state == INGAME_STATE_MESSAGE) {
        if (pressed & PAD_BUTTON_CROSS) {
            returnToMain = 0;
            state = GUI_STATE_CLOSING;
        }
        return;
    }
    if (pressed & PAD_BUTTON_UP) {
        // Up from the first item wraps to the last, and down from the last wraps to the first.
        selected = selected == 0 ? INGAME_ITEMS - 1 : selected - 1;
    } else if (pressed & PAD_BUTTON_DOWN) {
        selected = selected == INGAME_ITEMS - 1 ? 0 : selected + 1;
    } else if (pressed & PAD_BUTTON_CROSS) {
        state = GUI_STATE_CLOSING;
        returnToMain = 0;
        act();
        // Rebuilt after act, so the renderer and region items show the setting just changed.
        updateItems();
    }
}
