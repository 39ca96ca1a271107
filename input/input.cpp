#include "input/input.h"

// Stand-in until the pads exist.
int input_menu_select_held() {
    return 0;
}
