// The page tables, ROM, work RAM, the default area and the battery-RAM overlay.
#include <cstring>

#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "machine/mem68k_map.h"
#include "tests/machine/mem68k_fakes.h"

namespace {

// The seven handlers an area should have, spelled out by name.
struct area_handlers {
    // Text that area_of returns and that the tests compare against their expected area names.
    const char* name;
    // Most areas share mem68k_memptr_default, so this entry alone cannot tell them apart; the
    // fetch and store entries do.
    mem68k_memptr_fn memptr;
    mem68k_fetch_byte_fn fb;
    mem68k_fetch_word_fn fw;
    mem68k_fetch_long_fn fl;
    mem68k_store_byte_fn sb;
    mem68k_store_word_fn sw;
    mem68k_store_long_fn sl;
};

const area_handlers ROM = {"rom", mem68k_memptr_rom, mem68k_fetch_rom_byte, mem68k_fetch_rom_word,
                           mem68k_fetch_rom_long, mem68k_store_rom_byte, mem68k_store_rom_word,
                           mem68k_store_rom_long};
const area_handlers DEF = {"default", mem68k_memptr_default, mem68k_fetch_default_byte,
                           mem68k_fetch_default_word, mem68k_fetch_default_long,
                           mem68k_store_default_byte, mem68k_store_default_word,
                           mem68k_store_default_long};
// Apart from its name, this differs from DEF only in the six fetch and store handlers; memptr is
// the default one.
const area_handlers Z80 = {"z80", mem68k_memptr_default, mem68k_fetch_z80_byte, mem68k_fetch_z80_word,
                           mem68k_fetch_z80_long, mem68k_store_z80_byte, mem68k_store_z80_word,
                           mem68k_store_z80_long};
const area_handlers YAM = {"yam", mem68k_memptr_default, mem68k_fetch_yam_byte, mem68k_fetch_yam_word,
                           mem68k_fetch_yam_long, mem68k_store_yam_byte, mem68k_store_yam_word,
                           mem68k_store_yam_long};
const area_handlers BANK = {"bank", mem68k_memptr_default, mem68k_fetch_bank_byte,
                            mem68k_fetch_bank_word, mem68k_fetch_bank_long, mem68k_store_bank_byte,
                            mem68k_store_bank_word, mem68k_store_bank_long};
const area_handlers IO = {"io", mem68k_memptr_default, mem68k_fetch_io_byte, mem68k_fetch_io_word,
                          mem68k_fetch_io_long, mem68k_store_io_byte, mem68k_store_io_word,
                          mem68k_store_io_long};
const area_handlers CTRL = {"ctrl", mem68k_memptr_default, mem68k_fetch_ctrl_byte,
                            mem68k_fetch_ctrl_word, mem68k_fetch_ctrl_long, mem68k_store_ctrl_byte,
                            mem68k_store_ctrl_word, mem68k_store_ctrl_long};
const area_handlers VDP = {"vdp", mem68k_memptr_default, mem68k_fetch_vdp_byte, mem68k_fetch_vdp_word,
                           mem68k_fetch_vdp_long, mem68k_store_vdp_byte, mem68k_store_vdp_word,
                           mem68k_store_vdp_long};
const area_handlers RAM = {"ram", mem68k_memptr_ram, mem68k_fetch_ram_byte, mem68k_fetch_ram_word,
                           mem68k_fetch_ram_long, mem68k_store_ram_byte, mem68k_store_ram_word,
                           mem68k_store_ram_long};
const area_handlers SRAM = {"sram", mem68k_memptr_default, mem68k_fetch_sram_byte,
                            mem68k_fetch_sram_word, mem68k_fetch_sram_long, mem68k_store_sram_byte,
                            mem68k_store_sram_word, mem68k_store_sram_long};

// Which area's handlers sit on the page of `address`, or null when they match none.
const char* area_of(uint32_t address) {
    // The first area whose seven handlers all match wins; a page with a mix of handlers from
    // different areas matches none and gives null.
    static const area_handlers* const all[] = {&ROM, &DEF, &Z80, &YAM, &BANK, &IO, &CTRL, &VDP, &RAM, &SRAM};
    // Pages are 4 KB, so the index is the address shifted right by 12; for example, 0xA04FFF gives
    // page 0xA04. Every caller here passes an address below 0x1000000.
    int p = int(address >> 12);
    for (const area_handlers* h : all) {
        if (mem68k_memptr_table[p] == h->memptr && mem68k_fetch_byte_table[p] == h->fb &&
            mem68k_fetch_word_table[p] == h->fw && mem68k_fetch_long_table[p] == h->fl &&
            mem68k_store_byte_table[p] == h->sb && mem68k_store_word_table[p] == h->sw &&
            mem68k_store_long_table[p] == h->sl)
            return h->name;
    }
    // Null lets the test stop with ASSERT_NE instead of comparing names.
    return nullptr;
}

struct page_case {
    uint32_t address;
    const char* area;
};

// Each case probes one end of a region. 0xA04000 and 0xA04FFF are both "yam", while 0xA05000 is
// "z80" again, so a single page inside the Z80 range carries other handlers. 0xA130F1 is "default"
// because SetUp zeroes the battery state.
const page_case PAGE_CASES[] = {
    {0x000000, "rom"},     {0x3FFFFF, "rom"},     {0x400000, "default"}, {0x9FFFFF, "default"},
    {0xA00000, "z80"},     {0xA03FFF, "z80"},     {0xA04000, "yam"},     {0xA04FFF, "yam"},
    {0xA05000, "z80"},     {0xA06000, "bank"},    {0xA07000, "z80"},     {0xA0BFFF, "z80"},
    {0xA0C000, "default"}, {0xA0FFFF, "default"}, {0xA10000, "io"},      {0xA11000, "ctrl"},
    {0xA12000, "default"}, {0xA130F1, "default"}, {0xBFFFFF, "default"}, {0xC00000, "vdp"},
    {0xC01000, "default"}, {0xDFFFFF, "default"}, {0xE00000, "ram"},     {0xFFFFFF, "ram"},
};

}  // namespace

TEST_F(MemTest, PagesTakeTheHandlersOfTheLastAreaCoveringThem) {
    for (const page_case& c : PAGE_CASES) {
        // Hex address in the failure message, so a failing case names its page.
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        const char* got = area_of(c.address);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.area);
    }
}

// SetUp loads a ROM of 0x1001 bytes. Its last byte, 0x1000, is the first half of a word whose
// second half lies past the end.
TEST_F(MemTest, RomReadsStopAtTheEndOfAnOddSizedRom) {
    ASSERT_EQ(rom_size, 0x1001u);
    auto b = [](uint32_t i) -> uint32_t { return rom_byte(i); };
    struct rom_case {
        const char* name;
        int size;
        uint32_t address;
        uint32_t expect;
    };
    // A read keeps the bytes inside the ROM and takes 0 for each byte past the end. For example, a
    // long at 0xFFE covers 0xFFE, 0xFFF, 0x1000 and 0x1001, and only 0x1001 is outside, so the low
    // byte is 0. The ROM area reads 0 up to 0x3FFFFF.
    const rom_case cases[] = {
        {"first byte", 1, 0x000000, b(0)},
        {"last byte", 1, 0x001000, b(0x1000)},
        {"byte past the end", 1, 0x001001, 0},
        {"byte at the top of the area", 1, 0x3FFFFF, 0},
        {"word inside", 2, 0x000FFE, b(0xFFE) << 8 | b(0xFFF)},
        {"word on the last byte", 2, 0x001000, b(0x1000) << 8},
        {"word past the end", 2, 0x001002, 0},
        {"long ending on the last byte", 4, 0x000FFD,
         b(0xFFD) << 24 | b(0xFFE) << 16 | b(0xFFF) << 8 | b(0x1000)},
        {"long over the end", 4, 0x000FFE, b(0xFFE) << 24 | b(0xFFF) << 16 | b(0x1000) << 8},
        {"long on the last byte", 4, 0x001000, b(0x1000) << 24},
        {"long past the end", 4, 0x001004, 0},
    };
    for (const rom_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's size picks the fetch width.
        uint32_t got = c.size == 1 ? mem68k_fetch_byte(c.address)
                     : c.size == 2 ? mem68k_fetch_word(c.address)
                                   : mem68k_fetch_long(c.address);
        EXPECT_EQ(got, c.expect);
    }
    // Reads past the ROM end give 0 without a warning.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MemTest, RomIgnoresStores) {
    mem68k_store_byte(0x000010, 0xEE);
    mem68k_store_word(0x000020, 0xEEEE);
    // The long at 0xFFE spans 0xFFE..0x1001, and its last byte lies beyond the exactly sized
    // block.
    mem68k_store_long(0x000FFE, 0xEEEEEEEE);
    // Every ROM byte must still hold the fixture pattern.
    for (uint32_t i = 0; i < rom_size; i++) ASSERT_EQ(rom[i], rom_byte(i)) << i;
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MemTest, UnansweredAddressesReadZeroAndIgnoreStores) {
    // These are taken from default pages in the page cases. 0xA130F0 shares its page with the
    // 0xA130F1 control byte, but no battery RAM exists here.
    const uint32_t addresses[] = {0x400000, 0x9FFFFE, 0xA0C000, 0xA12000, 0xA130F0, 0xC01000, 0xDFFFFC};
    for (uint32_t a : addresses) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(mem68k_fetch_byte(a), 0);
        EXPECT_EQ(mem68k_fetch_word(a), 0);
        EXPECT_EQ(mem68k_fetch_long(a), 0u);
        mem68k_store_byte(a, 0x55);
        mem68k_store_word(a, 0x5555);
        mem68k_store_long(a, 0x55555555);
        // After the stores the address still reads zero, so nothing was kept.
        EXPECT_EQ(mem68k_fetch_long(a), 0u);
    }
    // No recorded call means no neighbour module was reached.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(warnings.empty());
}

// ROM and RAM addresses give a host pointer. Every other case gives the ROM start plus one
// warning, whose leading 00012344 matches the PC that SetUp sets. An address in the ROM area but
// past the 0x1001 bytes gets its own ROM message.
TEST_F(MemTest, MemptrGivesTheHostByteOrReportsAndGivesTheRomStart) {
    struct memptr_case {
        const char* name;
        uint32_t address;
        const uint8_t* expect;
        const char* warning;
    };
    const memptr_case cases[] = {
        {"rom", 0x000100, rom.data() + 0x100, nullptr},
        {"past the rom", 0x002000, rom.data(), "00012344 [MEM] Invalid memory access to ROM 0x2000"},
        {"default", 0x400000, rom.data(), "00012344 [MEM] Invalid memory access 0x400000"},
        {"vdp", 0xC00004, rom.data(), "00012344 [MEM] Invalid memory access 0xC00004"},
        {"z80", 0xA00000, rom.data(), "00012344 [MEM] Invalid memory access 0xA00000"},
        {"ram", 0xE01234, cpu68k_ram + 0x1234, nullptr},
        {"ram mirror", 0xFF1234, cpu68k_ram + 0x1234, nullptr},
    };
    for (const memptr_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each case's warnings are checked on their own.
        warnings.clear();
        EXPECT_EQ(mem68k_memptr(c.address), c.expect);
        // Exactly one warning, with this text.
        if (c.warning) EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        else EXPECT_TRUE(warnings.empty());
    }
}

// Instruction decoding reads up to ten bytes behind a memptr; near the end of the ROM
// or the RAM those bytes must still be the memory's (or 0 past the ROM), never bytes
// beyond the host block.
TEST_F(MemTest, MemptrLeavesRoomForAWholeInstruction) {
    // Sizes cover odd, small, tiny and empty ROMs; with size 0, load_rom leaves rom_data null.
    for (uint32_t size : {0x1001u, 0x10u, 7u, 0u}) {
        SCOPED_TRACE(testing::Message() << "rom size " << size);
        load_rom(size);
        // Tests the last 20 addresses, or every address when the ROM is smaller; size 0 skips the
        // loop.
        for (uint32_t back = 1; back <= 20 && back <= size; back++) {
            uint32_t a = size - back;
            const uint8_t* p = mem68k_memptr(a);
            for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++)
                ASSERT_EQ(p[i], a + i < size ? rom_byte(a + i) : 0) << "address " << a << " byte " << i;
        }
        // An address nothing answers still gives a pointer with room behind it.
        const uint8_t* p = mem68k_memptr(0x400000);
        ASSERT_NE(p, nullptr);
        for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++) ASSERT_EQ(p[i], i < size ? rom_byte(i) : 0);
    }
    // The last 16 RAM addresses. The expected byte wraps through & 0xFFFF, so for a = 0xFFFFFF,
    // byte 1 is cpu68k_ram[0].
    for (uint32_t a = 0xFFFFF0; a <= 0xFFFFFF; a++) {
        const uint8_t* p = mem68k_memptr(a);
        for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++)
            ASSERT_EQ(p[i], cpu68k_ram[(a + i) & 0xFFFF]) << std::hex << a << " byte " << i;
    }
}

// 0xFF1234, 0xE01234 and 0xF31234 share offset 0x1234. Stores are big-endian: 0xBEEF puts 0xBE at
// offset 0x100 and 0xEF at 0x101.
TEST_F(MemTest, WorkRamRepeatsOverTheTopTwoMegabytes) {
    mem68k_store_byte(0xFF1234, 0xAB);
    EXPECT_EQ(mem68k_fetch_byte(0xE01234), 0xAB);
    EXPECT_EQ(mem68k_fetch_byte(0xF31234), 0xAB);
    mem68k_store_word(0xE00100, 0xBEEF);
    EXPECT_EQ(cpu68k_ram[0x100], 0xBE);
    EXPECT_EQ(cpu68k_ram[0x101], 0xEF);
    EXPECT_EQ(mem68k_fetch_word(0xFF0100), 0xBEEF);
    // 0xE80200 and 0xFF0200 share offset 0x200; the word at 0x202 is the long's low half.
    mem68k_store_long(0xE80200, 0x01020304);
    EXPECT_EQ(mem68k_fetch_long(0xFF0200), 0x01020304u);
    EXPECT_EQ(mem68k_fetch_word(0xFF0202), 0x0304);
}

// The RAM repeats through 0xE00000-0xFFFFFF: a long at the last word of one repeat
// has its low word at the start of the next, which is offset 0 again.
TEST_F(MemTest, LongAtTheLastRamWordRunsOnAtOffsetZero) {
    // The long's high word fills offsets 0xFFFE and 0xFFFF; its low word goes to offsets 0 and 1.
    mem68k_store_long(0xFFFFFE, 0x11223344);
    EXPECT_EQ(cpu68k_ram[0xFFFE], 0x11);
    EXPECT_EQ(cpu68k_ram[0xFFFF], 0x22);
    EXPECT_EQ(cpu68k_ram[0], 0x33);
    EXPECT_EQ(cpu68k_ram[1], 0x44);
    // 0xE0FFFE has the same offset 0xFFFE, so it reads the long back whole.
    EXPECT_EQ(mem68k_fetch_long(0xE0FFFE), 0x11223344u);
    EXPECT_EQ(mem68k_fetch_word(0xEF0000), 0x3344u);
    // The low half lands at offset 0 even though the next address, 0xEF0000, begins a different
    // repeat; 0xFF0000 sees it too.
    mem68k_store_long(0xEEFFFE, 0xA1B2C3D4);
    EXPECT_EQ(mem68k_fetch_word(0xFF0000), 0xC3D4u);
}

// Battery RAM.

namespace {

// The byte-fetch entry alone is enough to spot a battery page; area_of checks all seven entries.
bool page_is_sram(uint32_t page) { return mem68k_fetch_byte_table[page] == mem68k_fetch_sram_byte; }

}  // namespace

TEST_F(MemTest, BatteryRamOverlaysEveryPageItTouches) {
    struct overlay_case {
        const char* name;
        uint32_t start, end;
        uint32_t first, last;  // overlaid pages, last exclusive
    };
    const overlay_case cases[] = {
        {"16 KB on page bounds", 0x200000, 0x204000, 0x200, 0x204},
        {"1 KB in one page", 0x200000, 0x200400, 0x200, 0x201},
        {"ends inside its second page", 0x200000, 0x201800, 0x200, 0x202},
        {"starts inside a page", 0x200800, 0x202000, 0x200, 0x202},
        {"top of the ROM area", 0x3FF000, 0x400000, 0x3FF, 0x400},
        {"just below the Z80 area", 0x9FF000, 0xA00000, 0x9FF, 0xA00},
    };
    for (const overlay_case& c : cases) {
        SCOPED_TRACE(c.name);
        // make_sram leaves mapped at 0, yet the direct mem68k_map_sram call below still installs
        // the handlers.
        make_sram(c.start, c.end);
        // Rebuilt first so the previous case's overlay is gone.
        mem68k_build_page_tables();
        mem68k_map_sram();
        // Also checks one page on each side, which must keep their own handlers.
        for (uint32_t p = c.first - 1; p <= c.last; p++) {
            SCOPED_TRACE(testing::Message() << "page " << std::hex << p);
            bool inside = p >= c.first && p < c.last;
            EXPECT_EQ(page_is_sram(p), inside);
            if (inside) { EXPECT_STREQ(area_of(p << 12), "sram"); }
        }
    }
}

// Only the highest overlaid page is checked. The reversed range expects 0x300, and a start above
// 24 bits expects no page at all.
TEST_F(MemTest, OverlayNeverRunsPastThePageTables) {
    // Ranges no header would pass; the overlay must clip them to the 4096 pages.
    struct clip_case {
        const char* name;
        uint32_t start, end;
        int last_sram_page;  // -1: none
    };
    const clip_case cases[] = {
        {"to the end of the space", 0xFFF000, 0x1000000, 0xFFF},
        {"beyond 24 bits", 0xFFF000, 0xFFFFFFFE, 0xFFF},
        {"starting beyond 24 bits", 0x1000000, 0x1001000, -1},
        {"end before start", 0x300000, 0x100000, 0x300},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        mem68k_build_page_tables();
        // Set by hand instead of through make_sram, which would allocate end - start bytes. Data
        // stays null, and only the page tables are inspected.
        std::memset(&sram_state, 0, sizeof sram_state);
        sram_state.start = c.start;
        sram_state.end = c.end;
        // For the reversed case this subtraction wraps to a large unsigned size.
        sram_state.size = c.end - c.start;
        mem68k_map_sram();
        int last = -1;
        // Scans all pages and keeps the highest one carrying battery handlers.
        for (uint32_t p = 0; p < uint32_t(MEM68K_PAGES); p++)
            if (page_is_sram(p)) last = int(p);
        EXPECT_EQ(last, c.last_sram_page);
    }
    // Clears the hand-set ranges before TearDown runs.
    std::memset(&sram_state, 0, sizeof sram_state);
}

TEST_F(MemTest, ControlRegisterSwitchesBatteryRamOverTheRom) {
    // 0x210001 bytes put probe 0x200010 inside real ROM data.
    load_rom(0x210001);  // the battery RAM lies inside the ROM: off until switched in
    make_sram(0x200000, 0x204000);
    const uint32_t probe = 0x200010;
    struct step {
        const char* name;
        int size;  // 1 byte store to 0xA130F1, 2 word store to 0xA130F0, 4 long to 0xA130EE
        uint32_t value;
        bool mapped, protect;
        uint8_t store;   // then stored to the probe address
        uint8_t expect;  // read back from the probe address
    };
    const uint8_t rom_value = rom_byte(probe);
    // Steps depend on their order. "bit 1 protects" drops the 0xE5 store and reads the 0xE4 left
    // by the step before. The last step reads 0xE6: the battery RAM kept it while unmapped, since
    // 0xE7 and 0xE8 went to the ROM and were dropped.
    const step steps[] = {
        {"word store changes nothing", 2, 0x0001, false, false, 0xE1, rom_value},
        {"long store changes nothing", 4, 0x00010001, false, false, 0xE2, rom_value},
        {"bit 0 maps", 1, 0x01, true, false, 0xE3, 0xE3},
        {"bit 0 again keeps it", 1, 0x01, true, false, 0xE4, 0xE4},
        {"bit 1 protects", 1, 0x03, true, true, 0xE5, 0xE4},
        {"protection lifts", 1, 0x01, true, false, 0xE6, 0xE6},
        {"bit 0 clear brings the ROM back", 1, 0x00, false, false, 0xE7, rom_value},
        {"protect while unmapped", 1, 0x02, false, true, 0xE8, rom_value},
        {"mapped and protected at once", 1, 0x03, true, true, 0xE9, 0xE6},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        // Only the byte store at 0xA130F1 changes the state; the word and long cover that byte
        // but, as the first two steps expect, leave it alone.
        if (s.size == 1) mem68k_store_byte(0xA130F1, uint8_t(s.value));
        else if (s.size == 2) mem68k_store_word(0xA130F0, uint16_t(s.value));
        else mem68k_store_long(0xA130EE, s.value);
        EXPECT_EQ(sram_state.mapped, s.mapped);
        EXPECT_EQ(sram_state.write_protect, s.protect);
        // All four pages from 0x200 to 0x203 switch together.
        for (uint32_t p = 0x200; p < 0x204; p++) EXPECT_STREQ(area_of(p << 12), s.mapped ? "sram" : "rom");
        mem68k_store_byte(probe, s.store);
        EXPECT_EQ(mem68k_fetch_byte(probe), s.expect);
    }
    // The ROM byte is untouched after every step, so no store while unmapped reached it.
    EXPECT_EQ(rom[probe], rom_value);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MemTest, ControlRegisterDoesNothingWithoutBatteryRam) {
    // Snapshot of the byte-fetch table, to show the store below changes no page.
    mem68k_fetch_byte_fn before[MEM68K_PAGES];
    std::memcpy(before, mem68k_fetch_byte_table, sizeof before);
    mem68k_store_byte(0xA130F1, 0x01);
    EXPECT_EQ(sram_state.mapped, 0);
    EXPECT_EQ(std::memcmp(before, mem68k_fetch_byte_table, sizeof before), 0);
    // ROM reads keep working.
    EXPECT_EQ(mem68k_fetch_byte(0x000010), rom_byte(0x10));
}

TEST_F(MemTest, InitMapsBatteryRamAgainOnlyWhenMapped) {
    // Two pages, 0x200 and 0x201; byte 5 holds 5 from the make_sram pattern.
    make_sram(0x200000, 0x202000);
    sram_state.mapped = 1;
    mem68k_init();
    EXPECT_TRUE(page_is_sram(0x200) && page_is_sram(0x201));
    EXPECT_EQ(mem68k_fetch_byte(0x200005), 5);
    sram_state.mapped = 0;
    // With the flag cleared, init leaves both pages to the ROM.
    mem68k_init();
    EXPECT_FALSE(page_is_sram(0x200) || page_is_sram(0x201));
}

TEST_F(MemTest, BatteryRamAccessesKeepInsideItsBlock) {
    // 16 bytes, exactly allocated, mapped; the page also holds addresses outside it.
    make_sram(0x200100, 0x200110);
    sram_state.mapped = 1;
    mem68k_map_sram();
    struct read_case {
        const char* name;
        int size;
        uint32_t address;
        uint32_t expect;
    };
    // Only 0x200100..0x20010F answer; other addresses on page 0x200 read 0. Bytes past the end are
    // zero-filled, so "long over the end" keeps 0x0E and 0x0F and pads with 0. A long starting
    // below the start reads all 0.
    const read_case reads[] = {
        {"first byte", 1, 0x200100, 0x00},
        {"last byte", 1, 0x20010F, 0x0F},
        {"past the end", 1, 0x200110, 0},
        {"below the start on its page", 1, 0x2000FF, 0},
        {"word", 2, 0x200102, 0x0203},
        {"word on the last byte", 2, 0x20010F, 0x0F00},
        {"long", 4, 0x20010C, 0x0C0D0E0F},
        {"long over the end", 4, 0x20010E, 0x0E0F0000},
        {"long below the start", 4, 0x2000FE, 0},
    };
    for (const read_case& c : reads) {
        SCOPED_TRACE(c.name);
        uint32_t got = c.size == 1 ? mem68k_fetch_byte(c.address)
                     : c.size == 2 ? mem68k_fetch_word(c.address)
                                   : mem68k_fetch_long(c.address);
        EXPECT_EQ(got, c.expect);
    }
    // The long at 0x20010E writes 0xAA and 0xBB to offsets 14 and 15 and drops the rest. The word
    // at 0x20010F puts 0x11 at offset 15. The long at 0x2000FE is dropped whole, leaving offsets 0
    // and 1 unchanged. The word at 0x200102 writes 0x99 and 0xAA.
    mem68k_store_long(0x20010E, 0xAABBCCDD);
    mem68k_store_word(0x20010F, 0x1122);
    mem68k_store_long(0x2000FE, 0x55667788);
    mem68k_store_word(0x200102, 0x99AA);
    const uint8_t expect[16] = {0x00, 0x01, 0x99, 0xAA, 0x04, 0x05, 0x06, 0x07,
                                0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0xAA, 0x11};
    EXPECT_EQ(std::vector<uint8_t>(expect, expect + 16), sram);
}

TEST_F(MemTest, UnmappedBatteryRamPagesReadZero) {
    // A page still carrying the battery handlers after the flag dropped answers nothing.
    make_sram(0x200000, 0x200010);
    sram_state.mapped = 1;
    mem68k_map_sram();
    sram_state.mapped = 0;
    // Tables are not rebuilt, so the page keeps the battery handlers, but they read 0 and drop the
    // store; sram[1] keeps its pattern value 1.
    EXPECT_EQ(mem68k_fetch_byte(0x200001), 0);
    mem68k_store_byte(0x200001, 0x77);
    EXPECT_EQ(sram[1], 1);
}
