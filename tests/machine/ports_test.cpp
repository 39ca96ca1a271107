// The Z80 area, the YM2612 window, the bank register, the Z80 control registers, the
// VDP ports and the HV counter, against the recording fakes.
#include "cpu68k/mem68k.h"
#include "machine/mem68k_map.h"
#include "tests/machine/mem68k_fakes.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

namespace {

using strings = std::vector<std::string>;

// One access: 'b', 'w', 'l' read a byte, word or long; 'B', 'W', 'L' store one.
struct access_case {
    const char* name;
    char kind;
    uint32_t address;
    uint32_t value;      // stored, or the expected read
    strings calls;       // neighbour calls it makes, in order
    const char* warning; // the one report it makes, or null
};

// Runs one case against the recording fakes. Both records are cleared first, so the comparison
// sees only this access. The neighbour calls must match in content and in order. A case with no
// warning demands that nothing was reported at all.
void run(const access_case& c) {
    SCOPED_TRACE(c.name);
    calls.clear();
    warnings.clear();
    switch (c.kind) {
    case 'b': EXPECT_EQ(mem68k_fetch_byte(c.address), c.value); break;
    case 'w': EXPECT_EQ(mem68k_fetch_word(c.address), c.value); break;
    case 'l': EXPECT_EQ(mem68k_fetch_long(c.address), c.value); break;
    case 'B': mem68k_store_byte(c.address, uint8_t(c.value)); break;
    case 'W': mem68k_store_word(c.address, uint16_t(c.value)); break;
    case 'L': mem68k_store_long(c.address, c.value); break;
    // FAIL returns from run() for this case only, so the call and warning checks below are skipped
    // for it.
    default: FAIL() << "unknown access kind";
    }
    EXPECT_EQ(calls, c.calls);
    if (c.warning) EXPECT_EQ(warnings, strings{c.warning});
    else EXPECT_TRUE(warnings.empty());
}

// Fill byte for each Z80 RAM offset, so the mirror and wrap cases can tell offsets apart. Offset
// 0x12 gives 0x36, and offset 0x1000 gives 0x3010, cut to 0x10.
uint8_t z80_pattern(uint32_t i) { return uint8_t(i * 3 + (i >> 8)); }

}  // namespace

// Bytes 0x10 and 0x11 are set by hand. Every other expected value takes the rest of the 8 KB RAM
// to hold z80_pattern. Each mirror reaches its address masked to 13 bits, so 0xA05000 & 0x1FFF
// gives offset 0x1000.
TEST_F(MemTest, Z80AreaReachesTheZ80Ram) {
    cpuz80_ram[0x10] = 0x5A;
    cpuz80_ram[0x11] = 0x77;
    auto z = [](uint32_t i) -> uint32_t { return z80_pattern(i); };
    // A word read returns the addressed byte in both halves. A long read gathers four consecutive
    // bytes, so at 0x10 it yields 0x5A, 0x77 and the pattern bytes of offsets 0x12 and 0x13. A
    // long at 0x1FFE wraps to offsets 0 and 1 instead of running past the RAM.
    const access_case reads[] = {
        {"byte", 'b', 0xA00011, 0x77, {}, nullptr},
        {"word doubles the byte", 'w', 0xA00010, 0x5A5A, {}, nullptr},
        {"long is four bytes", 'l', 0xA00010, 0x5A77u << 16 | z(0x12) << 8 | z(0x13), {}, nullptr},
        {"mirror at 0xA02000", 'b', 0xA02000, z(0), {}, nullptr},
        {"mirror at 0xA05000", 'b', 0xA05000, z(0x1000), {}, nullptr},
        {"mirror at 0xA08000", 'b', 0xA08000, z(0), {}, nullptr},
        {"top of the last mirror", 'b', 0xA0BFFF, z(0x1FFF), {}, nullptr},
        {"long wraps inside the RAM", 'l', 0xA01FFE, z(0x1FFE) << 24 | z(0x1FFF) << 16 | z(0) << 8 | z(1), {}, nullptr},
        {"nothing above 0xA0C000", 'b', 0xA0C000, 0, {}, nullptr},
    };
    for (const access_case& c : reads) run(c);
    // The 68000 reaches the RAM whoever owns the Z80's bus.
    cpuz80_running = 0;
    EXPECT_EQ(mem68k_fetch_byte(0xA00011), 0x77);
}

// Stores go through the same mirrors and the same wrap as the reads, and none of them reaches a
// neighbour.
TEST_F(MemTest, Z80AreaStores) {
    struct store_case {
        const char* name;
        char kind;
        uint32_t address, value;
        std::vector<std::pair<uint32_t, uint8_t>> changed;  // RAM offsets and their new bytes
    };
    // A word store writes only its high byte, and only at the addressed offset, even at the odd
    // address 0xA0BFFF. A long store writes four bytes in order, high byte first.
    const store_case cases[] = {
        {"byte", 'B', 0xA00010, 0x9A, {{0x10, 0x9A}}},
        {"word keeps only its high byte", 'W', 0xA00010, 0x1234, {{0x10, 0x12}}},
        {"long writes four bytes", 'L', 0xA00010, 0x11223344, {{0x10, 0x11}, {0x11, 0x22}, {0x12, 0x33}, {0x13, 0x44}}},
        {"long wraps inside the RAM", 'L', 0xA01FFE, 0x11223344, {{0x1FFE, 0x11}, {0x1FFF, 0x22}, {0, 0x33}, {1, 0x44}}},
        {"byte through a mirror", 'B', 0xA05001, 0x42, {{0x1001, 0x42}}},
        {"word at an odd address", 'W', 0xA0BFFF, 0xABCD, {{0x1FFF, 0xAB}}},
    };
    for (const store_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The RAM is refilled before each case, so a byte changed by an earlier case cannot pass
        // for one changed by this case.
        for (uint32_t i = 0; i < CPUZ80_RAM_BYTES; i++) cpuz80_ram[i] = z80_pattern(i);
        if (c.kind == 'B') mem68k_store_byte(c.address, uint8_t(c.value));
        else if (c.kind == 'W') mem68k_store_word(c.address, uint16_t(c.value));
        else mem68k_store_long(c.address, c.value);
        // The whole RAM is compared, not just the listed offsets, so a store that spills onto a
        // neighbouring byte fails as well.
        for (uint32_t i = 0; i < CPUZ80_RAM_BYTES; i++) {
            uint8_t expect = z80_pattern(i);
            for (const auto& [offset, byte] : c.changed)
                if (offset == i) expect = byte;
            ASSERT_EQ(cpuz80_ram[i], expect) << "offset " << i;
        }
    }
    EXPECT_TRUE(calls.empty());
}

// Only byte accesses at offsets 0 to 3 reach the sound chip, passing the port and, for stores, the
// value. Byte accesses further into the window, up to 0xA04FFF, are reported and read 0. Word and
// long accesses are dropped without a report and read 0.
TEST_F(MemTest, Ym2612WindowAnswersItsFourBytePorts) {
    const access_case cases[] = {
        {"status, low byte only", 'b', 0xA04000, 0x80, {"sound_ym2612_read 0"}, nullptr},
        {"port 3", 'b', 0xA04003, 0x83, {"sound_ym2612_read 3"}, nullptr},
        {"beyond the ports", 'b', 0xA04004, 0, {}, "00012344 [YAM] Invalid YAM fetch (byte) 0x4"},
        {"word read", 'w', 0xA04000, 0, {}, nullptr},
        {"long read", 'l', 0xA04000, 0, {}, nullptr},
        {"address write", 'B', 0xA04000, 0x2A, {"sound_ym2612_write 0 2A"}, nullptr},
        {"data write", 'B', 0xA04003, 0x80, {"sound_ym2612_write 3 80"}, nullptr},
        {"write beyond", 'B', 0xA04FFF, 0x12, {}, "00012344 [YAM] Invalid YAM store (byte) 0xFFF"},
        {"word write", 'W', 0xA04000, 0x2A00, {}, nullptr},
        {"long write", 'L', 0xA04000, 0x2A002B00, {}, nullptr},
    };
    for (const access_case& c : cases) run(c);
}

// Only 0xA06000 takes a value. A byte store passes it whole, and a word store passes its high
// byte, so 0x0100 gives 1 and 0x00FE gives 0. Other addresses, long stores and reads do nothing
// and report nothing.
TEST_F(MemTest, BankRegisterTakesBytesAndWordHighBytes) {
    const access_case cases[] = {
        {"byte", 'B', 0xA06000, 0x01, {"cpuz80_bank_write 1"}, nullptr},
        {"byte elsewhere", 'B', 0xA06001, 0x01, {}, nullptr},
        {"word high byte", 'W', 0xA06000, 0x0100, {"cpuz80_bank_write 1"}, nullptr},
        {"word low byte is not it", 'W', 0xA06000, 0x00FE, {"cpuz80_bank_write 0"}, nullptr},
        {"word elsewhere", 'W', 0xA06002, 0x0100, {}, nullptr},
        {"long", 'L', 0xA06000, 0x01000100, {}, nullptr},
        {"reads", 'w', 0xA06000, 0, {}, nullptr},
    };
    for (const access_case& c : cases) run(c);
}

// The bus request register at 0xA11100 and the reset register at 0xA11200 act on bit 0 of a byte
// written to the even address, or on bit 8 of a word. So the byte 0xFE releases the bus while 0xFF
// requests it, and the word 0x0001 releases it while 0x0101 requests it.
TEST_F(MemTest, ControlRegistersDriveTheZ80BusAndReset) {
    // Holding reset both holds the Z80 and resets the sound chip, in that order.
    const strings hold = {"cpuz80_hold_reset", "sound_ym2612_reset"};
    // Odd bytes and the memory mode register at 0xA11000 are ignored without a report, as is a
    // long store. Other offsets are reported by their distance from 0xA11000. Every read here is
    // reported and yields 0, including a long read of 0xA11100.
    const access_case cases[] = {
        {"byte request", 'B', 0xA11100, 0x01, {"cpuz80_bus_request"}, nullptr},
        {"repeated request passed on", 'B', 0xA11100, 0xFF, {"cpuz80_bus_request"}, nullptr},
        {"byte release", 'B', 0xA11100, 0xFE, {"cpuz80_bus_release"}, nullptr},
        {"odd byte of the request", 'B', 0xA11101, 0x01, {}, nullptr},
        {"byte reset hold", 'B', 0xA11200, 0x00, hold, nullptr},
        {"byte reset release", 'B', 0xA11200, 0x01, {"cpuz80_release_reset"}, nullptr},
        {"odd byte of the reset", 'B', 0xA11201, 0x00, {}, nullptr},
        {"memory mode", 'B', 0xA11000, 0x01, {}, nullptr},
        {"memory mode odd", 'B', 0xA11001, 0x01, {}, nullptr},
        {"byte elsewhere", 'B', 0xA11300, 0x01, {}, "00012344 [CTRL] Invalid memory store (byte) 0x300"},
        {"word request", 'W', 0xA11100, 0x0100, {"cpuz80_bus_request"}, nullptr},
        {"word 0x0101 requests", 'W', 0xA11100, 0x0101, {"cpuz80_bus_request"}, nullptr},
        {"word low bit releases", 'W', 0xA11100, 0x0001, {"cpuz80_bus_release"}, nullptr},
        {"word reset hold", 'W', 0xA11200, 0x0000, hold, nullptr},
        {"word reset release", 'W', 0xA11200, 0x0100, {"cpuz80_release_reset"}, nullptr},
        {"word memory mode", 'W', 0xA11000, 0x0100, {}, nullptr},
        {"word elsewhere", 'W', 0xA11102, 0x0100, {}, "00012344 [CTRL] Invalid memory store (word) 0x102"},
        {"long", 'L', 0xA11100, 0x01000100, {}, nullptr},
        {"byte read elsewhere", 'b', 0xA11101, 0, {}, "00012344 [CTRL] Invalid memory fetch (byte) 0x101"},
        {"byte read of the reset", 'b', 0xA11200, 0, {}, "00012344 [CTRL] Invalid memory fetch (byte) 0x200"},
        {"word read elsewhere", 'w', 0xA11200, 0, {}, "00012344 [CTRL] Invalid memory fetch (word) 0x200"},
        {"long read", 'l', 0xA11100, 0, {}, "00012344 [CTRL] Invalid memory fetch (long) 0x100"},
    };
    for (const access_case& c : cases) run(c);
}

// A read of 0xA11100 shows the bus state with no delay after a request or a release. It gives 1
// while the Z80 runs and 0 once the bus is granted, in bit 0 of a byte and bit 8 of a word. The
// steps run in order and depend on each other.
TEST_F(MemTest, BusRequestReadsBackAtOnce) {
    const access_case sequence[] = {
        {"running", 'b', 0xA11100, 1, {}, nullptr},
        {"request", 'W', 0xA11100, 0x0100, {"cpuz80_bus_request"}, nullptr},
        {"granted: byte", 'b', 0xA11100, 0, {}, nullptr},
        {"granted: word", 'w', 0xA11100, 0, {}, nullptr},
        {"release", 'W', 0xA11100, 0x0000, {"cpuz80_bus_release"}, nullptr},
        {"running again: byte", 'b', 0xA11100, 1, {}, nullptr},
        {"running again: word", 'w', 0xA11100, 0x0100, {}, nullptr},
    };
    for (const access_case& c : sequence) run(c);
}

// A byte store to the data port (offsets 0 to 3) or the control port (4 to 7) is passed on as a
// word with the byte in both halves, so 0x12 becomes 0x1212. Offsets 8 and 9 are the HV counter,
// which refuses stores with a report. The PSG takes only byte stores at 0x11. Reports give the
// offset from 0xC00000, up to 0xFFF.
TEST_F(MemTest, VdpPortStores) {
    const access_case cases[] = {
        {"data byte", 'B', 0xC00000, 0x12, {"vdp_datawrite 1212"}, nullptr},
        {"data byte odd", 'B', 0xC00001, 0x34, {"vdp_datawrite 3434"}, nullptr},
        {"data byte mirror", 'B', 0xC00003, 0x56, {"vdp_datawrite 5656"}, nullptr},
        {"control byte", 'B', 0xC00004, 0x81, {"vdp_ctrlwrite 8181"}, nullptr},
        {"control byte odd", 'B', 0xC00005, 0x81, {"vdp_ctrlwrite 8181"}, nullptr},
        {"control byte mirror", 'B', 0xC00007, 0x40, {"vdp_ctrlwrite 4040"}, nullptr},
        {"byte to hv", 'B', 0xC00008, 0x00, {}, "00012344 [VDP] Byte store to hv counter 0x8"},
        {"byte to hv odd", 'B', 0xC00009, 0x00, {}, "00012344 [VDP] Byte store to hv counter 0x9"},
        {"byte at 0xA", 'B', 0xC0000A, 0x00, {}, "00012344 [VDP] Invalid memory store (byte) 0xA"},
        {"byte at 0x10", 'B', 0xC00010, 0x9F, {}, "00012344 [VDP] Invalid memory store (byte) 0x10"},
        {"psg", 'B', 0xC00011, 0x9F, {"sound_psg_write 9F"}, nullptr},
        {"psg only at 0x11", 'B', 0xC00013, 0x9F, {}, "00012344 [VDP] Invalid memory store (byte) 0x13"},
        {"byte at the top", 'B', 0xC00FFF, 0x9F, {}, "00012344 [VDP] Invalid memory store (byte) 0xFFF"},
        {"data word", 'W', 0xC00000, 0x1234, {"vdp_datawrite 1234"}, nullptr},
        {"data word mirror", 'W', 0xC00002, 0x1234, {"vdp_datawrite 1234"}, nullptr},
        {"control word", 'W', 0xC00004, 0x8F02, {"vdp_ctrlwrite 8F02"}, nullptr},
        {"control word mirror", 'W', 0xC00006, 0x8F02, {"vdp_ctrlwrite 8F02"}, nullptr},
        {"word to hv", 'W', 0xC00008, 0x1, {}, "00012344 [VDP] Word store to hv counter 0x8"},
        {"word at 0xA", 'W', 0xC0000A, 0x1, {}, "00012344 [VDP] Invalid memory store (word) 0xA"},
        {"word to the psg", 'W', 0xC00010, 0x9F, {}, "00012344 [VDP] PSG/prohibited word store."},
        {"word at 0x12", 'W', 0xC00012, 0x9F, {}, "00012344 [VDP] Invalid memory store (word) 0x12"},
        {"data long", 'L', 0xC00000, 0x12345678, {"vdp_datawrite 1234", "vdp_datawrite 5678"}, nullptr},
        {"control long", 'L', 0xC00004, 0x40000010, {"vdp_ctrlwrite 4000", "vdp_ctrlwrite 10"}, nullptr},
        // A long is two word cycles, at the address and two bytes on.
        {"long at 2: data then control", 'L', 0xC00002, 0x12345678, {"vdp_datawrite 1234", "vdp_ctrlwrite 5678"}, nullptr},
        {"long at 6: control, hv ignored", 'L', 0xC00006, 0x8F028F04, {"vdp_ctrlwrite 8F02"}, nullptr},
        {"long to hv", 'L', 0xC00008, 0x12345678, {}, "00012344 [VDP] Long store to hv/prohibited 0x8"},
        {"long at 0x10", 'L', 0xC00010, 0x12345678, {}, "00012344 [VDP] Invalid memory store (long) 0x10"},
    };
    // A long whose second half lands on the HV counter drops that half without a report. A long
    // that starts on the counter gives one report.
    for (const access_case& c : cases) run(c);
}

TEST_F(MemTest, VdpPortReads) {
    // The data fake counts up from 0x1000 per read; the status reads 0x3400.
    vdp_timing.line = 100;
    // Long reads are two word reads, at the address and two bytes on. At 6 the status comes first
    // and the HV word second, with no call for it. The long at 0xA gives a single report worded as
    // a word fetch.
    const access_case cases[] = {
        {"data word", 'w', 0xC00000, 0x1000, {"vdp_dataread"}, nullptr},
        {"data word mirror", 'w', 0xC00002, 0x1000, {"vdp_dataread"}, nullptr},
        {"data byte high", 'b', 0xC00000, 0x10, {"vdp_dataread"}, nullptr},
        {"data byte low", 'b', 0xC00001, 0x00, {"vdp_dataread"}, nullptr},
        {"status word", 'w', 0xC00004, 0x3400, {"vdp_status"}, nullptr},
        {"status word mirror", 'w', 0xC00006, 0x3400, {"vdp_status"}, nullptr},
        {"status byte high", 'b', 0xC00004, 0x34, {"vdp_status"}, nullptr},
        {"status byte low", 'b', 0xC00005, 0x00, {"vdp_status"}, nullptr},
        {"hv word", 'w', 0xC00008, 0x519C, {}, nullptr},
        {"hv byte v", 'b', 0xC00008, 0x51, {}, nullptr},
        {"hv byte h", 'b', 0xC00009, 0x9C, {}, nullptr},
        {"word at 0xA", 'w', 0xC0000A, 0, {}, "00012344 [VDP] Invalid memory fetch (word) 0xA"},
        {"psg word", 'w', 0xC00010, 0, {}, "00012344 [VDP] PSG/prohibited word fetch."},
        {"psg byte", 'b', 0xC00011, 0, {}, "00012344 [VDP] PSG/prohibited word fetch."},
        {"word at the top", 'w', 0xC00FFE, 0, {}, "00012344 [VDP] Invalid memory fetch (word) 0xFFE"},
        {"data long", 'l', 0xC00000, 0x10001001, {"vdp_dataread", "vdp_dataread"}, nullptr},
        {"status long: two status reads", 'l', 0xC00004, 0x34003400, {"vdp_status", "vdp_status"}, nullptr},
        {"long at 2: data then status", 'l', 0xC00002, 0x10003400, {"vdp_dataread", "vdp_status"}, nullptr},
        {"long at 6: status then hv", 'l', 0xC00006, 0x3400519C, {"vdp_status"}, nullptr},
        {"long from hv", 'l', 0xC00008, 0, {}, "00012344 [VDP] Long fetch from hv/prohibited 0x8"},
        {"long at 0xA", 'l', 0xC0000A, 0, {}, "00012344 [VDP] Invalid memory fetch (word) 0xA"},
    };
    for (const access_case& c : cases) {
        // The data fake is rewound before every case, so 0x1000, and 0x1001 as the long's second
        // word, do not depend on earlier reads.
        fake_data_next = 0x1000;
        run(c);
    }
}

TEST_F(MemTest, HvCounter) {
    // The V counter counts from 0 on the first visible line (19 NTSC, 54 PAL). NTSC runs
    // 0x00-0xEA and resumes at 0xE5; PAL runs 0x00-0x101 and resumes at 0xCA; both reach
    // 0xFF on the line before the first visible one. The vertical-blank line (243 NTSC,
    // 278 PAL) reads 0xE0.
    struct hv_case {
        const char* name;
        uint32_t total, first;
        uint32_t line;
        int event_index;   // the frame walk's next event: 3 and 4 come after the H point
        uint8_t reg12;
        uint8_t v;
    };
    const hv_case cases[] = {
        {"NTSC visible line", 262, 19, 100, 0, 0x00, 0x51},
        {"NTSC before the H interrupt point", 262, 19, 100, 2, 0x00, 0x51},
        {"NTSC after the H interrupt point", 262, 19, 100, 3, 0x00, 0x50},
        {"NTSC first visible line", 262, 19, 19, 0, 0x00, 0x00},
        {"NTSC first visible line, late", 262, 19, 19, 3, 0x00, 0xFF},
        {"NTSC last visible line", 262, 19, 242, 0, 0x00, 0xDF},
        {"NTSC vertical-blank line", 262, 19, 243, 0, 0x00, 0xE0},
        {"NTSC vertical blank, 230", 262, 19, 249, 0, 0x00, 0xE6},
        {"NTSC 0xEA before the jump", 262, 19, 253, 0, 0x00, 0xEA},
        {"NTSC 0xE5 after it", 262, 19, 254, 0, 0x00, 0xE5},
        {"NTSC after the jump, late", 262, 19, 254, 3, 0x00, 0xEA},
        {"NTSC last line of the frame", 262, 19, 261, 0, 0x00, 0xEC},
        {"NTSC line 0", 262, 19, 0, 0, 0x00, 0xED},
        {"NTSC line 0, late", 262, 19, 0, 3, 0x00, 0xEC},
        {"NTSC line before the first visible", 262, 19, 18, 0, 0x00, 0xFF},
        {"PAL first visible line", 312, 54, 54, 0, 0x00, 0x00},
        {"PAL line 300", 312, 54, 300, 0, 0x00, 0xF6},
        {"PAL vertical-blank line", 312, 54, 278, 0, 0x00, 0xE0},
        {"PAL vertical blank past 0xEA", 312, 54, 290, 0, 0x00, 0xEC},
        {"PAL counter passes 0xFF", 312, 54, 310, 0, 0x00, 0x00},
        {"PAL 0x101 before the jump", 312, 54, 311, 0, 0x00, 0x01},
        {"PAL 0xCA after it", 312, 54, 0, 0, 0x00, 0xCA},
        {"PAL line before the first visible", 312, 54, 53, 0, 0x00, 0xFF},
        {"PAL line 0, late", 312, 54, 0, 3, 0x00, 0x01},
        {"NTSC interlace bit 1", 262, 19, 100, 0, 0x02, 0x50},
        {"NTSC interlace bit 2", 262, 19, 100, 0, 0x04, 0x50},
        {"NTSC interlace, vertical blank", 262, 19, 244, 0, 0x06, 0xE0},
        {"NTSC interlace past the jump", 262, 19, 254, 0, 0x02, 0xE4},
        {"PAL interlace, vertical blank", 312, 54, 279, 0, 0x02, 0xE0},
        {"PAL interlace past the jump", 312, 54, 0, 0, 0x06, 0xCA},
        {"other register 12 bits", 262, 19, 100, 0, 0x81, 0x51},
    };
    // The H count is fixed, so each expected word is the V count in the high byte over 0x27.
    fake_hcounter = 0x27;
    for (const hv_case& c : cases) {
        SCOPED_TRACE(c.name);
        vdp_timing.lines_total = c.total;
        vdp_timing.line_first = c.first;
        // The vertical-blank line sits 224 lines after the first visible one, which is why it
        // reads 0xE0 (224) in both modes.
        vdp_timing.line_vblank = c.first + 224;
        vdp_timing.line = c.line;
        vdp_timing.hint_passed = c.event_index >= 3;
        vdp_state.regs[12] = c.reg12;
        // The port read and mem68k_hvcounter must return the same word in every case.
        EXPECT_EQ(mem68k_fetch_word(0xC00008), c.v << 8 | 0x27);
        EXPECT_EQ(mem68k_hvcounter(), c.v << 8 | 0x27);
    }
}
