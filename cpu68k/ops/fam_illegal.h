#pragma once
// ILLEGAL (0x4AFC): reported as an error of the emulated machine, which ends the
// emulation after the frame; no exception is taken and the pc steps over it.
#include "base/emu.h"
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_illegal(const ipc_entry*) {
    emu_error("Illegal instruction @ %08X", unsigned(cpu68k_pc));
    cpu68k_pc += 2;
}
