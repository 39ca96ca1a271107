// The Z80 memory map: RAM and its mirror, the YM2612, the bank register, the PSG, the
// invalid areas and the window into 68000 space.
#include <gtest/gtest.h>

#include <string>

#include "cpu68k/cpu68k.h"
#include "machine/memz80_map.h"
#include "z80/cpuz80.h"
#include "z80/memz80.h"
#include "z80/z80.h"
#include "z80_fakes.h"

namespace {

// Each test starts from a freshly initialised map and CPU with the call log emptied, so counts and
// indexes into fake_calls refer only to the test's own accesses.
class Z80Memory : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        memz80_init();
        cpuz80_reset();
        fake_calls.clear();
    }

    // Scans the log from the newest end for the latest warning and returns its text, or an empty
    // string if none was recorded.
    std::string last_warning() {
        for (auto it = fake_calls.rbegin(); it != fake_calls.rend(); ++it)
            if (it->what == "warn") return it->text;
        return "";
    }
};

// The 8 KB RAM at 0x0000-0x1FFF repeats at 0x2000-0x3FFF: 0x2005 lands in cpuz80_ram[5], and
// 0x1FFF reads back through 0x3FFF.
TEST_F(Z80Memory, RamAnswersTwice) {
    memz80_store(0x2005, 0xA5);
    EXPECT_EQ(cpuz80_ram[5], 0xA5);
    EXPECT_EQ(memz80_fetch(0x0005), 0xA5);
    memz80_store(0x1FFF, 0x5A);
    EXPECT_EQ(memz80_fetch(0x3FFF), 0x5A);
    // RAM and its mirror neither warn nor reach any fake chip.
    EXPECT_TRUE(fake_calls.empty());
}

TEST_F(Z80Memory, Ym2612) {
    fake_ym_status = 0x83;
    // Only 0x4000-0x4003 reach the YM2612, passed on as offsets 0 to 3; reads return its status
    // byte.
    for (uint16_t a = 0x4000; a < 0x4004; a++) {
        SCOPED_TRACE(a);
        fake_calls.clear();
        EXPECT_EQ(memz80_fetch(a), 0x83);
        ASSERT_EQ(fake_count("ym_read"), 1);
        // After each clear the read is logged first and the write second, hence indexes 0 and 1.
        EXPECT_EQ(fake_calls[0].address, a - 0x4000u);
        memz80_store(a, uint8_t(a));
        ASSERT_EQ(fake_count("ym_write"), 1);
        EXPECT_EQ(fake_calls[1].address, a - 0x4000u);
        EXPECT_EQ(fake_calls[1].value, int(a & 0xFF));
    }
    fake_calls.clear();
    // Past the four ports the area reads 0 and warns with the offset from 0x4000: 0x4004 gives 0x4
    // and 0x40FF gives 0xFF.
    EXPECT_EQ(memz80_fetch(0x4004), 0);
    EXPECT_EQ(last_warning(), "[Z80] invalid YAM fetch (byte) 0x4");
    memz80_store(0x40FF, 1);
    EXPECT_EQ(last_warning(), "[Z80] invalid YAM store (byte) 0xFF");
    EXPECT_EQ(fake_count("ym_read") + fake_count("ym_write"), 0);
}

TEST_F(Z80Memory, InvalidAreasReadZeroAndDropWrites) {
    struct invalid_case {
        uint16_t address;
        const char* fetch_text;
        const char* store_text;
    };
    // Store warnings up to 0x7EFF carry the written value, 0x12. In the 0x7F page, fetch warnings
    // say read and store warnings carry no value.
    const invalid_case cases[] = {
        {0x4100, "[Z80] Invalid memory fetch (byte) 0x4100", "[Z80] Invalid memory store (byte) 0x4100 = 12"},
        {0x5FFF, "[Z80] Invalid memory fetch (byte) 0x5FFF", "[Z80] Invalid memory store (byte) 0x5FFF = 12"},
        {0x7000, "[Z80] Invalid memory fetch (byte) 0x7000", "[Z80] Invalid memory store (byte) 0x7000 = 12"},
        {0x7EFF, "[Z80] Invalid memory fetch (byte) 0x7EFF", "[Z80] Invalid memory store (byte) 0x7EFF = 12"},
        {0x7F10, "[Z80] Invalid memory read (byte) 0x7F10", "[Z80] Invalid memory store (byte) 0x7F10"},
        {0x7F12, "[Z80] Invalid memory read (byte) 0x7F12", "[Z80] Invalid memory store (byte) 0x7F12"},
        {0x7F11, "[Z80] Invalid memory read (byte) 0x7F11", nullptr},
    };
    for (const invalid_case& ic : cases) {
        SCOPED_TRACE(ic.address);
        fake_calls.clear();
        EXPECT_EQ(memz80_fetch(ic.address), 0);
        EXPECT_EQ(last_warning(), ic.fetch_text);
        // 0x7F11 is the PSG, whose store is tested on its own, so only its fetch is checked here.
        if (!ic.store_text) continue;
        memz80_store(ic.address, 0x12);
        EXPECT_EQ(last_warning(), ic.store_text);
        EXPECT_EQ(fake_count("psg"), 0);
    }
}

TEST_F(Z80Memory, PsgOnlyAt7F11) {
    memz80_store(0x7F11, 0x9F);
    ASSERT_EQ(fake_count("psg"), 1);
    EXPECT_EQ(fake_calls[0].value, 0x9F);
    EXPECT_EQ(fake_count("warn"), 0);
}

// Each store anywhere in 0x6000-0x6FFF shifts the register right and enters the byte's bit 0 at
// bit 23, keeping nine bits in 15 to 23. The offsets step by 0x1C7, up to 0x6E38.
TEST_F(Z80Memory, BankRegisterTakesBit0AnywhereInItsPage) {
    // 1, 0, 0, 0, 0, 0, 0, 0, 1 with other bits set around bit 0.
    const uint8_t writes[] = {0x01, 0xFE, 0x00, 0x02, 0x00, 0x00, 0x00, 0x80, 0xFF};
    for (int i = 0; i < 9; i++) memz80_store(uint16_t(0x6000 + i * 0x1C7), writes[i]);
    // The first 1 has moved down to bit 15 (0x8000) and the last sits at bit 23 (0x800000).
    EXPECT_EQ(cpuz80_bank, 0x808000u);
    // The bit from the first write falls out below bit 15.
    memz80_store(0x6FFF, 0);
    // 0x808000 shifted right is 0x404000; bit 14 is dropped, leaving 0x400000.
    EXPECT_EQ(cpuz80_bank, 0x400000u);
    // Reading the bank register's page gives 0 and a warning.
    EXPECT_EQ(memz80_fetch(0x6000), 0);
    EXPECT_EQ(last_warning(), "[Z80] Bank fetch (Byte) 0x6000");
}

TEST_F(Z80Memory, BankSequenceThroughTheControlLayer) {
    const uint8_t bits[] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (uint8_t b : bits) cpuz80_bank_write(b);
    EXPECT_EQ(cpuz80_bank, 0x808000u);
    cpuz80_bank_write(0);
    EXPECT_EQ(cpuz80_bank, 0x400000u);
    // Only the last nine bits are kept.
    for (int i = 0; i < 20; i++) cpuz80_bank_write(1);
    // Twenty 1s set all of bits 15 to 23, 0xFF8000, and no more.
    EXPECT_EQ(cpuz80_bank, 0xFF8000u);
}

// Addresses 0x8000-0xFFFF map to bank plus the offset into the window: 0x018000 + 0x7FFF is
// 0x01FFFF, 0xA10000 + 0x1100 is 0xA11100.
TEST_F(Z80Memory, WindowReadsThroughThe68000PageTable) {
    struct window_case {
        const char* name;
        uint32_t bank;
        uint16_t address;
        uint32_t target;
    };
    const window_case cases[] = {
        {"cartridge byte", 0x000000, 0x8123, 0x000123},
        {"work RAM", 0xFF8000, 0x8000, 0xFF8000},
        {"top of a bank", 0x018000, 0xFFFF, 0x01FFFF},
        {"control area", 0xA10000, 0x9100, 0xA11100},
    };
    for (const window_case& wc : cases) {
        SCOPED_TRACE(wc.name);
        fake_calls.clear();
        cpuz80_bank = wc.bank;
        fake_m68k_space[wc.target] = 0x6B;
        EXPECT_EQ(memz80_fetch(wc.address), 0x6B);
        // Each window read makes exactly one 68000 fetch and nothing else.
        ASSERT_EQ(fake_calls.size(), 1u);
        EXPECT_EQ(fake_calls[0].what, "m68k_fetch");
        EXPECT_EQ(fake_calls[0].address, wc.target);
    }
}

// Stores whose target is in work RAM skip the 68000 store path and land in cpu68k_ram at the
// target's low 16 bits: 0xE00000 + 0x10 writes index 0x0010.
TEST_F(Z80Memory, WindowWritesGoStraightIntoWorkRam) {
    cpuz80_bank = 0xFF8000;
    memz80_store(0x8000, 0x77);
    EXPECT_EQ(cpu68k_ram[0x8000], 0x77);
    cpuz80_bank = 0xE00000;  // any mirror of work RAM
    memz80_store(0x8010, 0x78);
    EXPECT_EQ(cpu68k_ram[0x0010], 0x78);
    EXPECT_EQ(fake_count("m68k_store"), 0);

    // Outside work RAM a store goes through m68k_store, here at 0xA10000 + 0x1200.
    cpuz80_bank = 0xA10000;
    memz80_store(0x9200, 0x01);
    ASSERT_EQ(fake_count("m68k_store"), 1);
    EXPECT_EQ(fake_calls.back().address, 0xA11200u);
    EXPECT_EQ(fake_calls.back().value, 1);
}

// A word whose second byte lies in the next page takes it from there: from the RAM's
// mirror at the end of the RAM, from the YM2612 at the end of the mirror.
TEST_F(Z80Memory, WordsAcrossTheEndsOfTheRam) {
    struct edge_case {
        const char* name;
        uint16_t address;
        uint16_t hl;
    };
    // LD HL,(0x1FFF) takes 0x34 from the last RAM byte and its high byte from 0x2000, the mirror
    // of address 0, which holds the opcode 0x2A. From 0x3FFF the low byte is that RAM byte through
    // the mirror and the high byte is the YM2612 status 0x81.
    const edge_case cases[] = {
        {"end of the RAM", 0x1FFF, 0x2A34},
        {"end of the mirror", 0x3FFF, 0x8134},
    };
    for (const edge_case& ec : cases) {
        SCOPED_TRACE(ec.name);
        cpuz80_reset();
        fake_ym_status = 0x81;
        const uint8_t code[] = {0x2A, uint8_t(ec.address), uint8_t(ec.address >> 8)};  // LD HL,(nn)
        for (size_t i = 0; i < sizeof code; i++) cpuz80_ram[i] = code[i];
        cpuz80_ram[0x1FFF] = 0x34;
        EXPECT_EQ(z80_execute(0), 16);
        EXPECT_EQ(z80_context.hl, ec.hl);
    }
}

// An access through the window waits three T-states for the 68000's bus, work RAM
// included; the Z80's own RAM and the chips cost only the instruction.
TEST_F(Z80Memory, WindowAccessesWaitForThe68000Bus) {
    struct wait_case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t hl, de;
        uint32_t bank;
        int32_t cycles;
    };
    // Window accesses cost 3 more than RAM: 13 against 16 for LD A,(nn), 7 against 10 for LD
    // A,(HL). A word read at 0xFFFE pays twice, 16 + 6. LDI pays once for its single window read.
    const wait_case cases[] = {
        {"LD A,(nn) from RAM", {0x3A, 0x00, 0x10}, 0, 0, 0x000000, 13},
        {"LD A,(nn) from the YM2612", {0x3A, 0x00, 0x40}, 0, 0, 0x000000, 13},
        {"LD A,(nn) through the window", {0x3A, 0x00, 0x80}, 0, 0, 0x000000, 16},
        {"LD (nn),A through the window", {0x32, 0x00, 0x80}, 0, 0, 0x000000, 16},
        {"LD (nn),A into work RAM", {0x32, 0x00, 0x80}, 0, 0, 0xFF8000, 16},
        {"LD A,(HL) through the window", {0x7E}, 0x8000, 0, 0x000000, 10},
        {"LD A,(HL) from RAM", {0x7E}, 0x1000, 0, 0x000000, 7},
        {"LD HL,(nn): two window reads", {0x2A, 0xFE, 0xFF}, 0, 0, 0x000000, 22},
        {"LDI from the window into RAM", {0xED, 0xA0}, 0x8000, 0x1000, 0x000000, 19},
    };
    for (const wait_case& wc : cases) {
        SCOPED_TRACE(wc.name);
        cpuz80_reset();
        for (size_t i = 0; i < wc.code.size(); i++) cpuz80_ram[i] = wc.code[i];
        z80_context.hl = wc.hl;
        z80_context.de = wc.de;
        cpuz80_bank = wc.bank;
        EXPECT_EQ(z80_execute(0), wc.cycles);
        EXPECT_EQ(z80_context.pc, wc.code.size());
    }
}

// The waits of several window accesses in one run all count against its budget, so
// the run stops as soon as they have used it up.
TEST_F(Z80Memory, WindowWaitsWithinARunAddUp) {
    cpuz80_reset();
    const uint8_t code[] = {0x7E, 0x7E, 0x7E, 0x7E};  // LD A,(HL) from the window
    for (size_t i = 0; i < sizeof code; i++) cpuz80_ram[i] = code[i];
    z80_context.hl = 0x8000;
    // Each window LD A,(HL) costs 10. The first leaves 1, the second takes the budget to -9 and
    // the run stops at 20, two instructions and two fetches in.
    EXPECT_EQ(z80_execute(11), 20);
    EXPECT_EQ(z80_context.pc, 2);
    EXPECT_EQ(fake_count("m68k_fetch"), 2);
}

}  // namespace
