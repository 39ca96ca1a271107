#pragma once
// Recording stand-ins for the modules that module control initialises and resets.
#include <string>
#include <vector>

extern std::vector<std::string> calls;         // init and reset calls in order
extern std::vector<std::string> error_boxes;   // texts shown in the error box
extern int fake_init_result[6];                // mem68k, memz80, vdp, cpu68k, cpuz80, sound
extern int fake_sound_reset_result;
extern int fake_select_held;

// Installs recording message boxes and forgets what was recorded.
void fakes_clear();
// The menu pad's SELECT, as fake_select_held says.
int fake_menu_select_held();
