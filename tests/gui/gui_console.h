#pragma once
// A headless console for the menu tests: the display, the pads and the screens, brought
// up once per test program, with a frame hook that saves the input script's screenshots
// and ends the run at its quit line.
#include <cstdint>
#include <string>

// Brings the console up (once, in the folder `root`) and makes the screens; true when it
// worked.
bool gui_console_up(const std::string& root);
// Loads an input script from text; false when it does not parse.
bool gui_console_script(const std::string& text);
// A fresh folder under the build tree for a test's files.
std::string gui_test_dir(const std::string& name);
// The frame hook the tests install: screenshots of the script's shot lines, the end of
// the program at the script's quit line (status 0) and past gui_test_frame_limit frames
// (status 9), so no menu loop can hang a test.
int gui_test_frame_hook(uint32_t frame);
extern uint32_t gui_test_frame_limit;
