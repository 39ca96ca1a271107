#pragma once
// The 68000: register file, work RAM, clock count, run control and interrupts.
#include <cstdint>

// The register file. Its 84-byte little-endian image goes into saved states.
struct cpu68k_state {
    uint32_t pc;
    uint32_t sp;        // inactive stack pointer: USP while S is set, SSP while S is clear
    uint32_t sr;        // status register in the low 16 bits
    uint16_t stopped;   // 1 while waiting after STOP
    uint16_t spare1;
    uint32_t d[8];
    uint32_t a[8];      // a[7] is the active stack pointer
    uint16_t pending;   // pending interrupt level, 0 none
    uint16_t spare2;
};

extern cpu68k_state cpu68k_regs;

// 64 KB work RAM at 0xE00000-0xFFFFFF (offset address & 0xFFFF), 68000 byte order,
// plus 4 spare bytes for the second half of a long written at offset 0xFFFE.
constexpr uint32_t CPU68K_RAM_BYTES = 0x10000 + 4;
extern uint8_t* cpu68k_ram;

extern int32_t cpu68k_clocks;    // clocks run since the frame began
extern int     cpu68k_halted;    // an invalid instruction stopped the CPU
extern int     cpu68k_hold_irq;  // a DMA stall holds interrupt requests as pending

int  cpu68k_init();
void cpu68k_reset();
// Runs at least `budget` clocks; returns the overshoot (>= 0), or minus the budget
// left when the run stopped early.
int32_t cpu68k_execute(int32_t budget);
// Frame end: hands the frame's clocks to the pad timers and zeroes cpu68k_clocks.
void cpu68k_take_clocks();
// Requests an autovectored interrupt of `level`.
void cpu68k_interrupt(int level);
