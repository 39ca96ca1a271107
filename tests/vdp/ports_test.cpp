// The VDP's ports, DMA, status and H counter against a stand-in scheduler that
// records the DMA stalls.
#include <gtest/gtest.h>

#include <vector>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "stall_recorder.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"

namespace {

constexpr int NTSC = 2;
constexpr int PAL = 3;

void set_reg(int reg, int value) {
    vdp_ctrlwrite(uint16_t(0x8000 | reg << 8 | (value & 0xFF)));
}

// The two control words of a command: code bits 1-0 and address bits 13-0 in the
// first, code bits 3-2 in bits 5-4 and address bits 15-14 in bits 1-0 of the second,
// bit 7 of the second starting a DMA.
void command(int code, uint16_t addr, bool dma = false) {
    vdp_ctrlwrite(uint16_t((code & 3) << 14 | (addr & 0x3FFF)));
    vdp_ctrlwrite(uint16_t((code >> 2 & 3) << 4 | addr >> 14 | (dma ? 0x80 : 0)));
}

uint16_t vram_at(uint32_t addr) {
    return uint16_t(vdp_state.vram[addr] << 8 | vdp_state.vram[addr + 1]);
}

uint16_t cram_at(int index) {
    return uint16_t(vdp_state.cram[2 * index] << 8 | vdp_state.cram[2 * index + 1]);
}

uint16_t vsram_at(int index) {
    return uint16_t(vdp_state.vsram[2 * index] << 8 | vdp_state.vsram[2 * index + 1]);
}

void set_length(uint32_t length) {
    set_reg(19, length & 0xFF);
    set_reg(20, length >> 8 & 0xFF);
}

// Source registers of a DMA from 68000 memory: the byte address halved.
void set_m68k_source(uint32_t byte_addr) {
    uint32_t words = byte_addr >> 1;
    set_reg(21, words & 0xFF);
    set_reg(22, words >> 8 & 0xFF);
    set_reg(23, words >> 16 & 0x7F);
}

class VdpPorts : public ::testing::Test {
protected:
    void SetUp() override {
        fake_vdp_reset(NTSC);
        stalls.clear();
    }
};

// ---------------------------------------------------------------------------
// Control port

struct ctrl_case {
    const char* name;
    uint16_t first, second;
    int code;
    uint16_t addr;
};

const ctrl_case CTRL_CASES[] = {
    {"vram write", 0x4000, 0x0000, 1, 0x0000},
    {"cram write", 0xC000, 0x0000, 3, 0x0000},
    {"vsram write", 0x4000, 0x0010, 5, 0x0000},
    {"vram read", 0x0000, 0x0000, 0, 0x0000},
    {"vsram read", 0x0000, 0x0010, 4, 0x0000},
    {"cram read", 0x0000, 0x0020, 8, 0x0000},
    {"top address bits", 0x4000, 0x0003, 1, 0xC000},
    {"low address bits", 0x7FFE, 0x0000, 1, 0x3FFE},
    {"full address", 0x6ABC, 0x0002, 1, 0xAABC},
    // A register-write pattern as the second word is just a second word.
    {"register pattern second", 0x4000, 0x8F02, 1, 0x8000},
    // Bit 7 without DMA enabled in register 1 starts nothing.
    {"dma bit, dma disabled", 0x4000, 0x0080, 1, 0x0000},
};

TEST_F(VdpPorts, DecodesCommandPairs) {
    for (const ctrl_case& c : CTRL_CASES) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(NTSC);
        vdp_ctrlwrite(c.first);
        EXPECT_EQ(vdp_state.pending, 1);
        vdp_ctrlwrite(c.second);
        EXPECT_EQ(vdp_state.pending, 0);
        EXPECT_EQ(vdp_state.code, c.code);
        EXPECT_EQ(vdp_state.address, c.addr);
        EXPECT_EQ(vdp_state.first, c.first);
        EXPECT_EQ(vdp_state.second, c.second);
        EXPECT_EQ(vdp_state.dma_busy, 0);
        for (int r = 0; r < 25; r++) EXPECT_EQ(vdp_state.regs[r], 0) << "register " << r;
    }
}

TEST_F(VdpPorts, RegisterWrites) {
    command(1, 0x1234);
    set_reg(15, 2);
    set_reg(1, 0x74);
    EXPECT_EQ(vdp_state.regs[1], 0x74);
    EXPECT_EQ(vdp_state.regs[15], 2);
    // A register write drops the access code but keeps the address.
    EXPECT_EQ(vdp_state.code, 0);
    EXPECT_EQ(vdp_state.address, 0x1234);
    EXPECT_EQ(vdp_state.pending, 0);

    set_reg(24, 0x5A);
    EXPECT_EQ(vdp_state.regs[24], 0x5A);

    // Registers 25-31 do not exist.
    fake_logs.clear();
    uint8_t before[25];
    std::copy(vdp_state.regs, vdp_state.regs + 25, before);
    for (int reg = 25; reg < 32; reg++) {
        SCOPED_TRACE(reg);
        command(1, 0x0100);
        set_reg(reg, 0xFF);
        EXPECT_EQ(vdp_state.code, 1) << "an ignored register write keeps the code";
        EXPECT_TRUE(std::equal(before, before + 25, vdp_state.regs));
    }
    EXPECT_EQ(fake_log_count("[VDP] Invalid register"), 7);
    EXPECT_EQ(fake_log_count("00001234 [VDP] Invalid register (25)"), 1);
}

TEST_F(VdpPorts, RegisterWriteThenDataWriteIsABadStore) {
    set_reg(15, 2);
    command(1, 0x0100);
    set_reg(1, 0x04);
    fake_logs.clear();
    vdp_datawrite(0xBEEF);
    EXPECT_EQ(vram_at(0x0100), 0);
    EXPECT_EQ(fake_log_count("00001234 [VDP] Bad word store to 00000100 of type 0 data = BEEF"), 1);
    EXPECT_EQ(vdp_state.address, 0x0102);
}

TEST_F(VdpPorts, StatusReadDropsALoneFirstWord) {
    set_reg(15, 2);
    vdp_ctrlwrite(0x4000);
    vdp_status();
    EXPECT_EQ(vdp_state.pending, 0);
    // Free again for a register write, which a pending latch would take as a second word.
    vdp_ctrlwrite(0x8F04);
    EXPECT_EQ(vdp_state.regs[15], 4);
    EXPECT_EQ(vdp_state.pending, 0);
}

TEST_F(VdpPorts, DataAccessCompletesALoneFirstWordWithTheLastSecondWord) {
    set_reg(15, 2);
    command(5, 0x0000);                   // VSRAM write: second word 0x0010
    vdp_ctrlwrite(0x4006);                // lone first word, VSRAM address 6 intended
    fake_logs.clear();
    vdp_datawrite(0x0123);
    EXPECT_EQ(vdp_state.pending, 0);
    EXPECT_EQ(vdp_state.code, 5);
    EXPECT_EQ(vsram_at(3), 0x0123);
    EXPECT_EQ(fake_log_count("00001234 [VDP] Unterminated ctrl setting 4006/0010"), 1);

    // A read completes it the same way: VRAM read code from the first word 0x0008 and
    // the kept second word 0x0000.
    command(1, 0x0008);
    vdp_datawrite(0xCAFE);
    vdp_ctrlwrite(0x0008);
    EXPECT_EQ(vdp_dataread(), 0xCAFE);
    EXPECT_EQ(vdp_state.code, 0);
}

// ---------------------------------------------------------------------------
// Data port

TEST_F(VdpPorts, VramWordsAtEvenAndOddAddresses) {
    set_reg(15, 2);
    command(1, 0x2000);
    vdp_datawrite(0x1122);
    vdp_datawrite(0x3344);
    EXPECT_EQ(vram_at(0x2000), 0x1122);
    EXPECT_EQ(vram_at(0x2002), 0x3344);
    EXPECT_EQ(vdp_state.address, 0x2004);

    // At an odd address the high byte lands there and the low byte below it.
    command(1, 0x3001);
    vdp_datawrite(0xAABB);
    EXPECT_EQ(vdp_state.vram[0x3001], 0xAA);
    EXPECT_EQ(vdp_state.vram[0x3000], 0xBB);
    // Read back from the odd address: the aligned word, not swapped.
    command(0, 0x3001);
    EXPECT_EQ(vdp_dataread(), 0xBBAA);
    EXPECT_EQ(vdp_state.address, 0x3003);
}

TEST_F(VdpPorts, AddressWrapsAndAdvancesByRegister15) {
    struct { const char* name; int inc; uint16_t start; uint16_t after2; } cases[] = {
        {"increment 0", 0, 0x0100, 0x0100},
        {"increment 1", 1, 0x0100, 0x0102},
        {"increment 0x80", 0x80, 0x0100, 0x0200},
        {"wraps at 64 KB", 0xFF, 0xFF80, 0x017E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(NTSC);
        set_reg(15, c.inc);
        command(1, c.start);
        vdp_datawrite(0x1111);
        vdp_datawrite(0x2222);
        EXPECT_EQ(vdp_state.address, c.after2);
    }
}

TEST_F(VdpPorts, CramAddressesWrapAt128Bytes) {
    set_reg(15, 2);
    command(3, 0x0082);                  // 0x82 & 0x7E = entry 1
    vdp_datawrite(0x0EEE);
    EXPECT_EQ(cram_at(1), 0x0EEE);
    command(3, 0x007F);                  // odd: entry 63
    vdp_datawrite(0x0246);
    EXPECT_EQ(cram_at(63), 0x0246);
    command(8, 0x0102);                  // read wraps too: entry 1
    EXPECT_EQ(vdp_dataread(), 0x0EEE);
    EXPECT_EQ(vdp_dataread(), cram_at(2));
}

TEST_F(VdpPorts, VsramPast0x50IsDroppedAndReadsZero) {
    set_reg(15, 2);
    command(5, 0x004C);
    for (uint16_t w = 1; w <= 4; w++) vdp_datawrite(w);   // 0x4C, 0x4E, 0x50, 0x52
    EXPECT_EQ(vsram_at(38), 1);
    EXPECT_EQ(vsram_at(39), 2);
    // Nothing beyond the 80 bytes changed (the state's other fields follow VSRAM).
    command(4, 0x004E);
    EXPECT_EQ(vdp_dataread(), 2);
    EXPECT_EQ(vdp_dataread(), 0);
    EXPECT_EQ(vdp_dataread(), 0);
    // The address wraps at 128 bytes: 0x80 reads word 0.
    command(5, 0x0080);
    vdp_datawrite(0x0777);
    EXPECT_EQ(vsram_at(0), 0x0777);
}

TEST_F(VdpPorts, BadReadCodesLogAndYieldZero) {
    set_reg(15, 2);
    command(1, 0x0000);
    vdp_datawrite(0x1234);
    fake_logs.clear();
    command(1, 0x0000);        // a write code, read from
    EXPECT_EQ(vdp_dataread(), 0);
    EXPECT_EQ(vdp_state.address, 2);
    EXPECT_EQ(fake_log_count("00001234 [VDP] Bad word fetch of 00000000 of type 1"), 1);
}

// ---------------------------------------------------------------------------
// Status and H counter

TEST_F(VdpPorts, StatusBitsAndWhatAReadClears) {
    EXPECT_EQ(vdp_status(), 0x0200) << "after reset only FIFO empty";
    vdp_state.dma_busy = 1;
    vdp_state.hblank = 1;
    vdp_state.vblank = 1;
    vdp_state.odd_frame = 1;
    vdp_state.collision = 1;
    vdp_state.overflow = 1;
    vdp_state.vint_pending = 1;
    vdp_state.fifo_full = 1;
    EXPECT_EQ(vdp_status(), 0x03FE);
    // Collision, overflow and V-interrupt pending clear; the rest stays.
    EXPECT_EQ(vdp_status(), 0x031E);
    emu_region = PAL;
    EXPECT_EQ(vdp_status(), 0x031F) << "a region change shows at once";
    EXPECT_EQ(fake_log_count("00001234 STATUS READ 3FE"), 1);
}

TEST_F(VdpPorts, StatusReadLeavesTheLogAloneWhenItIsOff) {
    emu_log_on = false;
    vdp_state.vint_pending = 1;
    EXPECT_EQ(vdp_status() & VDP_STATUS_VINT, VDP_STATUS_VINT);
    EXPECT_EQ(vdp_status() & VDP_STATUS_VINT, 0) << "the read still clears the pending flag";
    EXPECT_EQ(fake_log_count("STATUS READ"), 0);
}

struct hcount_case {
    const char* name;
    int index;      // the frame walk's next event: 3 and 4 come after the H point
    int32_t at;     // clocks from the line start
    bool h40;
    int expect;
};

// Line 10: start 4870, H-interrupt point +413, line end +487.
const hcount_case HCOUNT_CASES[] = {
    {"line start H40", 1, 0, true, 0},
    {"line start H32", 1, 0, false, 0},
    {"100 clocks H40", 1, 100, true, 44},       // 100 / 413 x 182 = 44.07
    {"100 clocks H32", 2, 100, false, 35},      // 100 / 413 x 147 = 35.59
    {"at the H point H40", 2, 413, true, 182},
    {"at the H point H32", 2, 413, false, 147},
    {"past the unhandled H point H40", 2, 414, true, 228},
    {"past the unhandled H point H32", 2, 480, false, 232},
    {"handled H point H40", 3, 413, true, 228},
    {"handled H point H32", 4, 413, false, 232},
    {"half way to the end H40", 3, 450, true, 242},   // 228 + 0.5 x 28
    {"half way to the end H32", 4, 450, false, 244},  // 232 + 0.5 x 24
    {"line end H40", 4, 487, true, 0},                // 228 + 28 wraps
    {"line end H32", 4, 487, false, 0},               // 232 + 24 wraps
    {"past the line end", 4, 500, true, 0},
};

TEST_F(VdpPorts, HCounter) {
    for (const hcount_case& c : HCOUNT_CASES) {
        SCOPED_TRACE(c.name);
        const int32_t start = 10 * 487;
        vdp_timing.line_clock = start;
        vdp_timing.hint_passed = c.index >= 3;
        vdp_state.regs[12] = c.h40 ? 0x81 : 0x00;
        cpu68k_clocks = start + c.at;
        EXPECT_EQ(vdp_hcounter(), c.expect);
    }
}

// ---------------------------------------------------------------------------
// Reset and timing

TEST_F(VdpPorts, ResetLeavesGreyRampsAndClearsTheRest) {
    set_reg(1, 0x74);
    set_reg(15, 2);
    command(1, 0x0000);
    vdp_datawrite(0xFFFF);
    command(5, 0x0000);
    vdp_datawrite(0xFFFF);
    vdp_ctrlwrite(0x4000);
    vdp_state.vblank = vdp_state.odd_frame = vdp_state.dma_busy = 1;
    vdp_state.dma_bytes = 99;
    vdp_reset();

    struct { int index; uint16_t colour; } greys[] = {
        {0, 0x0000}, {1, 0x0222}, {5, 0x0AAA}, {7, 0x0EEE},
        {8, 0x0000}, {13, 0x0AAA}, {63, 0x0EEE},
    };
    for (const auto& g : greys) EXPECT_EQ(cram_at(g.index), g.colour) << "entry " << g.index;
    for (int r = 0; r < 25; r++) EXPECT_EQ(vdp_state.regs[r], 0);
    EXPECT_EQ(vram_at(0), 0);
    EXPECT_EQ(vsram_at(0), 0);
    EXPECT_EQ(vdp_state.pending, 0);
    EXPECT_EQ(vdp_state.code, 0);
    EXPECT_EQ(vdp_state.address, 0);
    EXPECT_EQ(vdp_state.first, 0);
    EXPECT_EQ(vdp_state.second, 0);
    EXPECT_EQ(vdp_state.dma_bytes, 0);
    EXPECT_EQ(vdp_status(), 0x0200);
}

TEST_F(VdpPorts, TimingOfBothStandards) {
    struct {
        const char* name;
        int region;
        uint32_t master, clock, fps, total, first, vblank;
    } cases[] = {
        {"NTSC", NTSC, 53693100, 7670442, 60, 262, 19, 243},
        {"Japan", 0, 53693100, 7670442, 60, 262, 19, 243},
        {"PAL", PAL, 53200000, 7600000, 50, 312, 54, 278},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(c.region);
        EXPECT_EQ(vdp_timing.clock_master, c.master);
        EXPECT_EQ(vdp_timing.clock_68k, c.clock);
        EXPECT_EQ(vdp_timing.fps, c.fps);
        EXPECT_EQ(vdp_timing.lines_total, c.total);
        EXPECT_EQ(vdp_timing.lines_visible, 224u);
        EXPECT_EQ(vdp_timing.line_first, c.first);
        EXPECT_EQ(vdp_timing.line_vblank, c.vblank);
        EXPECT_EQ(vdp_timing.cpl, 487);
        // The points of a line, from its start.
        EXPECT_EQ(VDP_VINT_CLOCK, 38);
        EXPECT_EQ(vdp_hint_clock(), 413);
        EXPECT_EQ(vdp_render_clock(), 449);
        EXPECT_EQ(vdp_line_end_clock(), 487);
        EXPECT_EQ(vdp_timing.line, 0u);
        EXPECT_EQ(vdp_timing.line_clock, 0);
        EXPECT_EQ(vdp_timing.hint_passed, 0);
    }
    // Setting register 1's 30-row bit changes nothing in the timing.
    set_reg(1, 0x7C);
    EXPECT_EQ(vdp_timing.lines_visible, 224u);
}

TEST_F(VdpPorts, EndFrameRewindsTheLineAndTogglesTheOddFrame) {
    vdp_timing.line_clock = 262 * 487;
    vdp_timing.hint_passed = 1;
    vdp_timing.line = 262;
    vdp_endframe();
    EXPECT_EQ(vdp_state.odd_frame, 1);
    EXPECT_EQ(vdp_timing.line, 0u);
    EXPECT_EQ(vdp_timing.line_clock, 0);
    EXPECT_EQ(vdp_timing.hint_passed, 0);
    vdp_endframe();
    EXPECT_EQ(vdp_state.odd_frame, 0);
    EXPECT_EQ(vdp_status() & 0x10, 0);
}

// ---------------------------------------------------------------------------
// DMA from 68000 memory

std::vector<uint8_t> pattern_rom(size_t size) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; i++) rom[i] = uint8_t(i * 7 + (i >> 8) * 13 + 1);
    return rom;
}

uint16_t rom_word(const std::vector<uint8_t>& rom, uint32_t offset) {
    uint8_t hi = offset < rom.size() ? rom[offset] : 0;
    uint8_t lo = offset + 1 < rom.size() ? rom[offset + 1] : 0;
    return uint16_t(hi << 8 | lo);
}

TEST_F(VdpPorts, DmaFromRomToEachMemory) {
    struct {
        const char* name;
        int code;
        uint16_t dest;
        int32_t stall;  // bytes for 8 words
    } cases[] = {
        {"vram", 1, 0x1000, 16},
        {"cram", 3, 0x0010, 8},
        {"vsram", 5, 0x0004, 8},
    };
    std::vector<uint8_t> rom = pattern_rom(0x40000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(NTSC);
        stalls.clear();
        fake_set_rom(rom);
        set_reg(1, 0x14);
        set_reg(15, 2);
        set_length(8);
        set_m68k_source(0x12340);
        command(c.code, c.dest, true);

        for (int i = 0; i < 8; i++) {
            uint16_t want = rom_word(rom, 0x12340 + 2 * i);
            uint16_t got = c.code == 1 ? vram_at(c.dest + 2 * i)
                         : c.code == 3 ? cram_at(c.dest / 2 + i)
                                       : vsram_at(c.dest / 2 + i);
            EXPECT_EQ(got, want) << "word " << i;
        }
        ASSERT_EQ(stalls.size(), 1u);
        EXPECT_EQ(stalls[0].bytes, c.stall);
        EXPECT_EQ(stalls[0].dma_busy, 1) << "busy while the 68000 is held";
        EXPECT_EQ(stalls[0].address, uint16_t(c.dest + 16)) << "the data moved first";
        EXPECT_EQ(vdp_state.dma_busy, 0);
        EXPECT_EQ(vdp_state.regs[19], 0);
        EXPECT_EQ(vdp_state.regs[20], 0);
        // The source counter advanced by 8 words; register 23 is untouched.
        uint32_t src = (0x12340 >> 1) + 8;
        EXPECT_EQ(vdp_state.regs[21], src & 0xFF);
        EXPECT_EQ(vdp_state.regs[22], src >> 8 & 0xFF);
        EXPECT_EQ(vdp_state.regs[23], 0x12340 >> 17);
    }
}

TEST_F(VdpPorts, DmaFromWorkRamToVramOddAddress) {
    for (int i = 0; i < 16; i++) cpu68k_ram[0x200 + i] = uint8_t(0xA0 + i);
    set_reg(1, 0x14);
    set_reg(15, 2);
    set_length(2);
    set_m68k_source(0xFF0200);
    EXPECT_EQ(vdp_state.regs[23], 0x7F);
    command(1, 0x0101, true);
    // Words land as a data-port write would: high byte at the odd address.
    EXPECT_EQ(vdp_state.vram[0x0101], 0xA0);
    EXPECT_EQ(vdp_state.vram[0x0100], 0xA1);
    EXPECT_EQ(vdp_state.vram[0x0103], 0xA2);
    EXPECT_EQ(vdp_state.vram[0x0102], 0xA3);
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_EQ(stalls[0].bytes, 4);
}

TEST_F(VdpPorts, DmaSourceWrapsWithinItsWindow) {
    std::vector<uint8_t> rom = pattern_rom(0x60000);
    fake_set_rom(rom);
    set_reg(1, 0x14);
    set_reg(15, 2);

    // ROM: the last word of the window 0x20000-0x3FFFF, then back to its start; the
    // next window (0x40000) is never touched.
    set_length(3);
    set_m68k_source(0x3FFFE);
    command(1, 0x0000, true);
    EXPECT_EQ(vram_at(0), rom_word(rom, 0x3FFFE));
    EXPECT_EQ(vram_at(2), rom_word(rom, 0x20000));
    EXPECT_EQ(vram_at(4), rom_word(rom, 0x20002));
    EXPECT_EQ(vdp_state.regs[21], 0x02);
    EXPECT_EQ(vdp_state.regs[22], 0x00);
    EXPECT_EQ(vdp_state.regs[23], 0x01);

    // Work RAM: 64 KB, so the counter's word 0x8000 reads offset 0 again.
    cpu68k_ram[0xFFFE] = 0x12;
    cpu68k_ram[0xFFFF] = 0x34;
    cpu68k_ram[0x0000] = 0x56;
    cpu68k_ram[0x0001] = 0x78;
    set_length(2);
    set_m68k_source(0xFEFFFE);
    command(1, 0x0100, true);
    EXPECT_EQ(vram_at(0x100), 0x1234);
    EXPECT_EQ(vram_at(0x102), 0x5678);
    EXPECT_EQ(vdp_state.regs[21], 0x01);
    EXPECT_EQ(vdp_state.regs[22], 0x80);
}

TEST_F(VdpPorts, DmaPastTheEndOfTheRomReadsZero) {
    std::vector<uint8_t> rom = pattern_rom(0x1001);   // odd size: half a word at the end
    fake_set_rom(rom);
    set_reg(1, 0x14);
    set_reg(15, 2);
    command(1, 0x0000);
    for (int i = 0; i < 4; i++) vdp_datawrite(0xFFFF);
    set_length(4);
    set_m68k_source(0x0FFE);
    command(1, 0x0000, true);
    EXPECT_EQ(vram_at(0), rom_word(rom, 0x0FFE));
    EXPECT_EQ(vram_at(2), uint16_t(rom[0x1000] << 8));
    EXPECT_EQ(vram_at(4), 0);
    EXPECT_EQ(vram_at(6), 0);

    // A window far beyond the image, and no image at all.
    set_length(1);
    set_m68k_source(0x7E0000);
    command(1, 0x0010, true);
    EXPECT_EQ(vram_at(0x10), 0);
    fake_set_rom({});
    set_length(1);
    set_m68k_source(0);
    command(1, 0x0000, true);
    EXPECT_EQ(vram_at(0), 0);
}

// The length counter is decremented before it is tested: a length of 0 is 0x10000
// words, which with an increment of 2 covers all of VRAM, the source wrapping within
// its 128 KB window on the way.
TEST_F(VdpPorts, DmaOfLengthZeroMoves0x10000Words) {
    struct {
        const char* name;
        int code;
        int32_t stall;
    } cases[] = {
        {"vram", 1, 0x20000},
        {"cram", 3, 0x10000},
    };
    std::vector<uint8_t> rom = pattern_rom(0x40000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(NTSC);
        stalls.clear();
        fake_set_rom(rom);
        set_reg(1, 0x14);
        set_reg(15, 2);
        set_length(0);
        set_m68k_source(0x20100);
        command(c.code, 0x0000, true);

        if (c.code == 1) {
            // Word k lands at 2k modulo 64 KB, so the second half of the transfer is
            // what stays; the source runs from 0x20100 to the window's end (0x3FFFF)
            // and wraps to 0x20000.
            for (uint32_t i : {0u, 1u, 0x7F7Fu, 0x7F80u, 0x7FFFu}) {
                uint32_t src = 0x20000 + ((0x100 + 2 * (i + 0x8000)) & 0x1FFFF);
                EXPECT_EQ(vram_at(2 * i), rom_word(rom, src)) << "word " << i;
            }
        } else {
            // CRAM's 64 words are written over and over: the last pass leaves source
            // words 0xFFC0-0xFFFF of the transfer.
            for (int i = 0; i < 64; i++) {
                uint32_t src = 0x20000 + ((0x100 + 2 * (0xFFC0 + i)) & 0x1FFFF);
                EXPECT_EQ(cram_at(i), rom_word(rom, src)) << "entry " << i;
            }
        }
        EXPECT_EQ(vdp_state.address, 0x0000) << "0x10000 steps of 2 wrap twice";
        EXPECT_EQ(vdp_state.regs[21], 0x80) << "the source counter came round again";
        EXPECT_EQ(vdp_state.regs[22], 0x00);
        EXPECT_EQ(vdp_state.regs[23], 0x01);
        ASSERT_EQ(stalls.size(), 1u);
        EXPECT_EQ(stalls[0].bytes, c.stall);
    }
}

TEST_F(VdpPorts, DmaWithAReadCodeMovesNothing) {
    fake_set_rom(pattern_rom(0x1000));
    set_reg(1, 0x14);
    set_reg(15, 2);
    set_length(4);
    set_m68k_source(0x100);
    fake_logs.clear();
    command(0, 0x0200, true);
    EXPECT_EQ(vram_at(0x200), 0);
    EXPECT_TRUE(stalls.empty());
    EXPECT_EQ(vdp_state.dma_busy, 0);
    EXPECT_EQ(vdp_state.regs[19], 4) << "the length is left for a later DMA";
    EXPECT_EQ(fake_log_count("00001234 [VDP] start of type 0 to address 200"), 1);
}

// ---------------------------------------------------------------------------
// Fill

TEST_F(VdpPorts, VramFill) {
    set_reg(1, 0x14);
    set_reg(15, 1);
    set_length(5);
    set_reg(23, 0x80);
    command(1, 0x0400, true);
    EXPECT_EQ(vdp_state.dma_busy, 1) << "armed";
    EXPECT_EQ(vram_at(0x400), 0);
    vdp_datawrite(0xAB12);
    // The data write itself, then the fill byte at address ^ 1 for 5 steps from 0x401.
    EXPECT_EQ(vdp_state.vram[0x400], 0xAB);
    EXPECT_EQ(vdp_state.vram[0x401], 0x12);
    const uint8_t want[] = {0xAB, 0x12, 0xAB, 0xAB, 0xAB, 0xAB, 0x00, 0x00, 0x00};
    for (int i = 0; i < 9; i++) EXPECT_EQ(vdp_state.vram[0x400 + i], want[i]) << "byte " << i;
    EXPECT_EQ(vdp_state.address, 0x0406);
    EXPECT_EQ(vdp_state.dma_bytes, 6);
    EXPECT_EQ(vdp_state.regs[19], 0);
    EXPECT_EQ(vdp_state.regs[20], 0);
    EXPECT_EQ(vdp_state.dma_busy, 1) << "busy until the frame walk drains the count";
    EXPECT_TRUE(stalls.empty()) << "a fill does not stall the 68000";

    // The fill ran once: another VRAM write while the count drains is a plain write.
    vdp_datawrite(0x7700);
    EXPECT_EQ(vdp_state.dma_bytes, 6);
    EXPECT_EQ(vdp_state.vram[0x406], 0x77);
    EXPECT_EQ(vdp_state.vram[0x407], 0x00);
    EXPECT_EQ(vdp_state.vram[0x408], 0x00);
    EXPECT_EQ(vdp_state.address, 0x0407);
}

TEST_F(VdpPorts, VramFillWithIncrementTwo) {
    set_reg(1, 0x14);
    set_reg(15, 2);
    set_length(3);
    set_reg(23, 0x80);
    command(1, 0x0800, true);
    vdp_datawrite(0x5500);
    // Fill bytes go to the odd byte of each word: 0x803, 0x805, 0x807.
    EXPECT_EQ(vram_at(0x800), 0x5500);
    EXPECT_EQ(vram_at(0x802), 0x0055);
    EXPECT_EQ(vram_at(0x804), 0x0055);
    EXPECT_EQ(vram_at(0x806), 0x0055);
    EXPECT_EQ(vram_at(0x808), 0x0000);
    EXPECT_EQ(vdp_state.dma_bytes, 4);
}

TEST_F(VdpPorts, FillWithAStrangeIncrement) {
    set_reg(1, 0x14);
    set_reg(15, 3);
    set_length(2);
    set_reg(23, 0x80);
    command(1, 0x0000, true);
    fake_logs.clear();
    vdp_datawrite(0x1100);
    EXPECT_EQ(vdp_state.dma_bytes, 3);
    EXPECT_EQ(vdp_state.address, 9);
    EXPECT_EQ(vdp_state.vram[2], 0x11) << "address 3, at its partner byte";
    EXPECT_EQ(vdp_state.vram[7], 0x11) << "address 6, at its partner byte";
    EXPECT_EQ(fake_log_count("VDP fill used with strange increment 3"), 1);
}

// The length counter counts down before it is tested: a length of 0 is 0x10000 bytes,
// the whole of VRAM, which is how programs clear it in one go.
TEST_F(VdpPorts, FillOfLengthZeroCoversAllOfVram) {
    for (int i = 0; i < 0x10000; i++) vdp_state.vram[i] = uint8_t(i | 1);
    set_reg(1, 0x14);
    set_reg(15, 1);
    set_length(0);
    set_reg(23, 0x80);
    command(1, 0x0000, true);
    vdp_datawrite(0x0000);
    int left = 0;
    for (int i = 0; i < 0x10000; i++) left += vdp_state.vram[i] != 0;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(vdp_state.dma_bytes, 0x10001);
    EXPECT_EQ(vdp_state.dma_busy, 1);
    EXPECT_EQ(vdp_state.address, 0x0001);
}

// Busy stays set while the count drains, but only the data write right after the
// command fills.
TEST_F(VdpPorts, OnlyTheFirstDataWriteAfterTheCommandFills) {
    set_reg(1, 0x14);
    set_reg(15, 2);
    set_length(0);
    set_reg(23, 0x80);
    command(1, 0x0000, true);
    vdp_datawrite(0x0000);
    ASSERT_EQ(vdp_state.dma_busy, 1);
    command(1, 0x2000);
    vdp_datawrite(0x5A5A);
    EXPECT_EQ(vram_at(0x2000), 0x5A5A);
    EXPECT_EQ(vram_at(0x2002), 0x0000) << "no second fill";
    EXPECT_EQ(vdp_state.dma_bytes, 0x10001);
}

TEST_F(VdpPorts, FillArmedForCramOrVsramFillsThatMemory) {
    struct { const char* name; int code; } cases[] = {{"cram", 3}, {"vsram", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_vdp_reset(NTSC);
        set_reg(1, 0x14);
        set_reg(15, 2);
        set_length(3);
        set_reg(23, 0x80);
        command(c.code, 0x0004, true);
        EXPECT_EQ(vdp_state.dma_busy, 1);
        vdp_datawrite(0x0ACE);
        for (int i = 2; i <= 5; i++) {
            uint16_t got = c.code == 3 ? cram_at(i) : vsram_at(i);
            EXPECT_EQ(got, 0x0ACE) << "word " << i;
        }
        uint16_t next = c.code == 3 ? cram_at(6) : vsram_at(6);
        EXPECT_NE(next, 0x0ACE);
        EXPECT_EQ(vdp_state.dma_bytes, 4) << "the count is set, so busy drains";
        EXPECT_EQ(vdp_state.regs[19], 0);
    }
}

// ---------------------------------------------------------------------------
// VRAM copy

TEST_F(VdpPorts, VramCopy) {
    for (int i = 0; i < 8; i++) vdp_state.vram[0x1000 + i] = uint8_t(0x10 + i);
    set_reg(1, 0x14);
    set_reg(15, 1);
    set_length(6);
    set_reg(21, 0x00);
    set_reg(22, 0x10);
    set_reg(23, 0xC0);
    command(0, 0x2001, true);      // copies use a read code with the DMA bit
    for (int i = 0; i < 6; i++) EXPECT_EQ(vdp_state.vram[0x2001 + i], 0x10 + i) << i;
    EXPECT_EQ(vdp_state.vram[0x2007], 0);
    EXPECT_EQ(vdp_state.vram[0x2000], 0);
    EXPECT_EQ(vdp_state.regs[21], 0x06);
    EXPECT_EQ(vdp_state.regs[22], 0x10);
    EXPECT_EQ(vdp_state.regs[19], 0);
    EXPECT_EQ(vdp_state.dma_bytes, 12);
    EXPECT_EQ(vdp_state.dma_busy, 1);
    EXPECT_TRUE(stalls.empty());
}

TEST_F(VdpPorts, VramCopyOfLengthZeroCopiesAllOfVram) {
    for (int i = 0; i < 0x10000; i++) vdp_state.vram[i] = uint8_t(i ^ i >> 8);
    std::vector<uint8_t> before(vdp_state.vram, vdp_state.vram + 0x10000);
    set_reg(1, 0x14);
    set_reg(15, 1);
    set_length(0);
    set_reg(21, 0x00);
    set_reg(22, 0x80);
    set_reg(23, 0xC0);
    fake_logs.clear();
    command(0, 0x0000, true);
    EXPECT_EQ(vdp_state.dma_bytes, 0x20000);
    EXPECT_EQ(fake_log_count("00001234 [VDP] Warning - length of 0 used in vram copy"), 1);
    // Destination 0 upwards takes source 0x8000 upwards; past 0x7FFF the source reads
    // bytes already overwritten, and the source counter wraps back to 0x8000.
    for (int i : {0, 1, 0x1234, 0x7FFF}) EXPECT_EQ(vdp_state.vram[i], before[0x8000 + i]) << i;
    for (int i : {0x8000, 0x9ABC, 0xFFFF}) EXPECT_EQ(vdp_state.vram[i], before[i]) << i;
    EXPECT_EQ(vdp_state.regs[21], 0x00);
    EXPECT_EQ(vdp_state.regs[22], 0x80);
    EXPECT_EQ(vdp_state.address, 0x0000);
}

}  // namespace
