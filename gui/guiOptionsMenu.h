#pragma once
// The options screen: edits the settings between cartridge runs and writes
// "settings.cfg" when it is left.
#include "gui/guiComponentIf.h"

constexpr int OPTIONS_ITEMS = 9;
constexpr int OPTIONS_ITEM_SAVE_DEVICE = 8;

class guiOptionsMenu : public guiComponentIf {
public:
    guiOptionsMenu();
    void draw() override;
    void handleInput(uint16_t held, uint16_t pressed) override;
    // Rebuilds the item texts from the settings.
    void updateItems();

    char items[OPTIONS_ITEMS][64];
    int selected;  // kept from one showing to the next
};

// The region cycle of the options and the in-game menu: Auto -> JAP -> USA -> Europe ->
// Auto, on the settings' region and region-auto bytes.
void gui_region_cycle();
// "Auto", "JAP", "USA" or "Europe" for the settings' region; "" for a byte that is none.
const char* gui_region_text();
// The hard-disk save device can be chosen: the disk is usable and its save device has
// its partition's device.
bool gui_hdd_saves_available();

// Called when leaving the options screen could not write "settings.cfg" (saver_failure
// tells which step failed and why), once for each leaving: the system names the file and
// the reason and fails the run. Null: nothing is said.
void gui_set_settings_failure_hook(void (*hook)());
