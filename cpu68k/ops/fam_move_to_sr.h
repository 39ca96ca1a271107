#pragma once
// MOVE <ea>,SR (privileged): the word replaces the SR; a change of S exchanges the
// stack pointers. The privilege test comes before the operand is touched, so a
// refused (An)+ or -(An) leaves An alone.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_move_to_sr(const ipc_entry* e) {
    if (!cpu68k_supervisor<D>()) return;
    cpu68k_set_sr(cpu68k_ea_read(cpu68k_src<D>(e)));
    cpu68k_next<D>();
}
