#include "z80/cpuz80.h"

// Stand-in until the Z80 exists: RAM and control lines only.

uint8_t cpuz80_ram[CPUZ80_RAM_BYTES];
uint32_t cpuz80_bank;
uint8_t cpuz80_running = 1;
uint8_t cpuz80_reset_held;

int memz80_init() {
    return 0;
}

int cpuz80_init() {
    cpuz80_reset();
    return 0;
}

void cpuz80_reset() {
    cpuz80_bank = 0;
    cpuz80_running = 1;
    cpuz80_reset_held = 1;
}

void cpuz80_bus_request() { cpuz80_running = 0; }
int cpuz80_bus_release() { cpuz80_running = 1; return 1; }
void cpuz80_hold_reset() { cpuz80_reset_held = 1; }
void cpuz80_release_reset() { cpuz80_reset_held = 0; }
void cpuz80_bank_write(uint8_t value) {
    cpuz80_bank = ((cpuz80_bank >> 1) | (uint32_t(value & 1) << 23)) & 0xFF8000;
}
void cpuz80_sync() {}
void cpuz80_pulse_irq() {}
void cpuz80_end_frame() {}
