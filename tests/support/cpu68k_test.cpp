/*
 * Gives tests a flat 16 MB memory and a way to run exactly one 68000 instruction.
 * cpu68k_test_install_memory maps the flat memory into pages 0x000-0xDFF through big-endian
 * accessors, and leaves the rest to work RAM. cpu68k_step reads the opcode through whatever page
 * tables are installed. It decodes the opcode into step_entries[0], whose chain ends at a
 * block-end entry in step_entries[1], and runs its handler. It takes pc and sr from cpu68k_regs
 * before the run and writes them back after it.
 */
#include "tests/support/cpu68k_test.h"

#include <new>

#include "base/byteorder.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"

namespace {

uint8_t* flat;

// The accessors index by the address as given, with no mask. Callers pass 24-bit addresses, and
// the 4 spare bytes keep a long access at 0xFFFFFE inside the buffer.
uint8_t* memptr_flat(uint32_t a) { return flat + a; }
uint8_t fetch_flat_byte(uint32_t a) { return flat[a]; }
uint16_t fetch_flat_word(uint32_t a) { return read_be16(flat + a); }
uint32_t fetch_flat_long(uint32_t a) { return read_be32(flat + a); }
void store_flat_byte(uint32_t a, uint8_t v) { flat[a] = v; }
void store_flat_word(uint32_t a, uint16_t v) { write_be16(flat + a, v); }
void store_flat_long(uint32_t a, uint32_t v) { write_be32(flat + a, v); }

// The entry the stepped instruction runs from, and the end of its chain.
ipc_entry step_entries[2];
ipc_entry& step_entry = step_entries[0];

}  // namespace

cpu68k_handler cpu68k_step_plain_handler = nullptr;

uint8_t* cpu68k_test_memory() {
    // The buffer is allocated once and kept. The trailing () zero-fills it, and nothrow makes a
    // failed allocation give null.
    if (!flat) flat = new (std::nothrow) uint8_t[CPU68K_TEST_MEMORY_BYTES]();
    return flat;
}

uint8_t* cpu68k_test_install_memory() {
    if (!cpu68k_test_memory()) return nullptr;
    static const mem68k_area flat_area = {0, 0, memptr_flat, fetch_flat_byte, fetch_flat_word, fetch_flat_long,
                                          store_flat_byte, store_flat_word, store_flat_long};
    static const mem68k_area ram_area = {0, 0, mem68k_memptr_ram, mem68k_fetch_ram_byte, mem68k_fetch_ram_word,
                                         mem68k_fetch_ram_long, mem68k_store_ram_byte, mem68k_store_ram_word,
                                         mem68k_store_ram_long};
    // A page is address >> 12, as the fetch in cpu68k_step shows. Pages below 0xE00 cover
    // 0x000000-0xDFFFFF, so 0xE00000 >> 12 = 0xE00 is the first work-RAM page.
    mem68k_set_pages(0, 0xE00, flat_area);
    mem68k_set_pages(0xE00, MEM68K_PAGES, ram_area);
    return flat;
}

int32_t cpu68k_step(bool flags) {
    uint32_t pc = cpu68k_regs.pc;
    // The pc is masked to 24 bits before indexing, so pc 0x00FF1234 selects page 0xFF1, which is
    // work RAM.
    uint32_t a = pc & 0xFFFFFF;
    uint16_t opcode = mem68k_fetch_word_table[a >> 12](a);
    const iib_record* iib = cpu68k_opcode_def(opcode);
    if (!iib) return -1;
    cpu68k_decode_ipc(pc, opcode, iib, &step_entry);
    const cpu68k_handler_pair& pair = cpu68k_opcode_handlers(opcode);
    // The flags handler is used whenever flags is true. Otherwise the test override takes
    // precedence over the instruction's own plain handler.
    step_entry.handler = flags ? pair.flags : cpu68k_step_plain_handler ? cpu68k_step_plain_handler : pair.plain;
    if (!flags) step_entry.set = 0;
    cpu68k_pc = pc;
    cpu68k_sr = cpu68k_regs.sr;
    // This is zeroed before the run, so a nonzero value afterwards shows that the instruction
    // raised an exception.
    cpu68k_block_left = 0;
    cpu68k_running = 1;
    // The end entry is rebuilt on every step, so nothing left by an earlier instruction survives
    // in it.
    step_entries[1] = ipc_entry{};
    step_entries[1].handler = cpu68k_block_end;
    step_entry.handler(&step_entry);
    cpu68k_running = 0;
    cpu68k_regs.pc = cpu68k_pc;
    cpu68k_regs.sr = cpu68k_sr;
    // This is the definition's clock count, not a count taken from the run.
    return int32_t(iib->clocks);
}
