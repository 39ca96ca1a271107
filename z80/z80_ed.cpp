// The ED group: port I/O through C, 16-bit ADC and SBC, loads through memory, NEG,
// RETN and RETI, interrupt modes, I and R, RRD and RLD, and the block instructions.
// Every code without a meaning is an 8 T-state no-op.
#include <utility>

#include "z80/z80_ops.h"

using namespace z80_ops;

namespace {

void sbc16(uint16_t v) {
    z80_context_t& c = ctx();
    uint32_t h = c.hl;
    uint32_t d = h - v - (F() & Z80_FLAG_C);  // bit 16 holds the borrow
    uint16_t r = uint16_t(d);
    set_F(uint8_t(((d >> 8) & Z80_FLAG_S) | (r == 0 ? Z80_FLAG_Z : 0) | (((h ^ v ^ d) >> 8) & Z80_FLAG_H) |
                  (((h ^ v) & (h ^ d) & 0x8000) >> 13) | Z80_FLAG_N | ((d >> 16) & 1)));
    c.hl = r;
}

void adc16(uint16_t v) {
    z80_context_t& c = ctx();
    uint32_t h = c.hl;
    uint32_t s = h + v + (F() & Z80_FLAG_C);
    uint16_t r = uint16_t(s);
    set_F(uint8_t(((s >> 8) & Z80_FLAG_S) | (r == 0 ? Z80_FLAG_Z : 0) | (((h ^ v ^ s) >> 8) & Z80_FLAG_H) |
                  ((~(h ^ v) & (h ^ s) & 0x8000) >> 13) | ((s >> 16) & 1)));
    c.hl = r;
}

// RETN restores IFF1 from IFF2; an interrupt waiting on the line is then taken at once.
void retn() {
    z80_context_t& c = ctx();
    c.pc = pop();
    z80_budget -= 6;
    if (!c.iff1 && c.iff2) {
        c.iff1 = 1;
        if (c.irq_line) z80_take_interrupt();
    } else {
        c.iff1 = c.iff2;
    }
}

// RETI leaves both flip-flops as they are.
void reti() {
    ctx().pc = pop();
    z80_budget -= 6;
}

// One step of each block instruction; true when the repeating form ends.
template <int DIR> bool ldi_step() {
    z80_context_t& c = ctx();
    wr(c.de, rd(c.hl));
    c.hl = uint16_t(c.hl + DIR);
    c.de = uint16_t(c.de + DIR);
    c.bc = uint16_t(c.bc - 1);
    set_F(uint8_t((F() & 0xE9) | (c.bc ? Z80_FLAG_PV : 0)));
    return c.bc == 0;
}

template <int DIR> bool cpi_step() {
    z80_context_t& c = ctx();
    uint32_t a = A();
    uint32_t v = rd(c.hl);
    uint32_t t = a - v;
    c.hl = uint16_t(c.hl + DIR);
    c.bc = uint16_t(c.bc - 1);
    set_F(uint8_t(z80_flags_sz[t & 0xFF] | ((a ^ v ^ t) & Z80_FLAG_H) | Z80_FLAG_N | (F() & Z80_FLAG_C) |
                  (c.bc ? Z80_FLAG_PV : 0)));
    return c.bc == 0 || (t & 0xFF) == 0;
}

uint8_t block_io_flags(uint8_t b) {
    return b == 0 ? uint8_t(Z80_FLAG_Z | Z80_FLAG_N) : Z80_FLAG_N;
}

template <int DIR> bool ini_step() {
    z80_context_t& c = ctx();
    uint8_t b = uint8_t(hi(c.bc) - 1);
    set_hi(c.bc, b);
    wr(c.hl, cpuz80_port_read(lo(c.bc)));
    c.hl = uint16_t(c.hl + DIR);
    set_F(block_io_flags(b));
    return b == 0;
}

template <int DIR> bool outi_step() {
    z80_context_t& c = ctx();
    uint8_t v = rd(c.hl);
    cpuz80_port_write(lo(c.bc), v);
    uint8_t b = uint8_t(hi(c.bc) - 1);
    set_hi(c.bc, b);
    c.hl = uint16_t(c.hl + DIR);
    set_F(block_io_flags(b));
    return b == 0;
}

// The repeating forms loop here while the run's budget lasts. A repeated step costs
// 16 + 5 and counts R twice; the last costs 16. When the budget runs out, PC stays on
// the ED prefix and the instruction starts again, fully charged, in the next pass.
template <bool (*STEP)()> void repeat() {
    z80_context_t& c = ctx();
    z80_budget -= 5;
    c.pc = uint16_t(c.pc - 2);
    for (;;) {
        if (STEP()) {
            c.pc = uint16_t(c.pc + 2);
            z80_budget += 5;
            return;
        }
        if (z80_budget <= 0) return;
        c.r = uint8_t(c.r + 2);
        z80_budget -= 21;
        if (z80_budget <= 0) return;
    }
}

template <bool (*STEP)(), bool REPEAT> void block() {
    if constexpr (REPEAT) repeat<STEP>();
    else STEP();
}

template <int OP> void z80_ed() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
    z80_context_t& c = ctx();
    if constexpr (x == 1) {
        if constexpr (z == 0) {  // IN r,(C); IN (C) stores nothing
            uint8_t v = cpuz80_port_read(lo(c.bc));
            set_F(uint8_t((F() & Z80_FLAG_C) | z80_flags_szp[v]));
            if constexpr (y != 6) set_r<y>(v);
        } else if constexpr (z == 1) {  // OUT (C),r; OUT (C),0
            uint8_t v = 0;
            if constexpr (y != 6) v = get_r<y>();
            cpuz80_port_write(lo(c.bc), v);
        } else if constexpr (z == 2) {
            if constexpr (q == 0) sbc16(rp<p>());
            else adc16(rp<p>());
        } else if constexpr (z == 3) {
            if constexpr (q == 0) wr16(imm16(), rp<p>());
            else rp<p>() = rd16(imm16());
        } else if constexpr (z == 4) {  // NEG
            uint8_t old = A();
            uint8_t r = uint8_t(0 - old);
            set_AF(r, uint8_t(z80_flags_sz[r] | (old == 0x80 ? Z80_FLAG_PV : 0) | ((old ^ r) & Z80_FLAG_H) |
                              Z80_FLAG_N | (old != 0 ? Z80_FLAG_C : 0)));
        } else if constexpr (z == 5) {
            if constexpr (q == 0) retn();
            else reti();
        } else if constexpr (z == 6) {  // IM: 0 for 46, 4E, 66, 6E; 1 for 56, 76; 2 for 5E, 7E
            constexpr uint8_t modes[4] = {0, 0, 1, 2};
            c.im = modes[y & 3];
        } else {
            if constexpr (y == 0) {
                c.i = A();
            } else if constexpr (y == 1) {
                c.r = A();
                c.r7 = A() & 0x80;
            } else if constexpr (y == 2 || y == 3) {
                uint8_t v = y == 2 ? c.i : uint8_t((c.r & 0x7F) | c.r7);
                set_AF(v, uint8_t((F() & Z80_FLAG_C) | z80_flags_sz[v] | (c.iff2 << 2)));
            } else if constexpr (y == 4) {  // RRD
                uint8_t a = A(), m = rd(c.hl);
                wr(c.hl, uint8_t(a << 4 | m >> 4));
                uint8_t r = uint8_t((a & 0xF0) | (m & 0x0F));
                set_AF(r, uint8_t((F() & Z80_FLAG_C) | z80_flags_szp[r]));
            } else if constexpr (y == 5) {  // RLD
                uint8_t a = A(), m = rd(c.hl);
                wr(c.hl, uint8_t(m << 4 | (a & 0x0F)));
                uint8_t r = uint8_t((a & 0xF0) | (m >> 4));
                set_AF(r, uint8_t((F() & Z80_FLAG_C) | z80_flags_szp[r]));
            }
        }
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {
        constexpr int dir = (y & 1) ? -1 : 1;
        constexpr bool again = y >= 6;
        if constexpr (z == 0) block<ldi_step<dir>, again>();
        else if constexpr (z == 1) block<cpi_step<dir>, again>();
        else if constexpr (z == 2) block<ini_step<dir>, again>();
        else block<outi_step<dir>, again>();
    }
}

template <size_t... I>
constexpr z80_handler_table make_ed_table(std::index_sequence<I...>) {
    return {{&z80_ed<int(I)>...}};
}

}  // namespace

const z80_handler_table z80_table_ed = make_ed_table(std::make_index_sequence<256>());
