#include "z80/z80.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/byteorder.h"
#include "z80/z80_ops.h"

z80_context_t z80_context;
int32_t z80_budget;
uint32_t z80_after_ei;
uint32_t z80_xy_address;

uint8_t z80_flags_sz[256];
uint8_t z80_flags_sz_bit[256];
uint8_t z80_flags_szp[256];
uint8_t z80_flags_inc[256];
uint8_t z80_flags_dec[256];

using namespace z80_ops;

namespace {

void build_flag_tables() {
    for (int v = 0; v < 256; v++) {
        uint8_t sz = v == 0 ? Z80_FLAG_Z : uint8_t(v & Z80_FLAG_S);
        int bits = 0;
        for (int b = v; b; b >>= 1) bits += b & 1;
        z80_flags_sz[v] = sz;
        z80_flags_sz_bit[v] = v == 0 ? uint8_t(Z80_FLAG_Z | Z80_FLAG_PV) : uint8_t(v & Z80_FLAG_S);
        z80_flags_szp[v] = uint8_t(sz | ((bits & 1) ? 0 : Z80_FLAG_PV));
        z80_flags_inc[v] = uint8_t(sz | (v == 0x80 ? Z80_FLAG_PV : 0) | ((v & 0x0F) == 0 ? Z80_FLAG_H : 0));
        z80_flags_dec[v] = uint8_t(sz | Z80_FLAG_N | (v == 0x7F ? Z80_FLAG_PV : 0) |
                                   ((v & 0x0F) == 0x0F ? Z80_FLAG_H : 0));
    }
}

// DEC BC / DE / HL followed by LD A,hi; OR lo (or the other way round) and a jump back
// to the DEC: the passes are counted off the pair without running them. The real pass
// of LD A that follows computes the flags.
template <int P> void dec_loop_speedup() {
    z80_context_t& c = ctx();
    uint16_t& pair = rp<P>();
    if (pair <= 1 || c.pc > 0xFFFB) return;
    if (z80_budget < 25) return;  // neither loop form can burn a pass
    uint16_t pc = c.pc;
    uint8_t b0 = rd(pc), b1 = rd(uint16_t(pc + 1));
    bool test = (b0 == 0x78 + 2 * P && b1 == 0xB1 + 2 * P) || (b0 == 0x79 + 2 * P && b1 == 0xB0 + 2 * P);
    if (!test) return;
    int32_t cost, threshold;
    if (rd(uint16_t(pc + 2)) == 0x20 && rd(uint16_t(pc + 3)) == 0xFB) {
        cost = 26;
        threshold = 27;
    } else if (rd(uint16_t(pc + 2)) == 0xC2 && rd16(uint16_t(pc + 3)) == uint16_t(pc - 1)) {
        cost = 24;
        threshold = 25;
    } else {
        return;
    }
    while (z80_budget >= threshold) {
        z80_budget -= cost;
        c.r = uint8_t(c.r + 4);
        pair = uint16_t(pair - 1);
        if (pair == 0) break;
    }
}

// Burns a positive budget in HALT steps of 4 T-states, each counting R on.
template <class S> [[gnu::always_inline]] inline void burn(S& s, int32_t cycles) {
    if (cycles <= 0) return;
    int64_t n = (int64_t(cycles) + 3) / 4;
    ctx().r = uint8_t(ctx().r + n);
    s.budget = int32_t(int64_t(s.budget) - 4 * n);
}

// HALT keeps PC on itself and burns the run's budget until an interrupt is accepted.
template <class S> [[gnu::always_inline]] inline void halt_op(S& s) {
    s.pc = uint16_t(s.pc - 1);
    ctx().halt = 1;
    if (!z80_after_ei) burn(s, s.budget);
}

// EI runs the next instruction as part of itself, so an interrupt waiting at the EI
// comes after that instruction, and a DI there prevents it.
void ei_op() {
    z80_context_t& c = ctx();
    if (c.iff1) {
        c.iff2 = 1;
        return;
    }
    c.iff1 = c.iff2 = 1;
    count_fetch();
    c.prev_pc = c.pc;
    uint8_t op = imm8();
    z80_budget -= z80_cycles_op[op];
    if (c.irq_line) {
        z80_after_ei = 1;
        z80_table_op[op]();
        z80_after_ei = 0;
        z80_take_interrupt();
    } else {
        z80_table_op[op]();
    }
}

// A call out of the run loop's registers: PC and the budget go back to the record for
// it and are taken again after it.
template <class S, class F> [[gnu::always_inline]] inline void call_out(S& s, F f) {
    s.spill();
    f();
    s.fill();
}

// CB, DD, ED and FD: the second byte counts R again, is charged from the group's table
// and runs its group's handler.
template <class S>
[[gnu::always_inline]] inline void prefix(S& s, const uint8_t* cycles, const z80_handler_table& table) {
    count_fetch();
    uint8_t op = imm8(s);
    s.budget -= cycles[op];
    call_out(s, table[op]);
}

// Busy loops made of a jump are burned in whole passes. `own` is the address of the
// jump; L is its own cost, M the cost of a NOP or EI and the jump back to it, K and P
// the threshold and the cost of LD SP,nn and the jump back to it.
template <class S>
[[gnu::always_inline]] inline void jump_speedup(S& s, uint16_t own, int32_t L, int32_t M, int32_t K, int32_t P) {
    z80_context_t& c = ctx();
    uint16_t target = uint16_t(s.pc);
    if (target == own) {
        if (!z80_after_ei && s.budget > 0) {
            int32_t n = s.budget / L;
            c.r = uint8_t(c.r + n);
            s.budget -= n * L;
        }
        return;
    }
    int32_t first, cost;
    if (target == uint16_t(own - 1)) [[unlikely]] {
        uint8_t b = rd(s, target);
        if (b != 0x00 && b != 0xFB) return;
        first = 4;
        cost = M;
    } else if (target == uint16_t(own - 3)) [[unlikely]] {
        if (rd(s, target) != 0x31) return;
        first = K;
        cost = P;
    } else {
        return;
    }
    if (z80_after_ei) return;
    int32_t t = s.budget - first;
    if (t <= 0) return;
    int32_t n = t / cost;
    c.r = uint8_t(c.r + 2 * n);
    s.budget -= n * cost;
}

// An unprefixed opcode's work, inlined into the run loop and into z80_op. Its PC and
// budget are the record's or the run loop's (z80_ops.h).
template <int OP, class S> [[gnu::always_inline]] inline void op_body(S& s) {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
    z80_context_t& c = ctx();
    if constexpr (x == 1) {
        if constexpr (OP == 0x76) halt_op(s);
        else if constexpr (y != z) set_r<y>(s, get_r<z>(s));
    } else if constexpr (x == 2) {
        alu<y>(get_r<z>(s));
    } else if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 1) {
                std::swap(c.af, c.af2);
            } else if constexpr (y == 2) {  // DJNZ
                set_hi(c.bc, uint8_t(hi(c.bc) - 1));
                if (hi(c.bc)) {
                    int8_t e = int8_t(imm8(s));
                    s.pc = uint16_t(s.pc + e);
                    s.budget -= 5;
                } else {
                    s.pc = uint16_t(s.pc + 1);
                }
            } else if constexpr (y == 3) {  // JR e
                uint16_t own = uint16_t(s.pc - 1);
                int8_t e = int8_t(imm8(s));
                s.pc = uint16_t(s.pc + e);
                jump_speedup(s, own, 12, 16, 12, 22);
            } else if constexpr (y >= 4) {  // JR cc
                if (cond<y - 4>()) {
                    int8_t e = int8_t(imm8(s));
                    s.pc = uint16_t(s.pc + e);
                    s.budget -= 5;
                } else {
                    s.pc = uint16_t(s.pc + 1);
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) rp<p>() = imm16(s);
            else add16(c.hl, rp<p>());
        } else if constexpr (z == 2) {
            if constexpr (y == 0) wr(s, c.bc, A());
            else if constexpr (y == 1) set_A(rd(s, c.bc));
            else if constexpr (y == 2) wr(s, c.de, A());
            else if constexpr (y == 3) set_A(rd(s, c.de));
            else if constexpr (y == 4) wr16(s, imm16(s), c.hl);
            else if constexpr (y == 5) c.hl = rd16(s, imm16(s));
            else if constexpr (y == 6) wr(s, imm16(s), A());
            else set_A(rd(s, imm16(s)));
        } else if constexpr (z == 3) {
            if constexpr (q == 0) {
                rp<p>() = uint16_t(rp<p>() + 1);
            } else {
                uint16_t v = uint16_t(rp<p>() - 1);
                rp<p>() = v;
                // The counting-loop speed-up has nothing to do below these.
                if constexpr (p < 3) {
                    if (v > 1 && s.budget >= 25) call_out(s, dec_loop_speedup<p>);
                }
            }
        } else if constexpr (z == 4) {
            set_r<y>(s, inc8(get_r<y>(s)));
        } else if constexpr (z == 5) {
            set_r<y>(s, dec8(get_r<y>(s)));
        } else if constexpr (z == 6) {
            set_r<y>(s, imm8(s));
        } else {
            uint8_t a = A(), f = F();
            constexpr uint8_t KEEP = Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_PV;
            if constexpr (y == 0) {  // RLCA
                uint8_t r = uint8_t(a << 1 | a >> 7);
                set_AF(r, uint8_t((f & (KEEP | 0x28)) | (a >> 7)));
            } else if constexpr (y == 1) {  // RRCA
                uint8_t r = uint8_t(a >> 1 | a << 7);
                set_AF(r, uint8_t((f & (KEEP | 0x28)) | (a & 1)));
            } else if constexpr (y == 2) {  // RLA
                uint8_t r = uint8_t(a << 1 | (f & Z80_FLAG_C));
                set_AF(r, uint8_t((f & (KEEP | 0x28)) | (a >> 7)));
            } else if constexpr (y == 3) {  // RRA
                uint8_t r = uint8_t(a >> 1 | (f & Z80_FLAG_C) << 7);
                set_AF(r, uint8_t((f & (KEEP | 0x28)) | (a & 1)));
            } else if constexpr (y == 4) {  // DAA
                c.af = z80_daa_table[a | (f & Z80_FLAG_C) << 8 | (f & Z80_FLAG_H) << 5 | (f & Z80_FLAG_N) << 9];
            } else if constexpr (y == 5) {  // CPL
                uint8_t r = uint8_t(~a);
                set_AF(r, uint8_t((f & (KEEP | Z80_FLAG_C)) | Z80_FLAG_H | Z80_FLAG_N | (r & 0x28)));
            } else if constexpr (y == 6) {  // SCF
                set_F(uint8_t((f & KEEP) | Z80_FLAG_C | (a & 0x28)));
            } else {  // CCF
                set_F(uint8_t((f & KEEP) | (f & Z80_FLAG_C) << 4 | ((f & Z80_FLAG_C) ^ 1) | (a & 0x28)));
            }
        }
    } else {
        if constexpr (z == 0) {  // RET cc
            if (cond<y>()) {
                s.pc = pop(s);
                s.budget -= 6;
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                rp2<p>() = pop(s);
            } else if constexpr (p == 0) {  // RET
                s.pc = pop(s);
                s.budget -= 6;
            } else if constexpr (p == 1) {  // EXX
                std::swap(c.bc, c.bc2);
                std::swap(c.de, c.de2);
                std::swap(c.hl, c.hl2);
            } else if constexpr (p == 2) {
                s.pc = c.hl;
            } else {
                c.sp = c.hl;
            }
        } else if constexpr (z == 2) {  // JP cc,nn
            if (cond<y>()) s.pc = rd16(s, s.pc);
            else s.pc = uint16_t(s.pc + 2);
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {  // JP nn
                uint16_t own = uint16_t(s.pc - 1);
                s.pc = imm16(s);
                jump_speedup(s, own, 10, 14, 10, 20);
            } else if constexpr (y == 1) {
                prefix(s, z80_cycles_cb, z80_table_cb);
            } else if constexpr (y == 2) {
                uint8_t n = imm8(s);
                call_out(s, [=] { cpuz80_port_write(n, A()); });
            } else if constexpr (y == 3) {
                uint8_t n = imm8(s);
                call_out(s, [=] { set_A(cpuz80_port_read(n)); });
            } else if constexpr (y == 4) {  // EX (SP),HL
                uint16_t v = rd16(s, c.sp);
                wr16(s, c.sp, c.hl);
                c.hl = v;
            } else if constexpr (y == 5) {
                std::swap(c.de, c.hl);
            } else if constexpr (y == 6) {
                c.iff1 = c.iff2 = 0;
            } else {
                call_out(s, ei_op);
            }
        } else if constexpr (z == 4) {  // CALL cc,nn
            if (cond<y>()) {
                uint16_t nn = imm16(s);
                push(s, s.pc);
                s.pc = nn;
                s.budget -= 7;
            } else {
                s.pc = uint16_t(s.pc + 2);
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push(s, rp2<p>());
            } else if constexpr (p == 0) {  // CALL nn
                uint16_t nn = imm16(s);
                push(s, s.pc);
                s.pc = nn;
                s.budget -= 7;
            } else if constexpr (p == 1) {
                prefix(s, z80_cycles_xy, z80_table_dd);
            } else if constexpr (p == 2) {
                prefix(s, z80_cycles_ed, z80_table_ed);
            } else {
                prefix(s, z80_cycles_xy, z80_table_fd);
            }
        } else if constexpr (z == 6) {
            alu<y>(imm8(s));
        } else {  // RST
            push(s, s.pc);
            s.pc = uint16_t(y * 8);
        }
    }
}

// The run loop's copies of PC and the budget.
struct loop_regs {
    uint32_t pc;  // 16 bits
    int32_t budget;
    void spill() {
        z80_context.pc = uint16_t(pc);
        z80_budget = budget;
    }
    void fill() {
        pc = z80_context.pc;
        budget = z80_budget;
    }
};

}  // namespace

template <int OP> void z80_op() {
    record_regs r;
    op_body<OP>(r);
}

namespace {

template <size_t... I>
constexpr z80_handler_table make_op_table(std::index_sequence<I...>) {
    return {{&z80_op<int(I)>...}};
}

}  // namespace

const z80_handler_table z80_table_op = make_op_table(std::make_index_sequence<256>());

void z80_reset() {
    build_flag_tables();
    std::memset(&z80_context, 0, sizeof z80_context);
    z80_context.ix = 0xFFFF;
    z80_context.iy = 0xFFFF;
    z80_context.af = 0x0040;
    z80_after_ei = 0;
}

namespace {

// The run loop charges an opcode's cost, an immediate, after its work and just before
// the test of the budget, unless the work reads the budget: the jump and counting
// speed-ups, HALT, EI, and the prefixes, whose handlers include the block repeats. No
// page handler reads the budget, so nothing else sees the order.
constexpr bool charged_first(int op) {
    return op == 0x18 || op == 0xC3 || op == 0x0B || op == 0x1B || op == 0x2B || op == 0x76 ||
           op == 0xFB || op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
}

template <int OP> [[gnu::always_inline]] inline void run_op(loop_regs& s) {
    if constexpr (charged_first(OP)) {
        s.budget -= z80_cycles_op[OP];
        op_body<OP>(s);
    } else {
        op_body<OP>(s);
        s.budget -= z80_cycles_op[OP];
    }
}

}  // namespace

// The unprefixed opcodes run inline here, with exactly the effect of z80_table_op. Each
// opcode's code ends by testing the budget and fetching and dispatching the next opcode
// itself, through a table of the code's addresses.
#define Z80_NEXT()                               \
    do {                                         \
        if (s.budget <= 0) goto done;            \
        c.prev_pc = s.pc;                        \
        count_fetch();                           \
        op = rd32(s, s.pc);                      \
        s.pc = uint16_t(s.pc + 1);               \
        goto* dispatch[op];                      \
    } while (0)
#define Z80_OP(h, l)                             \
    op_##h##l:                                   \
    run_op<0x##h##l>(s);                         \
    Z80_NEXT();
#define Z80_ROW(h)                                                                             \
    Z80_OP(h, 0) Z80_OP(h, 1) Z80_OP(h, 2) Z80_OP(h, 3) Z80_OP(h, 4) Z80_OP(h, 5) Z80_OP(h, 6) \
    Z80_OP(h, 7) Z80_OP(h, 8) Z80_OP(h, 9) Z80_OP(h, A) Z80_OP(h, B) Z80_OP(h, C) Z80_OP(h, D) \
    Z80_OP(h, E) Z80_OP(h, F)
#define Z80_ADDR_ROW(h)                                                                        \
    &&op_##h##0, &&op_##h##1, &&op_##h##2, &&op_##h##3, &&op_##h##4, &&op_##h##5, &&op_##h##6, \
    &&op_##h##7, &&op_##h##8, &&op_##h##9, &&op_##h##A, &&op_##h##B, &&op_##h##C, &&op_##h##D, \
    &&op_##h##E, &&op_##h##F,

int32_t z80_execute(int32_t cycles) {
    static const void* const dispatch[256] = {
        Z80_ADDR_ROW(0) Z80_ADDR_ROW(1) Z80_ADDR_ROW(2) Z80_ADDR_ROW(3)
        Z80_ADDR_ROW(4) Z80_ADDR_ROW(5) Z80_ADDR_ROW(6) Z80_ADDR_ROW(7)
        Z80_ADDR_ROW(8) Z80_ADDR_ROW(9) Z80_ADDR_ROW(A) Z80_ADDR_ROW(B)
        Z80_ADDR_ROW(C) Z80_ADDR_ROW(D) Z80_ADDR_ROW(E) Z80_ADDR_ROW(F)
    };
    z80_context_t& c = z80_context;
    loop_regs s;
    uint32_t op;
    // Acceptances made outside a run are charged to this one.
    s.budget = cycles - c.owed;
    c.owed = 0;
    s.pc = c.pc;
    // The first instruction runs whatever the budget.
fetch:
    c.prev_pc = s.pc;
    count_fetch();
    op = rd32(s, s.pc);
    s.pc = uint16_t(s.pc + 1);
    goto* dispatch[op];

    Z80_ROW(0) Z80_ROW(1) Z80_ROW(2) Z80_ROW(3)
    Z80_ROW(4) Z80_ROW(5) Z80_ROW(6) Z80_ROW(7)
    Z80_ROW(8) Z80_ROW(9) Z80_ROW(A) Z80_ROW(B)
    Z80_ROW(C) Z80_ROW(D) Z80_ROW(E)
    Z80_OP(F, 0) Z80_OP(F, 1) Z80_OP(F, 2) Z80_OP(F, 3) Z80_OP(F, 4) Z80_OP(F, 5) Z80_OP(F, 6)
    Z80_OP(F, 7) Z80_OP(F, 8) Z80_OP(F, 9) Z80_OP(F, A) Z80_OP(F, C) Z80_OP(F, D) Z80_OP(F, E)
    Z80_OP(F, F)

op_FB:
    // EI that enables interrupts runs the next instruction as part of itself, whatever
    // the budget. With the line asserted, an acceptance follows that instruction.
    s.budget -= z80_cycles_op[0xFB];
    if (!c.iff1 && !c.irq_line) {
        c.iff1 = c.iff2 = 1;
        goto fetch;
    }
    op_body<0xFB>(s);
    Z80_NEXT();

done:
    s.spill();
    z80_budget -= c.owed;
    c.owed = 0;
    // The overshoot is a few T-states, but a caller's budget may sit at the top of the range.
    int64_t used = int64_t(cycles) - z80_budget;
    return used > INT32_MAX ? INT32_MAX : int32_t(used);
}

#undef Z80_ADDR_ROW
#undef Z80_ROW
#undef Z80_OP
#undef Z80_NEXT

void z80_set_irq_line(int, int state) {
    z80_context.irq_line = uint8_t(state != 0);
    if (state) z80_take_interrupt();
}

void z80_set_irq_callback(z80_irq_callback_fn callback) {
    z80_context.irq_callback = callback;
}

void z80_take_interrupt() {
    z80_context_t& c = z80_context;
    if (!c.iff1) return;
    c.prev_pc = 0xFFFFFFFF;
    // The address pushed is the one after the HALT.
    if (c.halt) {
        c.halt = 0;
        c.pc = uint16_t(c.pc + 1);
    }
    c.iff1 = c.iff2 = 0;
    // With nothing installed the data bus floats high.
    int vector = c.irq_callback ? c.irq_callback(0) : 0xFF;
    if (c.im == 2) {
        push(c.pc);
        c.pc = rd16(uint16_t(c.i << 8 | (vector & 0xFF)));
        c.owed += 19;
    } else if (c.im == 1) {
        push(c.pc);
        c.pc = 0x0038;
        c.owed += 13;
    } else {
        // Mode 0 runs the instruction on the data bus; bits 16-23 of the vector name it.
        switch ((vector >> 16) & 0xFF) {
        case 0xC3:
            c.pc = uint16_t(vector);
            c.owed += 12;
            break;
        case 0xCD:
            push(c.pc);
            c.pc = uint16_t(vector);
            c.owed += 17;
            break;
        default:
            push(c.pc);
            c.pc = uint16_t(vector & 0x38);
            c.owed += 13;
            break;
        }
    }
}

void z80_burn(int32_t cycles) {
    record_regs r;
    burn(r, cycles);
}

namespace {

// Offsets of the stored record.
constexpr size_t AT_PREV_PC = 0x00, AT_PAIRS = 0x04, AT_R = 0x34, AT_R7 = 0x35, AT_IFF1 = 0x36,
                 AT_IFF2 = 0x37, AT_HALT = 0x38, AT_IM = 0x39, AT_I = 0x3A, AT_CHAIN_COUNT = 0x3B,
                 AT_REQUESTING = 0x3C, AT_IN_SERVICE = 0x3D, AT_NMI = 0x3E, AT_IRQ = 0x3F,
                 AT_OWED = 0x88;

// PC, SP, AF, BC, DE, HL, IX, IY, AF', BC', DE', HL' in stored order.
uint16_t* const stored_pairs[12] = {
    &z80_context.pc,  &z80_context.sp,  &z80_context.af,  &z80_context.bc,
    &z80_context.de,  &z80_context.hl,  &z80_context.ix,  &z80_context.iy,
    &z80_context.af2, &z80_context.bc2, &z80_context.de2, &z80_context.hl2,
};

}  // namespace

void z80_store_context(uint8_t out[Z80_CONTEXT_BYTES]) {
    const z80_context_t& c = z80_context;
    // The chain entries and the callback refer to code of the running program and are
    // meaningless in a file: they are stored as zeros.
    std::memset(out, 0, Z80_CONTEXT_BYTES);
    write_le32(out + AT_PREV_PC, c.prev_pc);
    for (int i = 0; i < 12; i++) write_le32(out + AT_PAIRS + 4 * i, *stored_pairs[i]);
    out[AT_R] = c.r;
    out[AT_R7] = c.r7;
    out[AT_IFF1] = c.iff1;
    out[AT_IFF2] = c.iff2;
    out[AT_HALT] = c.halt;
    out[AT_IM] = c.im;
    out[AT_I] = c.i;
    out[AT_CHAIN_COUNT] = 0;
    out[AT_REQUESTING] = 0xFF;
    out[AT_IN_SERVICE] = 0xFF;
    out[AT_NMI] = c.nmi_line;
    out[AT_IRQ] = c.irq_line;
    write_le32(out + AT_OWED, uint32_t(c.owed));
}

int z80_restore_context(const uint8_t* in, size_t len) {
    if (!in || len < Z80_CONTEXT_BYTES) return -1;
    z80_context_t& c = z80_context;
    uint32_t prev = read_le32(in + AT_PREV_PC);
    c.prev_pc = prev == 0xFFFFFFFF ? prev : (prev & 0xFFFF);
    for (int i = 0; i < 12; i++) *stored_pairs[i] = uint16_t(read_le32(in + AT_PAIRS + 4 * i));
    c.r = in[AT_R];
    c.r7 = in[AT_R7] & 0x80;
    c.iff1 = in[AT_IFF1] ? 1 : 0;
    c.iff2 = in[AT_IFF2] ? 1 : 0;
    c.halt = in[AT_HALT] ? 1 : 0;
    c.im = in[AT_IM] > 2 ? 2 : in[AT_IM];
    c.i = in[AT_I];
    // An acceptance owes at most 19 T-states; anything else would be charged against
    // a run as a huge or negative debt.
    int32_t owed = int32_t(read_le32(in + AT_OWED));
    c.owed = owed < 0 ? 0 : owed > 19 ? 19 : owed;
    // The interrupt lines are never left asserted between runs, and an EI caught in the
    // middle of its next instruction cannot be stored: neither is taken from the block.
    z80_after_ei = 0;
    return 0;
}
