#include "cpu68k/cpu68k.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/mem68k.h"

cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;

const iib_record* cpu68k_opcode_iib[65536];
cpu68k_handler_pair cpu68k_opcode_handlers[65536];
uint8_t cpu68k_lsb_table[256];
int cpu68k_opcode_count;

namespace {

// Width of the opcode field an operand type takes, 0 for none.
int field_bits(uint32_t type) {
    if (type <= CPU68K_OT_AIDX || type == CPU68K_OT_F3) return 3;
    if (type == CPU68K_OT_F4) return 4;
    if (type == CPU68K_OT_F8U || type == CPU68K_OT_F8S) return 8;
    if (type == CPU68K_OT_F12) return 12;
    return 0;
}

// Registers the opcodes of definition i; false on a bad or conflicting definition.
bool expand(uint32_t i) {
    const iib_record& r = cpu68k_iib_table[i];
    if (r.stype > CPU68K_OT_NONE || r.dtype > CPU68K_OT_NONE) {
        emu_log_warn("CPU definition #%d incorrect", int(i));
        return false;
    }
    uint32_t spos = r.fieldpos & 15, dpos = r.fieldpos >> 4 & 15;
    if (r.stype == CPU68K_OT_F12) spos = 0;
    int sbits = field_bits(r.stype), dbits = field_bits(r.dtype);
    // XOR alone would let two overlapping fields cancel out; each field must land on
    // bits that nothing else has taken.
    uint32_t w = r.mask;
    bool overlap = false;
    if (dbits) {
        uint32_t f = ((1u << dbits) - 1) << dpos;
        overlap |= (w & f) != 0;
        w ^= f;
    }
    if (sbits) {
        uint32_t f = ((1u << sbits) - 1) << spos;
        overlap |= (w & f) != 0;
        w ^= f;
    }
    if (overlap || w != 0xFFFF) {
        emu_log_warn("CPU definition #%d incorrect (0x%x)", int(i), w);
        return false;
    }
    bool skip_zero = (r.flags & CPU68K_IIB_NO_ZERO) &&
                     (r.stype == CPU68K_OT_F3 || r.stype == CPU68K_OT_F4 || r.stype == CPU68K_OT_F8U);
    for (uint32_t s = 0; s < (1u << sbits); s++) {
        if (s == 0 && skip_zero) continue;
        for (uint32_t d = 0; d < (1u << dbits); d++) {
            uint32_t opcode = r.bits | s << spos | d << dpos;
            if (cpu68k_opcode_iib[opcode]) {
                emu_log_warn("CPU definition #%d conflicts (0x%x)", int(i), opcode);
                return false;
            }
            cpu68k_opcode_iib[opcode] = &r;
            cpu68k_opcode_handlers[opcode] = cpu68k_handler_pairs[i];
            cpu68k_opcode_count++;
        }
    }
    return true;
}

void free_cache() {
    for (ipc_list*& head : cpu68k_ipc_cache) {
        while (head) {
            ipc_list* next = head->next;
            std::free(head);
            head = next;
        }
    }
}

}  // namespace

void cpu68k_save_state(uint8_t* out) {
    if (cpu68k_ram) std::memcpy(out, cpu68k_ram, 0x10000);
    else std::memset(out, 0, 0x10000);
    write_le16(out + 0x10000, 0);
    uint8_t* p = out + CPU68K_STATE_AT_REGS;
    const cpu68k_state& r = cpu68k_regs;
    write_le32(p + 0, r.pc);
    write_le32(p + 4, r.sp);
    write_le32(p + 8, r.sr);
    write_le16(p + 12, r.stopped);
    write_le16(p + 14, r.spare1);
    for (int i = 0; i < 8; i++) write_le32(p + 16 + 4 * i, r.d[i]);
    for (int i = 0; i < 8; i++) write_le32(p + 48 + 4 * i, r.a[i]);
    write_le16(p + 80, r.pending);
    write_le16(p + 82, r.spare2);
}

void cpu68k_restore_state(const uint8_t* in) {
    if (cpu68k_ram) std::memcpy(cpu68k_ram, in, 0x10000);
    const uint8_t* p = in + CPU68K_STATE_AT_REGS;
    cpu68k_state& r = cpu68k_regs;
    r.pc = read_le32(p + 0);
    r.sp = read_le32(p + 4);
    r.sr = read_le32(p + 8);
    r.stopped = read_le16(p + 12);
    r.spare1 = read_le16(p + 14);
    for (int i = 0; i < 8; i++) r.d[i] = read_le32(p + 16 + 4 * i);
    for (int i = 0; i < 8; i++) r.a[i] = read_le32(p + 48 + 4 * i);
    // Interrupt levels run from 1 to 7.
    uint16_t pending = read_le16(p + 80);
    r.pending = pending > 7 ? 7 : pending;
    r.spare2 = read_le16(p + 82);
}

int cpu68k_init() {
    std::memset(cpu68k_opcode_iib, 0, sizeof cpu68k_opcode_iib);
    std::memset(cpu68k_opcode_handlers, 0, sizeof cpu68k_opcode_handlers);
    std::memset(&cpu68k_regs, 0, sizeof cpu68k_regs);
    cpu68k_hold_irq = 0;
    cpu68k_opcode_count = 0;

    for (uint32_t i = 0; i < cpu68k_iib_count; i++)
        if (!expand(i)) return 1;

    int registered = 0;
    for (const iib_record* p : cpu68k_opcode_iib)
        if (p) registered++;
    if (registered != cpu68k_opcode_count) {
        emu_log_warn("Instruction count not verified (%d/%d)\n", cpu68k_opcode_count, 65536);
        return 1;
    }

    for (int i = 0; i < 256; i++) {
        int bit = 0;
        while (bit < 8 && !(i >> bit & 1)) bit++;
        cpu68k_lsb_table[i] = uint8_t(bit);
    }
    emu_log_info("CPU: %d instructions supported by %d routines", cpu68k_opcode_count, int(cpu68k_iib_count));
    return 0;
}

void cpu68k_reset() {
    cpu68k_halted = 0;
    if (!cpu68k_ram) {
        cpu68k_ram = new (std::nothrow) uint8_t[CPU68K_RAM_BYTES];
        if (!cpu68k_ram) {
            emu_error("Out of memory");
            return;
        }
        std::memset(cpu68k_ram, 0, CPU68K_RAM_BYTES);
    }
    std::memset(cpu68k_ram, 0, 0x10000);
    cpu68k_regs.pc = mem68k_fetch_long_table[0](4);
    cpu68k_regs.a[7] = mem68k_fetch_long_table[0](0);
    cpu68k_regs.sr = (cpu68k_regs.sr & 0xFFFF0000u) | 0x2000;
    cpu68k_regs.stopped = 0;
    // A level that was pending, or a hold left over from a stall, must not reach the
    // program that starts now.
    cpu68k_regs.pending = 0;
    cpu68k_hold_irq = 0;
    cpu68k_clocks = 0;
    free_cache();
}

int32_t cpu68k_take_clocks() {
    int32_t clocks = cpu68k_clocks;
    cpu68k_clocks = 0;
    return clocks;
}
