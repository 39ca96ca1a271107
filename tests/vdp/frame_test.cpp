// The VDP inside the real frame walk: how long DMA keeps the busy flag and stalls the
// 68000, and what the status port shows over a frame.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "frame_fakes.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"
#include "z80/cpuz80.h"

namespace {

constexpr int NTSC = 2;

void set_reg(int reg, int value) {
    vdp_ctrlwrite(uint16_t(0x8000 | reg << 8 | (value & 0xFF)));
}

void command(int code, uint16_t addr, bool dma) {
    vdp_ctrlwrite(uint16_t((code & 3) << 14 | (addr & 0x3FFF)));
    vdp_ctrlwrite(uint16_t((code >> 2 & 3) << 4 | addr >> 14 | (dma ? 0x80 : 0)));
}

class VdpFrame : public ::testing::Test {
protected:
    void SetUp() override { reset(NTSC); }

    void reset(int region) {
        fake_vdp_reset(region);
        std::memset(&event_state, 0, sizeof event_state);
        frame_fakes_install();
        renders.clear();
        read_status_at_render = false;
    }

    // The first line at or after `from` whose render point saw the busy flag clear.
    int first_idle_line(int from) {
        for (const render_record& r : renders)
            if (r.line >= from && !r.dma_busy) return r.line;
        return -1;
    }
};

enum { FILL, FILL_CRAM, COPY };

struct busy_case {
    const char* name;
    int line;         // where the DMA starts, before that line's H-interrupt point
    bool h40;
    bool display;
    int kind;         // FILL (VRAM), FILL_CRAM or COPY of `length` bytes
    int length;
    int idle_line;    // first line whose render point sees busy clear
};

// A fill of L leaves L + 1 bytes, a copy 2L; each H-interrupt point drains 18 (H40) or
// 16 (H32) bytes in active display, 205 or 167 in blanking or with the display off.
const busy_case BUSY_CASES[] = {
    {"fill, active, H40", 100, true, true, FILL, 100, 105},     // 101: 83 65 47 29 11 -7
    {"fill, active, H32", 100, false, true, FILL, 100, 106},    // 101: 85 69 53 37 21 5 -11
    {"copy, active, H40", 100, true, true, COPY, 50, 105},      // 100: 82 64 46 28 10 -8
    {"fill, vblank, H40", 250, true, true, FILL, 300, 251},     // 301: 96 -109
    {"fill, display off, H32", 100, false, false, FILL, 200, 101},  // 201: 34 -133
    {"copy, exact drain", 100, true, true, COPY, 9, 100},       // 18: 0
    {"fill armed for CRAM drains too", 100, true, true, FILL_CRAM, 100, 105},
};

TEST_F(VdpFrame, BusyFlagLastsUntilTheFrameWalkDrainsTheBytes) {
    for (const busy_case& c : BUSY_CASES) {
        SCOPED_TRACE(c.name);
        reset(NTSC);
        set_reg(1, c.display ? 0x54 : 0x14);
        set_reg(12, c.h40 ? 0x81 : 0x00);
        set_reg(15, 1);
        set_reg(19, c.length & 0xFF);
        set_reg(20, c.length >> 8);
        place_at_line_start(c.line);
        vdp_state.vblank = c.line >= int(vdp_timing.line_vblank);
        if (c.kind == COPY) {
            set_reg(23, 0xC0);
            command(0, 0x8000, true);
        } else {
            set_reg(23, 0x80);
            command(c.kind == FILL ? 1 : 3, 0x8000, true);
            vdp_datawrite(0x1200);
        }
        ASSERT_EQ(vdp_state.dma_busy, 1);
        event_run_frame();
        EXPECT_EQ(first_idle_line(c.line), c.idle_line);
        for (const render_record& r : renders) {
            if (r.line < c.line || r.line >= c.idle_line) continue;
            EXPECT_EQ(r.dma_busy, 1) << r.line;
        }
        EXPECT_EQ(vdp_state.dma_bytes, 0);
    }
}

struct stall_case {
    const char* name;
    int line;
    bool h40;
    int code;         // 1 VRAM, 3 CRAM
    int words;
    int32_t clocks;   // how long the 68000 is held
};

const stall_case STALL_CASES[] = {
    {"18 VRAM bytes, H40: one line", 100, true, 1, 9, 487},
    {"16 VRAM bytes, H32: one line", 100, false, 1, 8, 487},
    {"9 CRAM bytes, H40: half a line", 100, true, 3, 9, 243},    // truncate(9 / 18 x 487)
    {"410 VRAM bytes in vblank, H40: two lines", 250, true, 1, 205, 974},
};

TEST_F(VdpFrame, DmaFromRomHoldsThe68000ForItsBytes) {
    std::vector<uint8_t> rom(0x1000);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = uint8_t(i + 3);
    for (const stall_case& c : STALL_CASES) {
        SCOPED_TRACE(c.name);
        reset(NTSC);
        fake_set_rom(rom);
        set_reg(1, 0x54);
        set_reg(12, c.h40 ? 0x81 : 0x00);
        set_reg(15, 2);
        set_reg(19, c.words & 0xFF);
        set_reg(20, c.words >> 8);
        set_reg(21, 0x00);
        set_reg(22, 0x01);    // ROM 0x200
        set_reg(23, 0x00);
        place_at_line_start(c.line);
        vdp_state.vblank = c.line >= int(vdp_timing.line_vblank);
        int32_t start = cpu68k_clocks;
        command(c.code, 0x0000, true);
        EXPECT_EQ(cpu68k_clocks - start, c.clocks);
        EXPECT_EQ(vdp_state.dma_busy, 0);
        EXPECT_EQ(cpu68k_hold_irq, 0);
        // Render points passed during the stall saw the 68000 held and the DMA busy.
        for (const render_record& r : renders) {
            EXPECT_EQ(r.hold_irq, 1) << r.line;
            EXPECT_EQ(r.dma_busy, 1) << r.line;
        }
        EXPECT_EQ(renders.size(), size_t(c.clocks / 487));
        uint16_t first = c.code == 1
            ? uint16_t(vdp_state.vram[0] << 8 | vdp_state.vram[1])
            : uint16_t(vdp_state.cram[0] << 8 | vdp_state.cram[1]);
        EXPECT_EQ(first, uint16_t(rom[0x200] << 8 | rom[0x201]));
    }
}

TEST_F(VdpFrame, StatusOverAFrame) {
    set_reg(1, 0x64);
    set_reg(12, 0x81);
    read_status_at_render = true;
    event_run_frame();      // the first frame after reset starts outside vblank
    EXPECT_EQ(vdp_status() & 0x10, 0x10) << "odd frame after one frame end";
    renders.clear();
    event_run_frame();
    ASSERT_EQ(renders.size(), 262u);
    int first = int(vdp_timing.line_first);
    int vbl = int(vdp_timing.line_vblank);
    for (const render_record& r : renders) {
        SCOPED_TRACE(r.line);
        bool vblank = r.line >= vbl || r.line < first - 1;
        bool hblank = r.line >= first && r.line < vbl;
        EXPECT_EQ((r.status & 0x08) != 0, vblank);
        EXPECT_EQ((r.status & 0x04) != 0, hblank);
        // V-interrupt pending is set at the vblank line and cleared by the first read.
        EXPECT_EQ((r.status & 0x80) != 0, r.line == vbl);
        EXPECT_EQ(r.status & 0x10, 0x10);
        EXPECT_EQ(r.status & 0x0200, 0x0200);
    }
    EXPECT_EQ(vdp_status() & 0x10, 0) << "toggled back at the second frame end";
}

// A DMA that the Z80 starts through its bank window moves its data, but the frame walk
// passes no time for it: it runs inside the Z80's catch-up.
TEST_F(VdpFrame, DmaStartedByTheZ80MovesDataWithoutAStall) {
    for (int i = 0; i < 4; i++) cpu68k_ram[0x300 + i] = uint8_t(0x50 + i);
    set_reg(1, 0x14);
    set_reg(15, 2);
    set_reg(19, 2);
    set_reg(20, 0);
    set_reg(21, 0x80);   // source 0xFF0300: word address 0x7F8180
    set_reg(22, 0x81);
    set_reg(23, 0x7F);
    place_at_line_start(100);
    int32_t before = cpu68k_clocks;
    cpuz80_in_run = 1;
    command(1, 0x0200, true);
    cpuz80_in_run = 0;
    EXPECT_EQ(vdp_state.vram[0x0200], 0x50);
    EXPECT_EQ(vdp_state.vram[0x0201], 0x51);
    EXPECT_EQ(vdp_state.vram[0x0202], 0x52);
    EXPECT_EQ(vdp_state.vram[0x0203], 0x53);
    EXPECT_EQ(cpu68k_clocks, before);
    EXPECT_EQ(vdp_timing.line, 100u);
}

}  // namespace
