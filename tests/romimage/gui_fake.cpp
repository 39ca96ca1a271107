// The message boxes as their stderr lines, for a test that links no display.
#include <cstdlib>

#include "gui/gui.h"
#include "host/console.h"

void gui_show_error(const char* text) {
    plat_print_box("Error", text);
}

void gui_fatal_error(const char* text) {
    plat_print_box("Fatal Error", text);
    std::exit(GUI_FATAL_STATUS);
}
