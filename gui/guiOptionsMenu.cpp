/*
 * Builds the options screen's item texts from the shared settings and changes one setting on each
 * CROSS press. Each handler edits a copy of the settings record and hands it to the system, and
 * the texts are rebuilt afterwards so the list shows the new value at once. draw plays the box
 * animation first and lists the items only once the box is fully open. Leaving with TRIANGLE
 * writes the settings file; a failed write goes to the hook set with
 * gui_set_settings_failure_hook.
 */
#include "gui/guiOptionsMenu.h"

#include <cstdio>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "storage/rovaSaver.h"
#include "storage/settings.h"

namespace {

const char* on_off(uint8_t v) {
    return v ? "On" : "Off";
}

const char* region_name(uint8_t region) {
    switch (region) {
    case 0: return "JAP";
    case 2: return "USA";
    case 3: return "Europe";
    // Byte 1 and anything above 3 have no name, so those rows show an empty value.
    default: return "";
    }
}

// Any nonzero byte turns into 0, so a stored 2 also reads as "On" and toggles to 0.
uint8_t toggled(uint8_t v) {
    return v ? 0 : 1;
}

// Stays null until a hook is set; while it is null, a failed settings write is not reported.
void (*settings_failure_hook)() = nullptr;

}  // namespace

void gui_set_settings_failure_hook(void (*hook)()) {
    settings_failure_hook = hook;
}

void gui_region_cycle() {
    // Trace: Auto gives JAP (0) and clears the auto byte, then 0 -> 2 -> 3. At 3 only the auto
    // byte is set and the region keeps 3, so the next press starts again from JAP.
    system_edit_settings([](settings_record& s) {
        if (s.region_auto) {
            s.region = 0;
            s.region_auto = 0;
        } else if (s.region < 3) {
            // 1 is no region: JAP goes straight to USA.
            s.region = uint8_t(s.region + 1 == 1 ? 2 : s.region + 1);
        } else {
            s.region_auto = 1;
        }
    });
}

const char* gui_region_text() {
    const settings_record& s = system_config.settings;
    return s.region_auto ? "Auto" : region_name(s.region);
}

bool gui_hdd_saves_available() {
    // All three must hold: a usable disk alone is not enough without the saver and its device.
    return system_config.hdd_usable && saver_hdd && saver_hdd_device;
}

guiOptionsMenu::guiOptionsMenu() : selected(0) {
    // The texts must exist before the first draw, which can come before any input.
    updateItems();
}

void guiOptionsMenu::updateItems() {
    const settings_record& s = system_config.settings;
    // Each item holds 64 bytes; snprintf cuts a longer text and keeps it terminated.
    std::snprintf(items[0], sizeof items[0], "Region: %s", gui_region_text());
    std::snprintf(items[1], sizeof items[1], "Default Region: %s", region_name(s.default_region));
    std::snprintf(items[2], sizeof items[2], "Renderer: %s", s.renderer ? "Cell" : "Line");
    std::snprintf(items[3], sizeof items[3], "Video Filter: %s", on_off(s.video_filter));
    std::snprintf(items[4], sizeof items[4], "Sound: %s", on_off(s.sound));
    std::snprintf(items[5], sizeof items[5], "MultiMode TV: %s", s.multimode_tv ? "Yes" : "No");
    std::snprintf(items[6], sizeof items[6], "Reposition Screen");
    std::snprintf(items[7], sizeof items[7], "Frame Counter: %s", on_off(s.frame_counter));
    std::snprintf(items[8], sizeof items[8], "Save device: %s", s.save_device ? "HDD" : "Memory Card");
}

void guiOptionsMenu::draw() {
    // Only a fully open box gets past this switch. While the box is animating, nothing but the box
    // is drawn.
    switch (runBox(70, 78, 250, 218, GUI_COLOUR_BODY)) {
    case BOX_OPENED:
        // Changes made in the in-game menu show.
        updateItems();
        return;
    case BOX_CLOSED:
        status = GUI_STATUS_MAIN_MENU;
        return;
    case BOX_RUNNING:
        return;
    default:
        break;
    }
    if (display_gs) {
        display_gs->drawRectFlat(70, 78, 250, 94, 4, GUI_COLOUR_TITLE);
        display_gs->drawRectFlat(70, 94, 250, 218, 4, GUI_COLOUR_BODY);
    }
    bfnt_title.print(20, 300, 78, 7, GUI_COLOUR_TEXT, BFNT_ALIGN_CENTRE, "Options");
    pulse();
    bool hdd = gui_hdd_saves_available();
    // Rows are 13 pixels apart from y 96, so item 8 lands at y 200, inside the body that ends at
    // 218.
    for (int i = 0; i < OPTIONS_ITEMS; i++) {
        uint32_t colour = i == selected ? highlightColour() : GUI_COLOUR_ITEM;
        // The grey replaces the highlight, so an unavailable save-device row never looks selected.
        if (i == OPTIONS_ITEM_SAVE_DEVICE && !hdd) colour = GUI_COLOUR_GREYED;
        bfnt_body.print(70, 250, 96 + 13 * i, 7, colour, BFNT_ALIGN_CENTRE, items[i]);
    }
}

void guiOptionsMenu::handleInput(uint16_t held, uint16_t pressed) {
    // Without hard-disk saves the last reachable item is 7, so the cursor cannot move onto the
    // save-device row.
    int last = gui_hdd_saves_available() ? OPTIONS_ITEM_SAVE_DEVICE : OPTIONS_ITEM_SAVE_DEVICE - 1;
    // A copy of the settings record; each CROSS case below edits one field of it and passes the
    // whole record back.
    settings_record s = system_config.settings;
    if ((pressed & PAD_BUTTON_UP) && selected > 0) {
        selected--;
    } else if (pressed & PAD_BUTTON_DOWN) {
        if (selected < last) selected++;
    } else if (held & PAD_BUTTON_TRIANGLE) {
        // The screen closes all the same; a failed write is told once for each leaving,
        // not again in each frame that TRIANGLE stays held.
        bool leaving = state != GUI_STATE_CLOSING;
        int saved = settings_save();
        state = GUI_STATE_CLOSING;
        if (saved != 0 && leaving && settings_failure_hook) settings_failure_hook();
    } else if (pressed & PAD_BUTTON_CROSS) {
        switch (selected) {
        case 0: gui_region_cycle(); break;
        case 1: {
            // The default region steps 0 -> 2 -> 3 -> 0, skipping 1 the same way the region cycle
            // does; a stored 1 moves on to 2.
            int next = s.default_region + 1;
            if (next == 1) next = 2;
            if (next >= 4) next = 0;
            s.default_region = uint8_t(next);
            system_set_settings(s);
            break;
        }
        case 2: s.renderer = toggled(s.renderer); system_set_settings(s); break;
        case 3: s.video_filter = toggled(s.video_filter); system_set_settings(s); break;
        case 4: s.sound = toggled(s.sound); system_set_settings(s); break;
        case 5: s.multimode_tv = toggled(s.multimode_tv); system_set_settings(s); break;
        case 6: gui_reposition_screen(); break;
        case 7: s.frame_counter = toggled(s.frame_counter); system_set_settings(s); break;
        case 8:
            // Checked again because the disk may have gone since the cursor reached this row. The
            // active saver is chosen again only after the new setting is stored.
            if (gui_hdd_saves_available()) {
                s.save_device = toggled(s.save_device);
                system_set_settings(s);
                saver_select_from_settings();
            }
            break;
        default: break;
        }
        // Runs after every CROSS, including region and reposition, so the row text follows the
        // change.
        updateItems();
    }
}
