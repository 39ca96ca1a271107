#pragma once
// The Z80 interpreter: one register record, a run against a budget of T-states,
// interrupt acceptance in the three modes, and the flag, cycle and handler tables that
// the instruction handlers share. Memory goes through the memz80 page tables, ports
// through cpuz80_port_read and cpuz80_port_write.
#include <array>
#include <cstddef>
#include <cstdint>

// Yields the interrupt vector for an acknowledged line.
using z80_irq_callback_fn = int (*)(int line);
using z80_handler_fn = void (*)();

// The register record. Pairs keep their 16-bit value; the high byte of a pair is its
// first register (A of AF, B of BC, H of HL, the high half of IX).
struct z80_context_t {
    uint32_t prev_pc;   // address of the instruction being executed; 0xFFFFFFFF after an acceptance
    uint16_t pc, sp;
    uint16_t af, bc, de, hl;
    uint16_t ix, iy;
    uint16_t af2, bc2, de2, hl2;  // the alternate set
    uint8_t  r;         // counts on at every opcode fetch; only bits 0-6 are read
    uint8_t  r7;        // bit 7 of the last value loaded by LD R,A; the other bits 0
    uint8_t  iff1;      // 0 or 1: interrupts are accepted while it is 1
    uint8_t  iff2;      // 0 or 1
    uint8_t  halt;      // 1 while the CPU sits on a HALT
    uint8_t  im;        // interrupt mode 0-2
    uint8_t  i;         // interrupt vector base
    uint8_t  nmi_line;  // always 0: the machine has no NMI source
    uint8_t  irq_line;  // 1 while the maskable interrupt line is asserted
    z80_irq_callback_fn irq_callback;
    int32_t  owed;      // T-states of acceptances not yet charged to a run
};

extern z80_context_t z80_context;

// T-states left in the current run. The run loop charges each opcode's table cost;
// handlers charge their extra costs here directly. The run loop keeps its own copy,
// written here before every call out of it (the page handlers, the prefixed tables) and
// taken again after.
extern int32_t z80_budget;
// 1 only while EI runs the instruction after it with an interrupt waiting.
extern uint32_t z80_after_ei;
// The effective address the DD CB and FD CB prefixes hand to their handlers.
extern uint32_t z80_xy_address;

// Flag bits of F. Bits 5 and 3 are never set by the flag tables.
constexpr uint8_t Z80_FLAG_S = 0x80;
constexpr uint8_t Z80_FLAG_Z = 0x40;
constexpr uint8_t Z80_FLAG_H = 0x10;
constexpr uint8_t Z80_FLAG_PV = 0x04;
constexpr uint8_t Z80_FLAG_N = 0x02;
constexpr uint8_t Z80_FLAG_C = 0x01;

// Flag tables indexed by a result byte, rebuilt by every z80_reset.
extern uint8_t z80_flags_sz[256];
extern uint8_t z80_flags_sz_bit[256];
extern uint8_t z80_flags_szp[256];
extern uint8_t z80_flags_inc[256];
extern uint8_t z80_flags_dec[256];

// DAA results as (A << 8) | F, indexed by A | C << 8 | H << 9 | N << 10.
extern const std::array<uint16_t, 2048> z80_daa_table;

// Base T-states. Conditional instructions hold their not-taken cost (CALL nn holds 10
// and RET 4, their handlers adding the stack cycles); the prefix bytes hold 0 and are
// charged by the prefixed table. The unprefixed costs are a constant expression, which
// the run loop charges as immediates.
inline constexpr uint8_t z80_cycles_op[256] = {
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7,  4,   // 0x00
    8, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7,  4,   // 0x10
    7, 10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7,  4,   // 0x20
    7, 10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7,  4,   // 0x30
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x40
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x50
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x60
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x70
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x80
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0x90
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0xA0
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 0xB0
    5, 10, 10, 10, 10, 11, 7,  11, 5,  4,  10, 0,  10, 10, 7,  11,  // 0xC0
    5, 10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7,  11,  // 0xD0
    5, 10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7,  11,  // 0xE0
    5, 10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7,  11,  // 0xF0
};

extern const uint8_t z80_cycles_cb[256];
extern const uint8_t z80_cycles_xy[256];    // DD xx and FD xx
extern const uint8_t z80_cycles_xycb[256];  // DD CB d xx and FD CB d xx
extern const uint8_t z80_cycles_ed[256];

// One handler per opcode byte; the DD CB and FD CB group shares z80_table_xycb.
using z80_handler_table = std::array<z80_handler_fn, 256>;
extern const z80_handler_table z80_table_op;
extern const z80_handler_table z80_table_cb;
extern const z80_handler_table z80_table_dd;
extern const z80_handler_table z80_table_fd;
extern const z80_handler_table z80_table_ed;
extern const z80_handler_table z80_table_xycb;

// Clears the record: every register 0 but IX = IY = 0xFFFF and F = 0x40, interrupts
// disabled in mode 0, no acknowledge callback. The interrupt daisy chain stays empty.
void z80_reset();
// Runs instructions for `cycles` T-states, at least one, and returns the T-states
// used, the final overshoot and the interrupt acceptances of the run included.
int32_t z80_execute(int32_t cycles);
// Sets the maskable interrupt line (line 0); asserting it tries an acceptance at once.
void z80_set_irq_line(int line, int state);
void z80_set_irq_callback(z80_irq_callback_fn callback);
// Accepts a maskable interrupt when IFF1 is set.
void z80_take_interrupt();
// Burns a positive budget in HALT steps of 4 T-states.
void z80_burn(int32_t cycles);

// The record's stored form: 140 bytes, little-endian, pairs as 32-bit words.
constexpr size_t Z80_CONTEXT_BYTES = 140;
void z80_store_context(uint8_t out[Z80_CONTEXT_BYTES]);
// Takes a stored record: the low 16 bits of each pair, IFF1, IFF2 and HALT as 0 or 1,
// IM clamped to 0-2 and the owed T-states to 0-19. The acknowledge callback, the
// empty interrupt chain and the interrupt lines are kept. Returns 0, or -1 (nothing
// changed) when fewer than 140 bytes are given.
int z80_restore_context(const uint8_t* in, size_t len);
