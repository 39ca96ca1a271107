#pragma once
// The console's pads as emulated pads.
//
// Start-up calls padInit and mtapInit, then input_init. Before each emulated frame the
// main loop calls pad_set_frame (platform/pad.h) and then input_update.

class gamePad;

// Pads read: (0,0), (1,0), and (0,1), (0,2), (0,3) with a multitap.
constexpr int INPUT_PADS = 5;

// Looks for the multitap (system_config.multitap) and opens the pads. Pads opened by an
// earlier call are closed first.
void input_init();
// Rewrites every pad's record from its pad; when SELECT is held on pad 1 it then runs
// the in-game menu.
void input_update();
// Nonzero when SELECT is held on the menu pad.
int input_menu_select_held();
// The menu pad (pad 1); null before input_init.
gamePad* input_menu_pad();
// Pad `index` in the order above; null when it is not open.
gamePad* input_pad(int index);

// The in-game menu hook: input_update calls `run` when SELECT is held on pad 1, after
// every record is rewritten. The menus install their loop here; until then SELECT on
// pad 1 does nothing more. Null removes it.
void input_set_ingame_menu(void (*run)());
