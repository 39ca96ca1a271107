#pragma once
// Shared pieces of the Z80 instruction handlers: memory and operand access, the byte
// registers by index, the ALU, shifts and stack. Included only by the interpreter's
// sources.
#include <bit>
#include <cstdint>

#include "z80/cpuz80.h"
#include "z80/memz80.h"
#include "z80/z80.h"

namespace z80_ops {

[[gnu::always_inline]] inline z80_context_t& ctx() { return z80_context; }

// Where a handler finds PC and the budget. The handlers reached through the tables use
// the record's own fields. The run loop keeps its own copies, which it writes back
// (spill) before any call that may read or change them and takes again after it (fill):
// the page handlers (the bank window charges its wait to the budget), the tables, and
// the out-of-line pieces of the unprefixed opcodes.
struct record_regs {
    uint16_t& pc = z80_context.pc;
    int32_t& budget = z80_budget;
    void spill() {}
    void fill() {}
};

// Addresses are 16-bit values carried in 32 bits, which keeps the page arithmetic to
// plain shifts.
template <class S> [[gnu::always_inline]] inline uint32_t rd32(S& s, uint32_t a) {
    uintptr_t base = memz80_fetch_base[a >> 8];
    if (base) [[likely]] return *reinterpret_cast<const uint8_t*>(base + a);
    s.spill();
    uint32_t v = memz80_fetch_table[a >> 8](uint16_t(a));
    s.fill();
    return v;
}
template <class S> [[gnu::always_inline]] inline uint8_t rd(S& s, uint32_t a) {
    return uint8_t(rd32(s, a));
}
template <class S> [[gnu::always_inline]] inline void wr(S& s, uint32_t a, uint8_t v) {
    uintptr_t base = memz80_store_base[a >> 8];
    if (base) [[likely]] {
        *reinterpret_cast<uint8_t*>(base + a) = v;
        return;
    }
    s.spill();
    memz80_store_table[a >> 8](uint16_t(a), v);
    s.fill();
}

// Words are stored low byte first; the second address wraps at 0xFFFF. A word inside
// one page of bytes in place is read there at once.
template <class S> [[gnu::always_inline]] inline uint16_t rd16(S& s, uint32_t a) {
    uintptr_t base = memz80_fetch_base[a >> 8];
    if (base && (a & 0xFF) != 0xFF) [[likely]] {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(base + a);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint8_t lo = rd(s, a);
    return uint16_t(lo | rd(s, (a + 1) & 0xFFFF) << 8);
}
template <class S> [[gnu::always_inline]] inline void wr16(S& s, uint32_t a, uint16_t v) {
    wr(s, a, uint8_t(v));
    wr(s, (a + 1) & 0xFFFF, uint8_t(v >> 8));
}

template <class S> [[gnu::always_inline]] inline uint8_t imm8(S& s) {
    uint8_t v = rd(s, s.pc);
    s.pc = uint16_t(s.pc + 1);
    return v;
}
template <class S> [[gnu::always_inline]] inline uint16_t imm16(S& s) {
    uint16_t v = rd16(s, s.pc);
    s.pc = uint16_t(s.pc + 2);
    return v;
}

template <class S> [[gnu::always_inline]] inline void push(S& s, uint16_t v) {
    ctx().sp = uint16_t(ctx().sp - 2);
    wr16(s, ctx().sp, v);
}
template <class S> [[gnu::always_inline]] inline uint16_t pop(S& s) {
    uint16_t v = rd16(s, ctx().sp);
    ctx().sp = uint16_t(ctx().sp + 2);
    return v;
}

// The same on the record's PC and budget, for the handlers reached through the tables.
[[gnu::always_inline]] inline uint8_t rd(uint16_t a) { record_regs r; return rd(r, a); }
[[gnu::always_inline]] inline void wr(uint16_t a, uint8_t v) { record_regs r; wr(r, a, v); }
[[gnu::always_inline]] inline uint16_t rd16(uint16_t a) { record_regs r; return rd16(r, a); }
[[gnu::always_inline]] inline void wr16(uint16_t a, uint16_t v) { record_regs r; wr16(r, a, v); }
[[gnu::always_inline]] inline uint8_t imm8() { record_regs r; return imm8(r); }
[[gnu::always_inline]] inline uint16_t imm16() { record_regs r; return imm16(r); }
[[gnu::always_inline]] inline void push(uint16_t v) { record_regs r; push(r, v); }
[[gnu::always_inline]] inline uint16_t pop() { record_regs r; return pop(r); }

[[gnu::always_inline]] inline uint8_t hi(uint16_t v) { return uint8_t(v >> 8); }
[[gnu::always_inline]] inline uint8_t lo(uint16_t v) { return uint8_t(v); }

// The byte registers in place, in their pair: a register alone is then read or written
// without touching the other half.
constexpr int HIGH_BYTE = std::endian::native == std::endian::little ? 1 : 0;
[[gnu::always_inline]] inline uint8_t& hi_byte(uint16_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[HIGH_BYTE];
}
[[gnu::always_inline]] inline uint8_t& lo_byte(uint16_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[1 - HIGH_BYTE];
}
[[gnu::always_inline]] inline void set_hi(uint16_t& v, uint8_t b) { hi_byte(v) = b; }
[[gnu::always_inline]] inline void set_lo(uint16_t& v, uint8_t b) { lo_byte(v) = b; }

[[gnu::always_inline]] inline uint8_t A() { return hi_byte(ctx().af); }
[[gnu::always_inline]] inline uint8_t F() { return lo_byte(ctx().af); }
[[gnu::always_inline]] inline void set_A(uint8_t v) { set_hi(ctx().af, v); }
[[gnu::always_inline]] inline void set_F(uint8_t v) { set_lo(ctx().af, v); }
[[gnu::always_inline]] inline void set_AF(uint8_t a, uint8_t f) {
    set_A(a);
    set_F(f);
}

// The index register chosen by a prefix: 0 HL, 1 IX, 2 IY.
template <int XY> [[gnu::always_inline]] inline uint16_t& pair_hl() {
    if constexpr (XY == 1) return ctx().ix;
    else if constexpr (XY == 2) return ctx().iy;
    else return ctx().hl;
}

// r[0..7] = B, C, D, E, H, L, (HL), A. Under a prefix, H and L name the index halves.
template <int R, int XY = 0, class S> [[gnu::always_inline]] inline uint8_t get_r(S& s) {
    static_assert(R >= 0 && R < 8);
    if constexpr (R == 0) return hi_byte(ctx().bc);
    else if constexpr (R == 1) return lo_byte(ctx().bc);
    else if constexpr (R == 2) return hi_byte(ctx().de);
    else if constexpr (R == 3) return lo_byte(ctx().de);
    else if constexpr (R == 4) return hi_byte(pair_hl<XY>());
    else if constexpr (R == 5) return lo_byte(pair_hl<XY>());
    else if constexpr (R == 6) return rd(s, ctx().hl);
    else return A();
}

template <int R, int XY = 0, class S> [[gnu::always_inline]] inline void set_r(S& s, uint8_t v) {
    static_assert(R >= 0 && R < 8);
    if constexpr (R == 0) set_hi(ctx().bc, v);
    else if constexpr (R == 1) set_lo(ctx().bc, v);
    else if constexpr (R == 2) set_hi(ctx().de, v);
    else if constexpr (R == 3) set_lo(ctx().de, v);
    else if constexpr (R == 4) set_hi(pair_hl<XY>(), v);
    else if constexpr (R == 5) set_lo(pair_hl<XY>(), v);
    else if constexpr (R == 6) wr(s, ctx().hl, v);
    else set_A(v);
}

template <int R, int XY = 0> [[gnu::always_inline]] inline uint8_t get_r() {
    record_regs r;
    return get_r<R, XY>(r);
}
template <int R, int XY = 0> [[gnu::always_inline]] inline void set_r(uint8_t v) {
    record_regs r;
    set_r<R, XY>(r, v);
}

// rp[0..3] = BC, DE, HL, SP; rp2[3] is AF in place of SP.
template <int P, int XY = 0> [[gnu::always_inline]] inline uint16_t& rp() {
    if constexpr (P == 0) return ctx().bc;
    else if constexpr (P == 1) return ctx().de;
    else if constexpr (P == 2) return pair_hl<XY>();
    else return ctx().sp;
}
template <int P, int XY = 0> [[gnu::always_inline]] inline uint16_t& rp2() {
    if constexpr (P == 3) return ctx().af;
    else return rp<P, XY>();
}

// cc[0..7] = NZ, Z, NC, C, PO, PE, P, M.
template <int CC> [[gnu::always_inline]] inline bool cond() {
    uint8_t f = F();
    if constexpr (CC == 0) return !(f & Z80_FLAG_Z);
    else if constexpr (CC == 1) return f & Z80_FLAG_Z;
    else if constexpr (CC == 2) return !(f & Z80_FLAG_C);
    else if constexpr (CC == 3) return f & Z80_FLAG_C;
    else if constexpr (CC == 4) return !(f & Z80_FLAG_PV);
    else if constexpr (CC == 5) return f & Z80_FLAG_PV;
    else if constexpr (CC == 6) return !(f & Z80_FLAG_S);
    else return f & Z80_FLAG_S;
}

// ALU[y] A,v: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP. Bits 5 and 3 end 0.
// In a ^ v ^ result, bit 4 is the carry (or borrow) into bit 4, H, and bit 7 the one
// into bit 7; the sign overflows, P/V, when that differs from the carry out of bit 7,
// which is bit 8 of the result.
template <int Y> [[gnu::always_inline]] inline void alu(uint8_t v) {
    uint32_t a = A();
    if constexpr (Y == 0 || Y == 1) {
        uint32_t c = Y == 1 ? (F() & Z80_FLAG_C) : 0;
        uint32_t s = a + v + c;  // at most 0x1FF
        uint32_t x = a ^ v ^ s;
        uint8_t f = uint8_t(z80_flags_sz[s & 0xFF] | (x & Z80_FLAG_H) | (((x >> 5) ^ (s >> 6)) & Z80_FLAG_PV) |
                            (s >> 8));
        set_AF(uint8_t(s), f);
    } else if constexpr (Y == 2 || Y == 3 || Y == 7) {
        uint32_t c = Y == 3 ? (F() & Z80_FLAG_C) : 0;
        uint32_t d = a - v - c;  // bit 8 and up hold the borrow
        uint32_t x = a ^ v ^ d;
        uint8_t f = uint8_t(z80_flags_sz[d & 0xFF] | (x & Z80_FLAG_H) | (((x >> 5) ^ (d >> 6)) & Z80_FLAG_PV) |
                            Z80_FLAG_N | ((d >> 8) & 1));
        if constexpr (Y == 7) set_F(f);
        else set_AF(uint8_t(d), f);
    } else if constexpr (Y == 4) {
        uint8_t r = uint8_t(a & v);
        set_AF(r, uint8_t(z80_flags_szp[r] | Z80_FLAG_H));
    } else if constexpr (Y == 5) {
        uint8_t r = uint8_t(a ^ v);
        set_AF(r, z80_flags_szp[r]);
    } else {
        uint8_t r = uint8_t(a | v);
        set_AF(r, z80_flags_szp[r]);
    }
}

// INC and DEC of a byte keep C.
[[gnu::always_inline]] inline uint8_t inc8(uint8_t v) {
    uint8_t b = uint8_t(v + 1);
    set_F(uint8_t((F() & Z80_FLAG_C) | z80_flags_inc[b]));
    return b;
}
[[gnu::always_inline]] inline uint8_t dec8(uint8_t v) {
    uint8_t b = uint8_t(v - 1);
    set_F(uint8_t((F() & Z80_FLAG_C) | z80_flags_dec[b]));
    return b;
}

// ADD HL,rp (and ADD IX/IY): S, Z and P/V kept; H from bit 11; C from bit 15.
[[gnu::always_inline]] inline void add16(uint16_t& dst, uint16_t v) {
    uint32_t s = uint32_t(dst) + v;
    set_F(uint8_t((F() & (Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_PV)) |
                  (((dst ^ v ^ s) >> 8) & 0x10) | ((s >> 16) & 1)));
    dst = uint16_t(s);
}

// The CB shifts by y: RLC, RRC, RL, RR, SLA, SRA, SLL, SRL. F = szp[result] | C.
template <int Y> [[gnu::always_inline]] inline uint8_t shift(uint8_t v) {
    uint8_t c, r;
    uint8_t cin = F() & Z80_FLAG_C;
    if constexpr (Y == 0) { c = v >> 7; r = uint8_t(v << 1 | c); }
    else if constexpr (Y == 1) { c = v & 1; r = uint8_t(v >> 1 | c << 7); }
    else if constexpr (Y == 2) { c = v >> 7; r = uint8_t(v << 1 | cin); }
    else if constexpr (Y == 3) { c = v & 1; r = uint8_t(v >> 1 | cin << 7); }
    else if constexpr (Y == 4) { c = v >> 7; r = uint8_t(v << 1); }
    else if constexpr (Y == 5) { c = v & 1; r = uint8_t(v >> 1 | (v & 0x80)); }
    else if constexpr (Y == 6) { c = v >> 7; r = uint8_t(v << 1 | 1); }
    else { c = v & 1; r = uint8_t(v >> 1); }
    set_F(uint8_t(z80_flags_szp[r] | c));
    return r;
}

// BIT y on a byte: C kept, H set, Z and P/V for a clear bit, S only for bit 7 set.
template <int Y> [[gnu::always_inline]] inline void bit(uint8_t v) {
    set_F(uint8_t((F() & Z80_FLAG_C) | Z80_FLAG_H | z80_flags_sz_bit[v & (1 << Y)]));
}

// DD/FD CB d: the byte at (xy + d).
template <int XY> [[gnu::always_inline]] inline uint16_t xy_address() {
    int8_t d = int8_t(imm8());
    return uint16_t(pair_hl<XY>() + d);
}

// Each opcode fetch counts R on; the whole byte counts.
[[gnu::always_inline]] inline void count_fetch() { ctx().r = uint8_t(ctx().r + 1); }

}  // namespace z80_ops

// The unprefixed opcodes; z80.cpp instantiates them for the table and the run loop.
template <int OP> void z80_op();
