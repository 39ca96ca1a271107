#pragma once
// The console's pads as emulated pads.

// Nonzero when SELECT is held on the menu pad.
int input_menu_select_held();
