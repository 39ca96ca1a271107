#include "gui/gui.h"

#include <cstdlib>

#include "platform/console.h"

// Until the menus exist the boxes are their stderr lines.
void gui_show_error(const char* text) {
    plat_print_box("Error", text);
}

void gui_fatal_error(const char* text) {
    plat_print_box("Fatal Error", text);
    std::exit(1);
}
