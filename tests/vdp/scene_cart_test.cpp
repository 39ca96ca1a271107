// The VDP scene cartridge, run in-process through the frame loop: the screen it builds
// with long port writes, DMA from ROM and work RAM, a fill and a copy, drawn by both
// renderers, and the status words it read on the way.
#include <gtest/gtest.h>

#include <vector>

#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "tests/support/cart_boot.h"
#include "vdp/vdp.h"

namespace {

constexpr int STRIDE = 512;
constexpr int BACKGROUND = -1;

uint32_t ram32(int offset) {
    return uint32_t(cpu68k_ram[offset]) << 24 | uint32_t(cpu68k_ram[offset + 1]) << 16 |
           uint32_t(cpu68k_ram[offset + 2]) << 8 | cpu68k_ram[offset + 3];
}

uint16_t ram16(int offset) {
    return uint16_t(cpu68k_ram[offset] << 8 | cpu68k_ram[offset + 1]);
}

class VdpSceneCartridge : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> image;
        ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/vdpscene.bin", &image));
        cart_boot(image);
        emu_set_running(1);
        system_set_run_mode(RUN_MODE_EMULATING);
        for (int frame = 0; frame < 10 && !cpu68k_halted; frame++) event_run_frame();
        ASSERT_FALSE(cpu68k_halted);
        ASSERT_EQ(ram32(0x00), 0x444F4E45u) << "the cartridge finished its screen";
    }
    void TearDown() override {
        system_set_run_mode(RUN_MODE_MENUS);
        emu_set_running(0);
        cart_eject();
    }
};

TEST_F(VdpSceneCartridge, StatusAfterEachKindOfDma) {
    // A DMA from 68000 memory holds the 68000 until it is over: the busy bit is clear
    // when it reads the status, and the FIFO has drained.
    uint16_t after_dma = ram16(0x04);
    EXPECT_EQ(after_dma & VDP_STATUS_DMA, 0);
    EXPECT_NE(after_dma & VDP_STATUS_FIFO_EMPTY, 0);
    // A long read of the control port is two status reads.
    uint32_t both = ram32(0x08);
    for (uint16_t half : {uint16_t(both >> 16), uint16_t(both)}) {
        SCOPED_TRACE(testing::Message() << "half " << std::hex << half);
        EXPECT_EQ(half & VDP_STATUS_DMA, 0);
        EXPECT_NE(half & VDP_STATUS_FIFO_EMPTY, 0);
    }

    // A fill and a copy run beside the 68000: busy from their start until they drain.
    struct {
        const char* name;
        int started, done, polls;
    } kinds[] = {{"fill", 0x0C, 0x0E, 0x10}, {"copy", 0x14, 0x16, 0x18}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_NE(ram16(k.started) & VDP_STATUS_DMA, 0);
        EXPECT_EQ(ram16(k.done) & VDP_STATUS_DMA, 0);
        EXPECT_GE(ram32(k.polls), 2u) << "polls that saw the busy bit";
    }
    EXPECT_GE(ram32(0x1C), 5u) << "V interrupts since the screen was built";
}

// Cells of the screen: `cells` cells from (col, row), each showing the glyph (colour
// 15 with its right column and bottom row clear) or, for sprites, a solid cell, in
// the given colour index, or the background.
struct cell_case {
    const char* name;
    int col, row, cells;
    bool solid;
    int line_want;   // colour index with the line renderer
    int cell_want;   // with the cell renderer, which draws no window
};

const cell_case CELLS[] = {
    {"plane A palette 0", 2, 2, 8, false, 15, 15},
    {"plane A palette 1", 2, 4, 8, false, 31, 31},
    {"plane A palette 2", 2, 6, 8, false, 47, 47},
    {"plane A palette 3", 2, 8, 8, false, 63, 63},
    {"plane B high over plane A", 2, 10, 8, false, 47, 47},
    {"plane A beside plane B", 10, 10, 4, false, 15, 15},
    {"plane B high palette 3", 2, 12, 8, false, 63, 63},
    {"copied pattern", 2, 14, 8, false, 31, 31},
    {"window low palette 1", 2, 24, 8, false, 31, BACKGROUND},
    {"window high palette 2", 2, 26, 8, false, 47, BACKGROUND},
    {"plane A under the window", 20, 24, 8, false, BACKGROUND, 63},
    {"plane A under the window, next row", 20, 25, 8, false, BACKGROUND, 63},
};

// The sprites are made of the filled patterns: solid colour 15.
struct sprite_case {
    const char* name;
    int x0, x1, line;   // visible pixels x0..x1 on lines line..line+7
    int want;
};

const sprite_case SPRITES[] = {
    {"partly past the right edge", 312, 319, 100, 47},
    {"partly past the left edge", 0, 3, 120, 63},
};

int shown(uint8_t index) {
    return (index & 15) == 0 ? BACKGROUND : index;
}

void check_screen(const uint8_t* origin, bool line_renderer) {
    auto at = [&](int x, int y) { return shown(origin[y * STRIDE + x]); };
    for (const cell_case& c : CELLS) {
        SCOPED_TRACE(c.name);
        int want = line_renderer ? c.line_want : c.cell_want;
        for (int i = 0; i < c.cells; i++)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    bool lit = c.solid || (x < 7 && y < 7);
                    int px = 8 * (c.col + i) + x, py = 8 * c.row + y;
                    ASSERT_EQ(at(px, py), lit ? want : BACKGROUND) << px << "," << py;
                }
    }
    for (const sprite_case& s : SPRITES) {
        SCOPED_TRACE(s.name);
        for (int y = s.line - 1; y <= s.line + 8; y++) {
            bool on = y >= s.line && y < s.line + 8;
            for (int x = s.x0; x <= s.x1; x++) ASSERT_EQ(at(x, y), on ? s.want : BACKGROUND) << x << "," << y;
        }
    }
}

TEST_F(VdpSceneCartridge, LineRendererDrawsEveryRowPlaneAndSprite) {
    std::vector<uint8_t> frame(STRIDE * 256, 0xEE);
    for (int n = 0; n < 224; n++) vdp_render_line(frame.data(), STRIDE, n);
    check_screen(frame.data() + 8 * STRIDE + 16, true);
}

TEST_F(VdpSceneCartridge, CellRendererDrawsEveryRowPlaneAndSprite) {
    std::vector<uint8_t> frame(STRIDE * 256, 0xEE);
    vdp_renderframe(frame.data() + 8 * STRIDE + 8, STRIDE);
    check_screen(frame.data() + 8 * STRIDE + 8, false);
}

}  // namespace
