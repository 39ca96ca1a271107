#pragma once
// The Z80: control layer, catch-up with the 68000, bus and reset, memory map.
#include <cstdint>

constexpr uint32_t CPUZ80_RAM_BYTES = 0x2000;

extern uint8_t  cpuz80_ram[CPUZ80_RAM_BYTES];  // every offset is masked with 0x1FFF
extern uint32_t cpuz80_bank;       // 68000 base of the window at Z80 0x8000-0xFFFF
extern uint8_t  cpuz80_running;    // 1 while the Z80 owns its bus
extern uint8_t  cpuz80_reset_held; // 1 while the Z80 is held in reset
// 0 or 1: a vertical-blank interrupt waits for the Z80 to enable interrupts or to get
// its bus back.
extern uint32_t cpuz80_irq_pending;
// 68000 clocks into the frame up to which the Z80 has been run or credited.
extern int32_t  cpuz80_clocks_done;
// 1 while the interpreter runs inside cpuz80_sync. A catch-up asked for meanwhile (the
// Z80 reaching its own control lines through the bank window) returns at once, and a
// DMA that the Z80 starts must not stall the frame walk.
extern uint8_t  cpuz80_in_run;

// The Z80's block in saved states: its RAM, the running and reset-held flags, two zero
// bytes, the bank register (little-endian, as every wider value here), the interpreter's
// record and its after-EI flag.
constexpr uint32_t CPUZ80_STATE_AT_RUNNING = 0x2000;
constexpr uint32_t CPUZ80_STATE_AT_RESET = 0x2001;
constexpr uint32_t CPUZ80_STATE_AT_BANK = 0x2004;
constexpr uint32_t CPUZ80_STATE_AT_CONTEXT = 0x2008;
constexpr uint32_t CPUZ80_STATE_AT_AFTER_EI = 0x2094;
constexpr uint32_t CPUZ80_STATE_BYTES = 0x2098;
void cpuz80_save_state(uint8_t* out);
// Takes a block, each flag as 0 or 1, the bank register to its address bits 15-23, the
// interpreter's record as z80_restore_context takes it.
void cpuz80_restore_state(const uint8_t* in);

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

// The Z80's I/O ports lead nowhere: reads give 0, writes are dropped.
uint8_t cpuz80_port_read(uint8_t port);
void    cpuz80_port_write(uint8_t port, uint8_t value);
// The interrupt acknowledge: the data bus floats high, 0xFF.
int     cpuz80_irq_vector(int line);
