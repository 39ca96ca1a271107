#pragma once
// What every 68000 instruction handler shares: operand access, the store rule, flags,
// conditions, status-register writes, privilege and exceptions.
//
// How handlers come to be
// -----------------------
// tools/gen68k holds the 1615 instruction definitions and writes one function per
// definition and flag variant into the build folder (ops_line0.cpp .. ops_lineF.cpp):
//
//     void cpu68k_op_addq_b_q_dn_flags(const ipc_entry* e) {
//         cpu68k_quick<cpu68k_opdef{.index = 784, ...}, true, false>(e);
//         cpu68k_go_on(e);
//     }
//
// A block runs as one chain: the generated function of every instruction that does not
// end a block goes on to the next entry's handler (a jump, not a call); the one that
// ends it returns to the run control. Instructions that may raise an exception
// (cpu68k_may_trap) go on only when they have not.
//
// Each definition names a family. Families that share a template (the dyadic
// operations in dyadic.h, shifts and rotates in shift.h, bit operations in bit_ops.h,
// ADDQ/SUBQ in quick.h, MULU/MULS/DIVU/DIVS in muldiv.h, ABCD/SBCD in decimal.h) are
// instantiated from it directly, with the arguments that choose their operation. Every
// other family's template lives in cpu68k/ops/fam_<family>.h and has exactly this form:
//
//     template <cpu68k_opdef D, bool F>
//     inline void cpu68k_fam_<family>(const ipc_entry* e);
//
// D is the definition (see cpu68k_opdef below: size, operand types, field positions,
// word count, condition, implied constant, used and set masks); F is true for the
// variant that computes flags. A template header includes this header and nothing that
// is generated; a family whose template is missing fails to compile.
// The families and their definitions are listed in tools/gen68k/gen68k.cpp.
//
// What a handler does
// -------------------
// - Registers: cpu68k_regs.d[] and .a[] in place; register numbers come from the
//   opcode at the definition's field positions (cpu68k_src_reg / cpu68k_dst_reg).
// - pc and sr: the running copies cpu68k_pc and cpu68k_sr, never cpu68k_regs.pc/sr.
//   On entry cpu68k_pc is the instruction's address. An instruction that does not
//   transfer control ends with cpu68k_next<D>() (pc += 2 x words).
// - Operands: cpu68k_src<D>(e) / cpu68k_dst<D>(e) resolve an operand (address, with
//   the (An)+ / -(An) step, or register number, or immediate value); then
//   cpu68k_ea_read and cpu68k_ea_write. Resolve the source completely before the
//   destination. Reads go through the page tables; writes follow the store rule
//   (work RAM direct at 0xE00000-0xFFFFFF); a long written to -(An) goes as two words,
//   low word first.
// - Flags: only when F is true, and then every flag of D.set (cpu68k_flags_*).
// - Exceptions: call cpu68k_exception(vector, pc to stack) and return at once: no
//   result written, no pc step. The rest of the block is then not run. A template that
//   raises exceptions must belong to an instruction that ends its block or that
//   cpu68k_may_trap names.
//   Privileged instructions start with `if (!cpu68k_supervisor<D>()) return;`.
// - No clock counting: the run control charges the definition's clocks.
#include <cstdint>

#include "base/byteorder.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"

// A definition as its family template sees it: compile-time constants.
struct cpu68k_opdef {
    uint16_t index;     // definition number in cpu68k_iib_table
    uint16_t mnemonic;  // mnemonic id 0-75
    uint16_t bits;      // opcode with every field 0
    uint8_t size;       // 0 none, 1 byte, 2 word, 3 long
    uint8_t stype;      // source operand type (cpu68k_operand_type)
    uint8_t dtype;      // destination operand type
    uint8_t spos;       // opcode bit where the source field starts
    uint8_t dpos;       // opcode bit where the destination field starts
    uint8_t words;      // instruction length in words
    uint8_t cond;       // condition 0-15 of Bcc, Scc, DBcc
    uint8_t used;       // flags read or kept (CPU68K_CC_*)
    uint8_t set;        // flags the flags variant computes (CPU68K_CC_*)
    uint32_t imm;       // the implied constant of a type 14 operand
};

constexpr int CPU68K_BYTE = 1;
constexpr int CPU68K_WORD = 2;
constexpr int CPU68K_LONG = 3;

template <int SZ>
constexpr uint32_t cpu68k_size_mask = SZ == 1 ? 0xFFu : SZ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int SZ>
constexpr uint32_t cpu68k_size_msb = SZ == 1 ? 0x80u : SZ == 2 ? 0x8000u : 0x80000000u;
template <int SZ>
constexpr uint32_t cpu68k_size_bytes = SZ == 1 ? 1 : SZ == 2 ? 2 : 4;

// Sign extension from the operation size.
template <int SZ>
inline uint32_t cpu68k_sext(uint32_t v) {
    if constexpr (SZ == 1) return sign_extend8(v);
    else if constexpr (SZ == 2) return sign_extend16(v);
    else return v;
}

// ---- registers -------------------------------------------------------------------

template <cpu68k_opdef D>
inline uint32_t cpu68k_src_reg(const ipc_entry* e) { return (e->opcode >> D.spos) & 7; }
template <cpu68k_opdef D>
inline uint32_t cpu68k_dst_reg(const ipc_entry* e) { return (e->opcode >> D.dpos) & 7; }

// A byte or word result replaces only the low bits of a data register.
template <int SZ>
inline void cpu68k_set_dreg(uint32_t n, uint32_t v) {
    constexpr uint32_t m = cpu68k_size_mask<SZ>;
    cpu68k_regs.d[n] = (cpu68k_regs.d[n] & ~m) | (v & m);
}

// ---- memory ----------------------------------------------------------------------

// Reads go through the fetch handler of the address's page.
template <int SZ>
inline uint32_t cpu68k_read(uint32_t a) {
    if constexpr (SZ == 1) return mem68k_fetch_byte(a);
    else if constexpr (SZ == 2) return mem68k_fetch_word(a);
    else return mem68k_fetch_long(a);
}

// The store rule: the work RAM (and its mirrors) takes writes straight into
// cpu68k_ram in 68000 byte order; everything else goes through the page's store
// handler. A word or long that starts in the RAM's last bytes runs on at offset 0, as
// the RAM repeats: the RAM handler wraps it.
template <int SZ>
inline void cpu68k_write(uint32_t a, uint32_t v) {
    if ((a & 0xE00000) == 0xE00000) {
        if constexpr (SZ != 1) {
            if ((a & 0xFFFF) > 0x10000u - cpu68k_size_bytes<SZ>) {
                if constexpr (SZ == 2) mem68k_store_ram_word(a, uint16_t(v));
                else mem68k_store_ram_long(a, v);
                return;
            }
        }
        uint8_t* p = cpu68k_ram + (a & 0xFFFF);
        if constexpr (SZ == 1) {
            p[0] = uint8_t(v);
        } else if constexpr (SZ == 2) {
            p[0] = uint8_t(v >> 8);
            p[1] = uint8_t(v);
        } else {
            p[0] = uint8_t(v >> 24);
            p[1] = uint8_t(v >> 16);
            p[2] = uint8_t(v >> 8);
            p[3] = uint8_t(v);
        }
        return;
    }
    if constexpr (SZ == 1) mem68k_store_byte(a, uint8_t(v));
    else if constexpr (SZ == 2) mem68k_store_word(a, uint16_t(v));
    else mem68k_store_long(a, v);
}

inline void cpu68k_push_long(uint32_t v) {
    cpu68k_regs.a[7] -= 4;
    cpu68k_write<CPU68K_LONG>(cpu68k_regs.a[7], v);
}
inline void cpu68k_push_word(uint32_t v) {
    cpu68k_regs.a[7] -= 2;
    cpu68k_write<CPU68K_WORD>(cpu68k_regs.a[7], v);
}
inline uint32_t cpu68k_pop_long() {
    uint32_t v = cpu68k_read<CPU68K_LONG>(cpu68k_regs.a[7]);
    cpu68k_regs.a[7] += 4;
    return v;
}
inline uint32_t cpu68k_pop_word() {
    uint32_t v = cpu68k_read<CPU68K_WORD>(cpu68k_regs.a[7]);
    cpu68k_regs.a[7] += 2;
    return v;
}

// ---- effective addresses ---------------------------------------------------------

// The index part of a packed d8(An,Xn) / d8(PC,Xn) word: bits 24-31 hold the index
// word's high byte (bit 31: address register, bits 28-30: its number, bit 27: whole
// register rather than the low word sign-extended).
inline uint32_t cpu68k_index_value(uint32_t packed) {
    uint32_t n = (packed >> 28) & 7;
    uint32_t x = (packed & 0x80000000u) ? cpu68k_regs.a[n] : cpu68k_regs.d[n];
    return (packed & 0x08000000u) ? x : sign_extend16(x);
}
// d8 of a packed d8(An,Xn) word: its low 24 bits, sign-extended.
inline uint32_t cpu68k_index_disp(uint32_t packed) { return uint32_t(int32_t(packed << 8) >> 8); }

// A resolved operand of type T at size SZ: the address for the memory types, the
// register number for Dn and An, the value for immediates, fields and implied
// constants.
template <uint32_t T, int SZ>
struct cpu68k_ea {
    uint32_t v;
};

// Byte steps of (An)+ and -(An) on A7 are 2, keeping the stack even.
template <int SZ>
inline uint32_t cpu68k_step(uint32_t reg) {
    if constexpr (SZ == 1) return reg == 7 ? 2 : 1;
    else return cpu68k_size_bytes<SZ>;
}

template <uint32_t T, int SZ>
inline cpu68k_ea<T, SZ> cpu68k_ea_resolve(uint32_t pre, uint32_t reg) {
    if constexpr (T == CPU68K_OT_DN || T == CPU68K_OT_AN) {
        return {reg};
    } else if constexpr (T == CPU68K_OT_AIND) {
        return {cpu68k_regs.a[reg]};
    } else if constexpr (T == CPU68K_OT_AINC) {
        uint32_t a = cpu68k_regs.a[reg];
        cpu68k_regs.a[reg] = a + cpu68k_step<SZ>(reg);
        return {a};
    } else if constexpr (T == CPU68K_OT_ADEC) {
        uint32_t a = cpu68k_regs.a[reg] - cpu68k_step<SZ>(reg);
        cpu68k_regs.a[reg] = a;
        return {a};
    } else if constexpr (T == CPU68K_OT_ADIS) {
        return {cpu68k_regs.a[reg] + pre};
    } else if constexpr (T == CPU68K_OT_AIDX) {
        return {cpu68k_regs.a[reg] + cpu68k_index_disp(pre) + cpu68k_index_value(pre)};
    } else if constexpr (T == CPU68K_OT_PCIDX) {
        return {(pre & 0xFFFFFF) + cpu68k_index_value(pre)};
    } else {
        // abs.W, abs.L, d16(PC): the address; immediates, fields, implied constant: the value.
        return {pre};
    }
}

template <uint32_t T>
constexpr bool cpu68k_is_memory = T >= CPU68K_OT_AIND && T <= CPU68K_OT_PCIDX;

// The operand's value at size SZ: a register's low part, memory through the fetch
// handler, or the pre-decoded value (immediates and fields, not masked).
template <uint32_t T, int SZ>
inline uint32_t cpu68k_ea_read(cpu68k_ea<T, SZ> ea) {
    if constexpr (T == CPU68K_OT_DN) return cpu68k_regs.d[ea.v] & cpu68k_size_mask<SZ>;
    else if constexpr (T == CPU68K_OT_AN) return cpu68k_regs.a[ea.v] & cpu68k_size_mask<SZ>;
    else if constexpr (cpu68k_is_memory<T>) return cpu68k_read<SZ>(ea.v);
    else return ea.v;
}

// Writes a result: into the low part of a data register, the whole of an address
// register (the caller extends the value), or memory by the store rule.
template <uint32_t T, int SZ>
inline void cpu68k_ea_write(cpu68k_ea<T, SZ> ea, uint32_t v) {
    if constexpr (T == CPU68K_OT_DN) {
        cpu68k_set_dreg<SZ>(ea.v, v);
    } else if constexpr (T == CPU68K_OT_AN) {
        cpu68k_regs.a[ea.v] = v;
    } else if constexpr (T == CPU68K_OT_ADEC && SZ == CPU68K_LONG) {
        cpu68k_write<CPU68K_WORD>(ea.v + 2, v & 0xFFFF);
        cpu68k_write<CPU68K_WORD>(ea.v, v >> 16);
    } else {
        static_assert(cpu68k_is_memory<T>, "no write to an immediate operand");
        cpu68k_write<SZ>(ea.v, v);
    }
}

// The definition's source or destination operand, resolved (SZ defaults to the
// definition's size).
template <cpu68k_opdef D, int SZ = D.size>
inline cpu68k_ea<D.stype, SZ> cpu68k_src(const ipc_entry* e) {
    return cpu68k_ea_resolve<D.stype, SZ>(D.stype == CPU68K_OT_IMPL ? D.imm : e->src, (e->opcode >> D.spos) & 7);
}
template <cpu68k_opdef D, int SZ = D.size>
inline cpu68k_ea<D.dtype, SZ> cpu68k_dst(const ipc_entry* e) {
    return cpu68k_ea_resolve<D.dtype, SZ>(D.dtype == CPU68K_OT_IMPL ? D.imm : e->dst, (e->opcode >> D.dpos) & 7);
}

// ---- the chain of a block ------------------------------------------------------------

// Runs the block's next entry. In the tail position of the generated functions it
// compiles to a jump, so the chain does not grow the stack.
inline void cpu68k_go_on(const ipc_entry* e) {
    const ipc_entry* next = e + 1;
#if defined(__GNUC__)
    // Stepping the pointer first lets the jump read the handler through it: two host
    // instructions instead of four.
    __asm__("" : "+r"(next));
#endif
    next->handler(next);
}

// ---- pc --------------------------------------------------------------------------

template <cpu68k_opdef D>
inline void cpu68k_next() { cpu68k_pc += 2u * D.words; }
template <cpu68k_opdef D>
inline uint32_t cpu68k_next_pc() { return cpu68k_pc + 2u * D.words; }

// ---- flags -----------------------------------------------------------------------

constexpr uint32_t CPU68K_SR_NZVC = CPU68K_SR_N | CPU68K_SR_Z | CPU68K_SR_V | CPU68K_SR_C;
constexpr uint32_t CPU68K_SR_XNZVC = CPU68K_SR_X | CPU68K_SR_NZVC;

// N and Z from r, V = C = 0, X kept (logic operations, moves, tests).
template <int SZ>
inline void cpu68k_flags_logic(uint32_t r) {
    uint32_t f = cpu68k_sr & ~CPU68K_SR_NZVC;
    if (r & cpu68k_size_msb<SZ>) f |= CPU68K_SR_N;
    if (!(r & cpu68k_size_mask<SZ>)) f |= CPU68K_SR_Z;
    cpu68k_sr = f;
}

// r = d + s: X = C = carry out of the top bit, V = signed overflow, N, Z.
template <int SZ>
inline void cpu68k_flags_add(uint32_t s, uint32_t d, uint32_t r) {
    constexpr uint32_t m = cpu68k_size_msb<SZ>;
    uint32_t f = cpu68k_sr & ~CPU68K_SR_XNZVC;
    if (((s & d) | (~r & (s | d))) & m) f |= CPU68K_SR_C | CPU68K_SR_X;
    if ((s ^ r) & (d ^ r) & m) f |= CPU68K_SR_V;
    if (r & m) f |= CPU68K_SR_N;
    if (!(r & cpu68k_size_mask<SZ>)) f |= CPU68K_SR_Z;
    cpu68k_sr = f;
}

// r = d - s: X = C = borrow, V = signed overflow, N, Z.
template <int SZ>
inline void cpu68k_flags_sub(uint32_t s, uint32_t d, uint32_t r) {
    constexpr uint32_t m = cpu68k_size_msb<SZ>;
    uint32_t f = cpu68k_sr & ~CPU68K_SR_XNZVC;
    if (((s & ~d) | (r & ~d) | (s & r)) & m) f |= CPU68K_SR_C | CPU68K_SR_X;
    if ((s ^ d) & (r ^ d) & m) f |= CPU68K_SR_V;
    if (r & m) f |= CPU68K_SR_N;
    if (!(r & cpu68k_size_mask<SZ>)) f |= CPU68K_SR_Z;
    cpu68k_sr = f;
}

// Compare: as subtract, X kept.
template <int SZ>
inline void cpu68k_flags_cmp(uint32_t s, uint32_t d, uint32_t r) {
    constexpr uint32_t m = cpu68k_size_msb<SZ>;
    uint32_t f = cpu68k_sr & ~CPU68K_SR_NZVC;
    if (((s & ~d) | (r & ~d) | (s & r)) & m) f |= CPU68K_SR_C;
    if ((s ^ d) & (r ^ d) & m) f |= CPU68K_SR_V;
    if (r & m) f |= CPU68K_SR_N;
    if (!(r & cpu68k_size_mask<SZ>)) f |= CPU68K_SR_Z;
    cpu68k_sr = f;
}

// ---- conditions ------------------------------------------------------------------

inline bool cpu68k_cond(uint32_t cc, uint32_t sr) {
    bool c = sr & CPU68K_SR_C, v = sr & CPU68K_SR_V, z = sr & CPU68K_SR_Z, n = sr & CPU68K_SR_N;
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

// ---- status register -------------------------------------------------------------

// Replaces the low 16 bits of sr (all of them, unimplemented bits included); a change
// of S exchanges A7 with the inactive stack pointer.
inline void cpu68k_set_sr(uint32_t v) {
    uint32_t old = cpu68k_sr;
    cpu68k_sr = (old & 0xFFFF0000u) | (v & 0xFFFF);
    if ((old ^ cpu68k_sr) & CPU68K_SR_S) {
        uint32_t t = cpu68k_regs.a[7];
        cpu68k_regs.a[7] = cpu68k_regs.sp;
        cpu68k_regs.sp = t;
    }
}

// Replaces bits 0-7 of sr, all eight.
inline void cpu68k_set_ccr(uint32_t v) { cpu68k_sr = (cpu68k_sr & ~0xFFu) | (v & 0xFF); }

// Privileged instructions: with S clear, privilege violation (vector 8, the next
// instruction's address stacked) and false; the handler then returns at once.
template <cpu68k_opdef D>
inline bool cpu68k_supervisor() {
    if (cpu68k_sr & CPU68K_SR_S) return true;
    cpu68k_exception(8, cpu68k_next_pc<D>());
    return false;
}
