#pragma once
// The Z80: control layer, catch-up with the 68000, bus and reset, memory map.
#include <cstdint>

int  memz80_init();
int  cpuz80_init();
void cpuz80_reset();
// The Z80 catches up with the 68000's clock count.
void cpuz80_sync();
void cpuz80_pulse_irq();
void cpuz80_end_frame();
