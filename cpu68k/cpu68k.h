#pragma once
// The 68000: register file, work RAM, clock count, instruction definitions and opcode
// tables, pre-decoded instruction blocks and their cache, run control, exceptions and
// interrupts.
#include <cstdint>

#include "cpu68k/cpu68k_defs.h"

// The register file. Its 84-byte little-endian image goes into saved states.
struct cpu68k_state {
    uint32_t pc;
    uint32_t sp;        // inactive stack pointer: USP while S is set, SSP while S is clear
    uint32_t sr;        // status register in the low 16 bits
    uint16_t stopped;   // 1 while waiting after STOP
    uint16_t spare1;
    uint32_t d[8];
    uint32_t a[8];      // a[7] is the active stack pointer
    uint16_t pending;   // pending interrupt level, 0 none
    uint16_t spare2;
};

extern cpu68k_state cpu68k_regs;

// 64 KB work RAM at 0xE00000-0xFFFFFF (offset address & 0xFFFF), 68000 byte order,
// plus 4 spare bytes so that a direct read starting in the last bytes stays inside.
// Words and longs that cross offset 0xFFFF run on at offset 0 (the RAM repeats).
constexpr uint32_t CPU68K_RAM_BYTES = 0x10000 + 4;
extern uint8_t* cpu68k_ram;

extern int32_t cpu68k_clocks;    // clocks run since the frame began
extern int     cpu68k_halted;    // an invalid instruction stopped the CPU
extern int     cpu68k_hold_irq;  // a DMA stall holds interrupt requests as pending

// The 68000's block in saved states: the work RAM in 68000 byte order, two zero bytes,
// then the register file's 84-byte little-endian image.
constexpr uint32_t CPU68K_STATE_AT_REGS = 0x10002;
constexpr uint32_t CPU68K_REGS_BYTES = 84;
constexpr uint32_t CPU68K_STATE_BYTES = CPU68K_STATE_AT_REGS + CPU68K_REGS_BYTES;
// Writes the block; work RAM that does not exist yet (before the first reset) is zeros.
void cpu68k_save_state(uint8_t* out);
// Takes a block, the pending interrupt level held to 7; the work RAM only when it exists.
void cpu68k_restore_state(const uint8_t* in);

int  cpu68k_init();
// The 68000's reset: running again (not halted), pc and stack from the vectors, the work
// RAM cleared, no interrupt pending, the clock and the block cache empty.
void cpu68k_reset();
// Runs at least `budget` clocks; returns the overshoot (>= 0), or minus the budget
// left when the run stopped early.
int32_t cpu68k_execute(int32_t budget);
// Frame end: zeroes cpu68k_clocks and returns the frame's clocks (for the pad timers).
int32_t cpu68k_take_clocks();
// Requests an autovectored interrupt of `level`.
void cpu68k_interrupt(int level);

// ---- Status register -------------------------------------------------------------

constexpr uint32_t CPU68K_SR_C = 0x0001;
constexpr uint32_t CPU68K_SR_V = 0x0002;
constexpr uint32_t CPU68K_SR_Z = 0x0004;
constexpr uint32_t CPU68K_SR_N = 0x0008;
constexpr uint32_t CPU68K_SR_X = 0x0010;
constexpr uint32_t CPU68K_SR_MASK = 0x0700;  // interrupt mask, bits 8-10
constexpr uint32_t CPU68K_SR_S = 0x2000;
constexpr uint32_t CPU68K_SR_T = 0x8000;

// Condition-code masks of the definitions and of ipc_entry (flags used and set) run in
// their own order, the reverse of the status register's.
constexpr uint8_t CPU68K_CC_X = 1;
constexpr uint8_t CPU68K_CC_N = 2;
constexpr uint8_t CPU68K_CC_Z = 4;
constexpr uint8_t CPU68K_CC_V = 8;
constexpr uint8_t CPU68K_CC_C = 16;
constexpr uint8_t CPU68K_CC_ALL = 31;

// ---- Instruction definitions -----------------------------------------------------

// Bits of iib_record::flags.
constexpr uint32_t CPU68K_IIB_PRIVILEGED = 1u << 0;
constexpr uint32_t CPU68K_IIB_ENDS_BLOCK = 1u << 1;
constexpr uint32_t CPU68K_IIB_NO_ZERO = 1u << 2;  // source field value 0 is not this definition
inline uint8_t cpu68k_iib_used(uint32_t flags) { return uint8_t(flags >> 3 & 31); }
inline uint8_t cpu68k_iib_set(uint32_t flags) { return uint8_t(flags >> 8 & 31); }

// One instruction definition.
struct iib_record {
    uint16_t mask;       // opcode bits fixed for this definition
    uint16_t bits;       // their values; field bits are 0
    uint32_t mnemonic;   // 0-75
    uint32_t flags;      // CPU68K_IIB_*, used mask in bits 3-7, set mask in bits 8-12
    uint32_t size;       // 0 none, 1 byte, 2 word, 3 long
    uint32_t stype;      // source operand type
    uint32_t dtype;      // destination operand type
    uint32_t fieldpos;   // bits 0-3: source field position; bits 4-7: destination's
    uint32_t immvalue;   // the implied constant of a type 14 operand
    uint32_t cc;         // condition of Bcc, Scc, DBcc
    uint32_t index;      // the record's own number
    uint32_t words;      // length in 16-bit words, opcode included
    uint32_t clocks;     // 68000 clocks charged for one execution
};

struct ipc_entry;
using cpu68k_handler = void (*)(const ipc_entry* entry);

// The handler without flag computation, then the one that computes flags.
struct cpu68k_handler_pair {
    cpu68k_handler plain;
    cpu68k_handler flags;
};

// Generated at build time, where the generator refuses a definition that overlaps
// another, leaves an opcode bit unclaimed or claims an opcode twice:
// - the 1615 definitions in opcode-line order, an all-zero record after them;
// - their handler pairs, a pair of nulls after them;
// - opcode -> the number of its definition, CPU68K_IIB_COUNT (the all-zero record and
//   the null pair) for an opcode that no definition claims: an invalid instruction;
// - how many opcodes the definitions claim.
constexpr uint32_t CPU68K_IIB_COUNT = 1615;
extern const uint32_t cpu68k_iib_count;
extern const iib_record cpu68k_iib_table[];
extern const cpu68k_handler_pair cpu68k_handler_pairs[];
extern const uint16_t cpu68k_opcode_iib[65536];
extern const int cpu68k_opcode_count;

// The definition of an opcode, null for an invalid one.
inline const iib_record* cpu68k_opcode_def(uint16_t opcode) {
    uint32_t i = cpu68k_opcode_iib[opcode];
    return i < CPU68K_IIB_COUNT ? &cpu68k_iib_table[i] : nullptr;
}
// The handler pair of an opcode, both null for an invalid one.
inline const cpu68k_handler_pair& cpu68k_opcode_handlers(uint16_t opcode) {
    return cpu68k_handler_pairs[cpu68k_opcode_iib[opcode]];
}

// Lowest set bit of a byte, 8 for 0 (MOVEM walks its register list with it).
extern uint8_t cpu68k_lsb_table[256];

// ---- Instruction blocks ----------------------------------------------------------

// A pre-decoded instruction.
struct ipc_entry {
    cpu68k_handler handler;  // cpu68k_block_end after the last entry
    uint8_t  used;           // flags the instruction reads or keeps (CPU68K_CC_*)
    uint8_t  set;            // flags this entry must compute
    uint16_t opcode;
    uint16_t length;         // words decoded
    uint16_t spare;
    uint32_t src;            // pre-decoded source, or the target of Bcc, BSR, DBcc
    uint32_t dst;            // pre-decoded destination
};

// One cached block: the straight run of instructions from `start` up to and including
// the first one that ends a block.
struct ipc_list {
    ipc_list* next;      // next list in the same cache chain
    // The two blocks that ran after this one most recently, newest first (until then a
    // stand-in that matches no address): the next block is looked for there before the
    // cache.
    ipc_list* exits[2];
    uint32_t  start;     // 24-bit start address
    uint32_t  clocks;    // clocks of the whole block
    uint32_t  count;     // entries, the terminator not counted
    uint32_t  capacity;  // room for entries, the terminator included
    uint8_t   idle;      // the block only polls and branches back to its start
    uint8_t   poll;      // the block loads one memory value, tests it and branches back
    uint8_t   spin;      // when the rest of the slice is charged at once (CPU68K_SPIN_*)
    uint8_t   poll_reg;  // the address register a poll loop reads through, 8 for none
    uint32_t  poll_at;   // its displacement, or the address it reads
    ipc_entry entries[1];
};

// When a block's further passes in a slice are charged at once, without running them:
// never; always (an idle loop); after a pass that branched back to the start (a poll
// loop on a value that only changes between slices); and after such a pass when the
// value read through poll_reg stays put.
constexpr uint8_t CPU68K_SPIN_NEVER = 0;
constexpr uint8_t CPU68K_SPIN_ALWAYS = 1;
constexpr uint8_t CPU68K_SPIN_BACK = 2;
constexpr uint8_t CPU68K_SPIN_BACK_IF_STAYS = 3;

constexpr int CPU68K_CACHE_CHAINS = 16384;
// A block that reaches this many entries without a block-ending instruction ends there.
constexpr uint32_t CPU68K_BLOCK_CAP = 10016;

extern ipc_list* cpu68k_ipc_cache[CPU68K_CACHE_CHAINS];
inline uint32_t cpu68k_cache_chain(uint32_t address) { return (address >> 1) & 0x3FFF; }
// Frees every cached block (the 68000 reset).
void cpu68k_clear_cache();

// The handler of the entry after a block's last: it ends the chain of handlers, for a
// block that was cut short without a block-ending instruction.
void cpu68k_block_end(const ipc_entry* entry);

// Fills `entry` for the instruction at `pc` with opcode `opcode` and definition `iib`.
void cpu68k_decode_ipc(uint32_t pc, uint16_t opcode, const iib_record* iib, ipc_entry* entry);
// Decodes the block at `pc` (built, not cached). Null after a reported failure, which
// also halts the CPU.
ipc_list* cpu68k_make_ipc_list(uint32_t pc);
// The flags an entry counts as reading when the liveness pass runs.
uint8_t cpu68k_live_used(const iib_record* iib);

// ---- Running state ---------------------------------------------------------------

// The pc and sr that instructions work on while cpu68k_execute runs; cpu68k_regs keeps
// the values from the start of the run until it ends.
extern uint32_t cpu68k_pc;
extern uint32_t cpu68k_sr;
// Set when an instruction has raised an exception or stopped the CPU: the rest of its
// block is not run.
extern int cpu68k_block_left;
// 1 while cpu68k_execute (or the single-step seam) runs.
extern int cpu68k_running;

// Instruction exception: stacks `stacked_pc` and the SR and jumps through `vector`.
void cpu68k_exception(uint32_t vector, uint32_t stacked_pc);
// Takes an autovectored interrupt of `level` now if allowed, else keeps it pending.
// Works on the running pc and sr.
void cpu68k_autovector(int level);
