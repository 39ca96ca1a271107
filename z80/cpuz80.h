#pragma once
// The Z80: control layer, catch-up with the 68000, bus and reset, memory map.
#include <cstdint>

constexpr uint32_t CPUZ80_RAM_BYTES = 0x2000;

extern uint8_t  cpuz80_ram[CPUZ80_RAM_BYTES];  // every offset is masked with 0x1FFF
extern uint32_t cpuz80_bank;       // 68000 base of the window at Z80 0x8000-0xFFFF
extern uint8_t  cpuz80_running;    // 1 while the Z80 owns its bus
extern uint8_t  cpuz80_reset_held; // 1 while the Z80 is held in reset

int  memz80_init();
int  cpuz80_init();
void cpuz80_reset();
void cpuz80_bus_request();
int  cpuz80_bus_release();
void cpuz80_hold_reset();
void cpuz80_release_reset();
// Shifts bit 0 of `value` into the bank register.
void cpuz80_bank_write(uint8_t value);
// The Z80 catches up with the 68000's clock count.
void cpuz80_sync();
void cpuz80_pulse_irq();
void cpuz80_end_frame();
