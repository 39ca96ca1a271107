#pragma once
// Seams for tests and the processor-vector runner, kept out of the emulator itself.
#include <cstdint>

#include "cpu68k/cpu68k.h"

// Runs the one instruction at cpu68k_regs.pc from the current state: decoded afresh
// (no block, no cache), through its flags handler, or its plain handler when `flags`
// is false. pc and sr are taken from and written back to cpu68k_regs. Returns the
// definition's clocks, or -1 for an invalid opcode (nothing is run). After an
// exception cpu68k_block_left is set.
int32_t cpu68k_step(bool flags = true);
// Tests of the vector runner: when not null, cpu68k_step(false) runs this handler in
// place of the instruction's plain one.
extern cpu68k_handler cpu68k_step_plain_handler;

// A flat memory of 16 MB (+4 spare bytes) in 68000 byte order, indexed by the 24-bit
// address, allocated on first use. Null when it cannot be allocated.
constexpr uint32_t CPU68K_TEST_MEMORY_BYTES = 0x1000000 + 4;
uint8_t* cpu68k_test_memory();

// Points the seven page tables of pages 0x000-0xDFF at the flat memory (reads and
// writes of every size, no side effects) and pages 0xE00-0xFFF at the work RAM.
// mem68k_init() puts the real map back. Returns the memory, or null.
uint8_t* cpu68k_test_install_memory();
