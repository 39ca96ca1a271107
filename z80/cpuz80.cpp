#include "z80/cpuz80.h"

// Stand-in until the Z80 exists.

int memz80_init() {
    return 0;
}

int cpuz80_init() {
    return 0;
}

void cpuz80_reset() {}

void cpuz80_sync() {}

void cpuz80_pulse_irq() {}

void cpuz80_end_frame() {}
