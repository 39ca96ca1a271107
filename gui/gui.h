#pragma once
// Message boxes every subsystem may use.

// The "Error" box: shows the text and waits for START, then returns.
void gui_show_error(const char* text);

// The "Fatal Error" box: shows the text and never returns.
[[noreturn]] void gui_fatal_error(const char* text);
