#pragma once
// The 68000 memory map: seven page tables over the 24-bit address space.
#include <cstdint>

int mem68k_init();
