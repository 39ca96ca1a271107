// Pre-decoded instruction blocks, the block cache and the run loop.
#include <cstddef>
#include <cstdlib>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"

ipc_list* cpu68k_ipc_cache[CPU68K_CACHE_CHAINS];
uint32_t cpu68k_pc;
uint32_t cpu68k_sr;
int cpu68k_block_left;
int cpu68k_running;

void cpu68k_block_end(const ipc_entry*) {}

namespace {

// The uncached path's entry, and the end of its chain.
ipc_entry ram_entry[2] = {{}, {cpu68k_block_end, 0, 0, 0, 0, 0, 0, 0}};

// A block that is never found: its start matches no address. It stands for "no block
// ran before" (or only code on the uncached path) and fills the exits of a new block.
ipc_list no_block = {nullptr, {&no_block, &no_block}, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 8, 0, {}};

// The block that ran last, kept from one run to the next.
ipc_list* last_block = &no_block;

// Instruction words come through the word-fetch handlers, which stay inside their
// memories, so a block running into the end of the ROM decodes zeros instead of
// reading past it. The work RAM is read directly: its 4 spare bytes cover a word at
// offset 0xFFFF.
inline uint16_t code_word(uint32_t a) {
    a &= 0xFFFFFF;
    if ((a & 0xE00000) == 0xE00000) {
        return read_be16(cpu68k_ram + (a & 0xFFFF));
    }
    return mem68k_fetch_word_table[a >> 12](a);
}

// One operand's pre-decoded value; p is the address of the next unread word.
uint32_t decode_operand(uint32_t type, uint32_t pos, uint16_t opcode, uint32_t& p, uint16_t& length) {
    uint32_t w;
    switch (type) {
    case CPU68K_OT_ADIS:
    case CPU68K_OT_ABSW:
        w = code_word(p);
        p += 2;
        length++;
        return sign_extend16(w);
    case CPU68K_OT_AIDX:
        w = code_word(p);
        p += 2;
        length++;
        return (w & 0xFF00u) << 16 | (sign_extend8(w) & 0xFFFFFF);
    case CPU68K_OT_PCIDX: {
        uint32_t base = p;
        w = code_word(p);
        p += 2;
        length++;
        return (w & 0xFF00u) << 16 | ((base + sign_extend8(w)) & 0xFFFFFF);
    }
    case CPU68K_OT_PCDIS: {
        uint32_t base = p;
        w = code_word(p);
        p += 2;
        length++;
        return base + sign_extend16(w);
    }
    case CPU68K_OT_ABSL:
    case CPU68K_OT_IMML:
        w = uint32_t(code_word(p)) << 16 | code_word(p + 2);
        p += 4;
        length += 2;
        return w;
    case CPU68K_OT_IMMB:
        w = code_word(p);
        p += 2;
        length++;
        return w & 0xFF;
    case CPU68K_OT_IMMW:
        w = code_word(p);
        p += 2;
        length++;
        return w;
    case CPU68K_OT_F3: return (opcode >> pos) & 7;
    case CPU68K_OT_F4: return (opcode >> pos) & 15;
    case CPU68K_OT_F8U: return (opcode >> pos) & 0xFF;
    case CPU68K_OT_F8S: return sign_extend8(opcode >> pos);
    default: return 0;
    }
}

bool ends_block(const iib_record* iib) { return iib->flags & CPU68K_IIB_ENDS_BLOCK; }

bool steps_register(uint32_t type) { return type == CPU68K_OT_AINC || type == CPU68K_OT_ADEC; }

// A TST or CMP followed by a branch back to the start only polls: nothing it does
// changes the machine, so the rest of the slice can be spent at once.
bool is_idle_loop(const ipc_list* l) {
    if (l->count != 2) return false;
    const iib_record* first = cpu68k_opcode_def(l->entries[0].opcode);
    const iib_record* second = cpu68k_opcode_def(l->entries[1].opcode);
    if (second->mnemonic != CPU68K_M_BCC || (l->entries[1].src & 0xFFFFFF) != l->start) return false;
    if (first->mnemonic != CPU68K_M_TST && first->mnemonic != CPU68K_M_CMP) return false;
    return !steps_register(first->stype) && !steps_register(first->dtype);
}

bool is_register_or_constant(uint32_t type) {
    return type == CPU68K_OT_DN || type == CPU68K_OT_AN || type == CPU68K_OT_NONE ||
           (type >= CPU68K_OT_IMMB && type <= CPU68K_OT_F12);
}

bool is_plain_memory(uint32_t type) {
    return type == CPU68K_OT_AIND || type == CPU68K_OT_ADIS || type == CPU68K_OT_ABSW ||
           type == CPU68K_OT_ABSL || type == CPU68K_OT_PCDIS;
}

uint32_t field(uint32_t fieldpos, uint16_t opcode) { return (opcode >> (fieldpos & 15)) & 7; }

// The loop that waits for a flag the usual way: a MOVE of one memory value into a data
// register, at most one test of registers and constants (BTST, TST, CMP, or an AND into
// that register), and a branch back; or a BTST of memory and a branch back. A pass
// changes nothing but that register and the flags, and the next pass loads the same
// value again, so once it has branched back every further pass in the slice would do
// exactly what this one did, as long as the value read stays put (see polled_value_stays).
bool is_poll_loop(const ipc_list* l) {
    if (l->count != 2 && l->count != 3) return false;
    const ipc_entry& branch = l->entries[l->count - 1];
    if (cpu68k_opcode_def(branch.opcode)->mnemonic != CPU68K_M_BCC ||
        (branch.src & 0xFFFFFF) != l->start)
        return false;
    const iib_record* load = cpu68k_opcode_def(l->entries[0].opcode);
    if (l->count == 2)
        return load->mnemonic == CPU68K_M_BTST && is_register_or_constant(load->stype) &&
               is_plain_memory(load->dtype);
    if (load->mnemonic != CPU68K_M_MOVE || !is_plain_memory(load->stype) ||
        load->dtype != CPU68K_OT_DN)
        return false;
    const iib_record* test = cpu68k_opcode_def(l->entries[1].opcode);
    if (!is_register_or_constant(test->stype) || !is_register_or_constant(test->dtype)) return false;
    switch (test->mnemonic) {
    case CPU68K_M_BTST:
    case CPU68K_M_TST:
    case CPU68K_M_CMP:
        return true;
    case CPU68K_M_AND:
        return test->dtype == CPU68K_OT_DN &&
               field(test->fieldpos >> 4, l->entries[1].opcode) ==
                   field(load->fieldpos >> 4, l->entries[0].opcode);
    default:
        return false;
    }
}

// Whether the value a poll loop reads at `a` can only change between slices: cartridge
// and work RAM change only by the 68000 itself or by what runs at the events, and the
// VDP status changes only at the events too (a second read in a row gives what the
// first gave). The HV counter, the data port, the I/O ports and the Z80's side move on
// with the clock or with every read.
bool value_stays(uint32_t a) {
    a &= 0xFFFFFF;
    return a < 0x400000 || a >= 0xE00000 || (a & 0xFFFFFC) == 0xC00004;
}

// Where a poll loop reads: through an address register (its number and displacement)
// or at a fixed address (register 8).
void poll_source(const ipc_list* l, uint8_t* reg, uint32_t* at) {
    const ipc_entry& e = l->entries[0];
    const iib_record* iib = cpu68k_opcode_def(e.opcode);
    bool in_source = l->count == 3;
    uint32_t type = in_source ? iib->stype : iib->dtype;
    uint32_t operand = in_source ? e.src : e.dst;
    uint32_t pos = in_source ? iib->fieldpos : iib->fieldpos >> 4;
    switch (type) {
    case CPU68K_OT_AIND:
        *reg = uint8_t(field(pos, e.opcode));
        *at = 0;
        break;
    case CPU68K_OT_ADIS:
        *reg = uint8_t(field(pos, e.opcode));
        *at = operand;
        break;
    default:
        *reg = 8;
        *at = operand;
        break;
    }
}

// Whether the pass just run lets the rest of the slice be charged at once.
bool spins(const ipc_list* l) {
    if (l->spin == CPU68K_SPIN_ALWAYS) return true;
    if ((cpu68k_pc & 0xFFFFFF) != l->start) return false;
    return l->spin == CPU68K_SPIN_BACK || value_stays(cpu68k_regs.a[l->poll_reg] + l->poll_at);
}

// From the last entry back: an entry computes only the flags that a later entry, or
// anything after the block, can see.
void choose_handlers(ipc_list* l) {
    uint8_t needed = CPU68K_CC_ALL;
    for (uint32_t i = l->count; i-- > 0;) {
        ipc_entry& e = l->entries[i];
        uint8_t set = e.set & needed;
        e.set = set;
        const cpu68k_handler_pair& pair = cpu68k_opcode_handlers(e.opcode);
        e.handler = set ? pair.flags : pair.plain;
        needed = uint8_t(cpu68k_live_used(cpu68k_opcode_def(e.opcode)) | (needed & ~set));
    }
}

size_t list_bytes(uint32_t capacity) {
    return offsetof(ipc_list, entries) + sizeof(ipc_entry) * (capacity + 1);
}

// Runs instructions one by one from the top 64 KB of work RAM, where code may change
// at any time, until one that ends a block, and returns the clocks they took. Sets
// cpu68k_halted on an invalid instruction.
__attribute__((noinline)) int32_t run_uncached() {
    int32_t spent = 0;
    for (uint32_t n = 0;; n++) {
        uint32_t pc = cpu68k_pc;
        uint16_t opcode = code_word(pc);
        const iib_record* iib = cpu68k_opcode_def(opcode);
        if (!iib) {
            emu_error("Invalid instruction (iib assert) @ %08X\n", unsigned(pc));
            cpu68k_halted = 1;
            return spent;
        }
        cpu68k_decode_ipc(pc, opcode, iib, &ram_entry[0]);
        cpu68k_block_left = 0;
        cpu68k_opcode_handlers(opcode).flags(&ram_entry[0]);
        spent += int32_t(iib->clocks);
        cpu68k_clocks += int32_t(iib->clocks);
        if (cpu68k_halted) return spent;
        // Code that never reaches a block end goes back to the budget test after as
        // many instructions as a block may hold.
        if (ends_block(iib) || n + 1 >= CPU68K_BLOCK_CAP) return spent;
    }
}

}  // namespace

uint8_t cpu68k_live_used(const iib_record* iib) {
    uint8_t used = cpu68k_iib_used(iib->flags);
    uint32_t m = iib->mnemonic;
    // A shift by a count register of 0 keeps X; a divide overflow keeps Z; CHK within
    // bounds keeps N.
    if ((m == CPU68K_M_ASR || m == CPU68K_M_LSR || m == CPU68K_M_ASL || m == CPU68K_M_LSL) &&
        iib->stype == CPU68K_OT_DN)
        used |= CPU68K_CC_X;
    if (m == CPU68K_M_DIVU || m == CPU68K_M_DIVS) used |= CPU68K_CC_Z;
    if (m == CPU68K_M_CHK) used |= CPU68K_CC_N;
    // An instruction that can raise an exception stacks the SR: every flag before it
    // must be up to date.
    if (cpu68k_may_trap(m, iib->flags & CPU68K_IIB_PRIVILEGED)) used = CPU68K_CC_ALL;
    return used;
}

void cpu68k_decode_ipc(uint32_t pc, uint16_t opcode, const iib_record* iib, ipc_entry* entry) {
    entry->opcode = opcode;
    entry->length = 1;
    entry->spare = 0;
    entry->src = 0;
    entry->dst = 0;
    if (!iib) return;
    entry->used = cpu68k_iib_used(iib->flags);
    entry->set = cpu68k_iib_set(iib->flags);
    uint32_t p = pc + 2;
    if (iib->mnemonic == CPU68K_M_BCC || iib->mnemonic == CPU68K_M_BSR) {
        uint32_t disp = sign_extend8(opcode);
        if (disp == 0) {
            disp = sign_extend16(code_word(p));
            entry->length = 2;
        }
        entry->src = pc + 2 + disp;
        return;
    }
    if (iib->mnemonic == CPU68K_M_DBCC || iib->mnemonic == CPU68K_M_DBF) {
        entry->length = 2;
        entry->src = pc + 2 + sign_extend16(code_word(p));
        return;
    }
    entry->src = decode_operand(iib->stype, iib->fieldpos & 15, opcode, p, entry->length);
    entry->dst = decode_operand(iib->dtype, iib->fieldpos >> 4 & 15, opcode, p, entry->length);
}

ipc_list* cpu68k_make_ipc_list(uint32_t pc) {
    uint32_t start = pc & 0xFFFFFF;
    uint32_t capacity = 16;
    ipc_list* l = static_cast<ipc_list*>(std::malloc(list_bytes(capacity)));
    if (!l) {
        emu_error("Out of memory");
        cpu68k_halted = 1;
        return nullptr;
    }
    l->next = nullptr;
    l->exits[0] = l->exits[1] = &no_block;
    l->start = start;
    l->clocks = 0;
    l->count = 0;
    l->idle = 0;
    l->poll = 0;
    pc = start;
    for (;;) {
        if (l->count == capacity) {
            if (capacity >= CPU68K_BLOCK_CAP) {
                // Code that runs on without a block end (memory reading as zeros) ends
                // the block here; the next block goes on from this address.
                emu_error("Something has gone seriously wrong @ %08X", unsigned(start));
                break;
            }
            ipc_list* grown = static_cast<ipc_list*>(std::realloc(l, list_bytes(capacity + 16)));
            if (!grown) {
                emu_error("Out of memory whilst making ipc list @ %08X", unsigned(start));
                std::free(l);
                cpu68k_halted = 1;
                return nullptr;
            }
            l = grown;
            capacity += 16;
        }
        uint16_t opcode = code_word(pc);
        const iib_record* iib = cpu68k_opcode_def(opcode);
        if (!iib) {
            emu_error("Invalid instruction @ %08X", unsigned(pc & 0xFFFFFF));
            cpu68k_halted = 1;
            std::free(l);
            return nullptr;
        }
        cpu68k_decode_ipc(pc, opcode, iib, &l->entries[l->count++]);
        l->clocks += iib->clocks;
        pc += 2 * iib->words;
        if (ends_block(iib)) break;
    }
    l->capacity = capacity;
    l->entries[l->count] = ipc_entry{};
    l->entries[l->count].handler = cpu68k_block_end;
    l->idle = is_idle_loop(l);
    l->poll = !l->idle && is_poll_loop(l);
    l->spin = l->idle ? CPU68K_SPIN_ALWAYS : CPU68K_SPIN_NEVER;
    l->poll_reg = 8;
    l->poll_at = 0;
    if (l->poll) {
        poll_source(l, &l->poll_reg, &l->poll_at);
        if (l->poll_reg < 8)
            l->spin = CPU68K_SPIN_BACK_IF_STAYS;
        else if (value_stays(l->poll_at))
            l->spin = CPU68K_SPIN_BACK;
    }
    choose_handlers(l);
    return l;
}

void cpu68k_clear_cache() {
    for (ipc_list*& head : cpu68k_ipc_cache) {
        while (head) {
            ipc_list* next = head->next;
            std::free(head);
            head = next;
        }
    }
    last_block = &no_block;
}

namespace {

// The block at `address` when it was not among the exits of `from`: from the cache, or
// decoded now. Null when the CPU halted.
__attribute__((noinline)) ipc_list* next_block(ipc_list* from, uint32_t address) {
    ipc_list** head = &cpu68k_ipc_cache[cpu68k_cache_chain(address)];
    ipc_list* l = *head;
    while (l && l->start != address) l = l->next;
    if (!l) {
        l = cpu68k_make_ipc_list(address);
        if (!l) return nullptr;
        l->next = *head;
        *head = l;
    }
    if (from != &no_block) {
        from->exits[1] = from->exits[0];
        from->exits[0] = l;
    }
    return l;
}

}  // namespace

int32_t cpu68k_execute(int32_t budget) {
    cpu68k_pc = cpu68k_regs.pc;
    cpu68k_sr = cpu68k_regs.sr;
    cpu68k_running = 1;

    uint32_t pending = cpu68k_regs.pending;
    if (pending && ((cpu68k_sr >> 8) & 7) < pending) cpu68k_autovector(int(pending));

    ipc_list* l = last_block;
    while (budget > 0) {
        uint32_t address = cpu68k_pc & 0xFFFFFF;
        // Most blocks go on to one of the two blocks that followed them last time.
        ipc_list* next = l->exits[0];
        if (next->start != address) {
            next = l->exits[1];
            if (next->start != address) {
                if ((address & 0xFF0000) == 0xFF0000) {
                    budget -= run_uncached();
                    if (cpu68k_halted) break;
                    l = &no_block;
                    continue;
                }
                next = next_block(l, address);
                if (!next) break;
            }
        }
        l = next;
        cpu68k_block_left = 0;
        l->entries[0].handler(l->entries);
        int32_t clocks = int32_t(l->clocks);
        cpu68k_clocks += clocks;
        budget -= clocks;
        if (budget > 0 && l->spin && spins(l)) {
            // Each further pass would poll the same memory: charge them all at once.
            int32_t passes = (budget + clocks - 1) / clocks;
            budget -= passes * clocks;
            cpu68k_clocks += passes * clocks;
            break;
        }
    }
    last_block = l;

    cpu68k_running = 0;
    cpu68k_regs.pc = cpu68k_pc;
    cpu68k_regs.sr = cpu68k_sr;
    return -budget;
}
