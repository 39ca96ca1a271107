// Random accesses through every page-table entry, over small odd-sized ROMs, battery
// RAM at the edges of its pages and of the map, and battery RAM set up from hostile
// cartridge headers. Run under the address and undefined-behaviour sanitizers these
// catch any access outside the ROM, the work RAM, the Z80 RAM or the battery RAM.
#include <random>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/machine.h"
#include "machine/mem68k_map.h"
#include "tests/machine/mem68k_fakes.h"
#include "z80/cpuz80.h"

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool tables_complete() {
    for (int p = 0; p < MEM68K_PAGES; p++)
        if (!mem68k_memptr_table[p] || !mem68k_fetch_byte_table[p] || !mem68k_fetch_word_table[p] ||
            !mem68k_fetch_long_table[p] || !mem68k_store_byte_table[p] || !mem68k_store_word_table[p] ||
            !mem68k_store_long_table[p])
            return false;
    return true;
}

class RandomTest : public MemTest {
protected:
    std::mt19937 rng{20240611};

    uint32_t any() { return uint32_t(rng()); }

    // Calls all seven handlers of `page` with `address`, which may lie on another page.
    // The byte read is checked against the memory behind the page where the model
    // knows it; the memptr result must have its guaranteed bytes readable.
    void poke(uint32_t page, uint32_t address, uint32_t value) {
        const uint8_t* p = mem68k_memptr_table[page](address);
        ASSERT_NE(p, nullptr);
        unsigned sum = 0;
        for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++) sum += p[i];
        (void)sum;
        mem68k_fetch_word_table[page](address);
        mem68k_fetch_long_table[page](address);
        check_byte(page, address);
        mem68k_store_byte_table[page](address, uint8_t(value));
        mem68k_store_word_table[page](address, uint16_t(value));
        mem68k_store_long_table[page](address, value);
        check_byte(page, address);
    }

    void check_byte(uint32_t page, uint32_t a) {
        uint8_t got = mem68k_fetch_byte_table[page](a);
        if (a >> 12 != page) return;
        mem68k_fetch_byte_fn f = mem68k_fetch_byte_table[page];
        if (f == mem68k_fetch_rom_byte) ASSERT_EQ(got, a < rom_size ? rom[a] : 0) << std::hex << a;
        else if (f == mem68k_fetch_ram_byte) ASSERT_EQ(got, cpu68k_ram[a & 0xFFFF]) << std::hex << a;
        else if (f == mem68k_fetch_z80_byte) ASSERT_EQ(got, cpuz80_ram[a & 0x1FFF]) << std::hex << a;
        else if (f == mem68k_fetch_default_byte) ASSERT_EQ(got, 0) << std::hex << a;
        else if (f == mem68k_fetch_sram_byte) {
            uint32_t off = a - sram_state.start;
            ASSERT_EQ(got, sram_state.mapped && off < sram_state.size ? sram_state.data[off] : 0) << std::hex << a;
        }
    }

    // Every page with addresses at its edges, some random ones on it and some anywhere.
    void sweep() {
        for (uint32_t page = 0; page < uint32_t(MEM68K_PAGES); page++) {
            uint32_t base = page << 12;
            const uint32_t addresses[] = {base, base + 1, base + 0xFFD, base + 0xFFE, base + 0xFFF,
                                          base | (any() & 0xFFF), base | (any() & 0xFFF), any() & 0xFFFFFF};
            for (uint32_t a : addresses) {
                poke(page, a, any());
                if (testing::Test::HasFatalFailure()) return;
            }
            if ((any() & 15) == 0) mem68k_store_byte(MEM68K_SRAM_CONTROL, uint8_t(any()));
            calls.clear();
            warnings.clear();
        }
        EXPECT_TRUE(tables_complete());
    }

    // Accesses of every size around the battery RAM's ends and the ROM's end.
    void edges() {
        const uint32_t marks[] = {sram_state.start, sram_state.end, rom_size};
        for (uint32_t mark : marks)
            for (uint32_t a = mark - 5; a != mark + 5; a++) {
                uint32_t address = a & 0xFFFFFF;
                mem68k_fetch_byte(address);
                mem68k_fetch_word(address);
                mem68k_fetch_long(address);
                mem68k_store_byte(address, uint8_t(any()));
                mem68k_store_word(address, uint16_t(any()));
                mem68k_store_long(address, any());
                mem68k_memptr(address);
            }
    }
};

}  // namespace

TEST_F(RandomTest, EveryEntryTakesAnyAddress) {
    struct layout {
        const char* name;
        uint32_t rom;
        uint32_t sram_start, sram_end;  // sram_start = sram_end: none
        bool mapped;
    };
    const layout layouts[] = {
        {"no ROM, no battery RAM", 0, 0, 0, false},
        {"one-byte ROM", 1, 0, 0, false},
        {"7-byte ROM, battery RAM right behind it", 7, 0x000008, 0x00000A, true},
        {"odd ROM, 2 bytes at the top of the ROM area", 0x1001, 0x3FFFFE, 0x400000, true},
        {"odd ROM, battery RAM inside it", 0x2003, 0x001000, 0x001002, false},
        {"battery RAM just below the Z80 area", 0x801, 0x9FFFF0, 0xA00000, true},
        {"battery RAM inside one page", 0x101, 0x200800, 0x200802, true},
        {"64 KB of battery RAM", 0x4001, 0x200000, 0x210000, true},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.name);
        load_rom(l.rom);
        if (l.sram_end != l.sram_start) {
            make_sram(l.sram_start, l.sram_end);
            sram_state.mapped = l.mapped;
        } else {
            emu_free_sram();
        }
        mem68k_init();
        cpuz80_running = uint8_t(any() & 1);
        sweep();
        if (HasFatalFailure()) return;
        edges();
        // Switched in for the second pass where it was off, and the other way round.
        mem68k_store_byte(MEM68K_SRAM_CONTROL, sram_state.mapped ? 0x00 : 0x01);
        sweep();
        if (HasFatalFailure()) return;
        edges();
    }
}

TEST_F(RandomTest, HostileHeadersRunClean) {
    const uint32_t ends[] = {0,        1,        0x1FF,    0x200,    0x1FFFFF, 0x200000, 0x200001,
                             0x20FFFF, 0x3FFFFF, 0x400000, 0x9FFFFE, 0x9FFFFF, 0xA00000, 0xFFFFFF,
                             0x1000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const int n_ends = int(sizeof ends / sizeof ends[0]);
    int with_sram = 0;
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        uint32_t size = 512 + any() % 0x3000;
        rom = std::vector<uint8_t>(size);
        for (uint8_t& b : rom) b = uint8_t(any());
        if (round % 8) {
            rom[0x1B0] = 'R';
            rom[0x1B1] = 'A';
        }
        uint32_t start, end;
        switch (round % 4) {
        case 0: start = ends[any() % n_ends]; end = ends[any() % n_ends]; break;
        case 1: start = any() % size; end = start + any() % 0x12000; break;  // around the ROM
        case 2: start = any() & 0xFFFFFF; end = start + (any() & 0xFFFF); break;
        default: start = any(); end = any(); break;
        }
        for (int i = 0; i < 4; i++) {
            rom[0x1B4 + i] = uint8_t(start >> (24 - 8 * i));
            rom[0x1B8 + i] = uint8_t(end >> (24 - 8 * i));
        }
        rom_data = rom.data();
        rom_size = size;
        emu_read_cart_header();
        ASSERT_EQ(start, be32(rom.data() + 0x1B4));
        if (sram_state.size) {
            with_sram++;
            ASSERT_NE(sram_state.data, nullptr);
            ASSERT_EQ(sram_state.end - sram_state.start, sram_state.size);
        }
        mem68k_init();
        ASSERT_TRUE(tables_complete());
        for (int i = 0; i < 4000; i++) {
            uint32_t a = any() & 0xFFFFFF;
            if (sram_state.size && (i & 1)) a = (sram_state.start + any() % (sram_state.size + 8) - 4) & 0xFFFFFF;
            poke(a >> 12, a, any());
            if (HasFatalFailure()) return;
            if ((i & 255) == 0) mem68k_store_byte(MEM68K_SRAM_CONTROL, uint8_t(any()));
        }
        edges();
        calls.clear();
        warnings.clear();
    }
    // The rounds must have built some battery RAM for the test to mean anything.
    EXPECT_GT(with_sram, 30);
}
