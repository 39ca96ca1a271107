#include "cpu68k/mem68k.h"

// Stand-in until the memory map exists.
int mem68k_init() {
    return 0;
}
