// Lines handed over to be drawn later must come out exactly as if each had been drawn
// at once: a write through the ports between lines shows from the next line on and
// never on a line handed over before it, whatever kind of write it is.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu68k/cpu68k.h"
#include "scene.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"

namespace {

constexpr int LINES = 224;
constexpr size_t FRAME_BYTES = sizeof frame;

void set_reg(int reg, int value) {
    vdp_ctrlwrite(uint16_t(0x8000 | reg << 8 | (value & 0xFF)));
}

// The two control words of a command: code bits 1-0 and address bits 13-0 in the
// first, code bits 5-2 and address bits 15-14 in the second.
void command(int code, uint16_t addr, bool dma = false) {
    vdp_ctrlwrite(uint16_t((code & 3) << 14 | (addr & 0x3FFF)));
    vdp_ctrlwrite(uint16_t((code >> 2 & 3) << 4 | addr >> 14 | (dma ? 0x80 : 0)));
}

void vram_write(uint16_t addr, uint16_t word) {
    command(1, addr);
    vdp_datawrite(word);
}

void vsram_write(int word, uint16_t value) {
    command(5, uint16_t(2 * word));
    vdp_datawrite(value);
}

void dma_length(int words) {
    set_reg(19, words & 0xFF);
    set_reg(20, words >> 8 & 0xFF);
}

// A busy scene in the standard layout: both planes patterned with a mix of
// priorities, flips and palettes, patterns with transparent pixels, line scrolling,
// two vertical scroll values, a window strip at the top and sprites over the lines.
void busy_scene(bool h40) {
    scene_standard(h40);
    vdp_state.regs[1] = 0x54;    // display and DMA on
    std::mt19937 rng(11);
    for (uint32_t a = 32; a < 256 * 32; a++) {
        uint8_t b = uint8_t(rng());
        if ((b & 0xF0) < 0x50) b &= 0x0F;
        if ((b & 0x0F) < 0x05) b &= 0xF0;
        vdp_state.vram[a] = b;
    }
    for (int r = 0; r < 32; r++)
        for (int col = 0; col < 64; col++) {
            put_name(PLANE_A, 64, col, r, uint16_t(rng() & 0xF8FF));
            put_name(PLANE_B, 64, col, r, uint16_t(rng() & 0xF8FF));
            put_name(WINDOW, h40 ? 64 : 32, col & (h40 ? 63 : 31), r, uint16_t(rng() & 0xF8FF));
        }
    vdp_state.regs[16] = 0x01;   // 64 x 32 cells
    vdp_state.regs[11] = 0x03;   // line scroll
    vdp_state.regs[18] = 0x02;   // window over the first two cell rows
    for (int line = 0; line < LINES; line++) {
        set_hscroll(line, 0, uint16_t(line / 3));
        set_hscroll(line, 1, uint16_t(-line / 5));
    }
    set_vscroll(0, 3);
    set_vscroll(1, 0x1F5);
    for (int i = 0; i < 40; i++)
        put_sprite(SPRITES, i, uint16_t(128 + (i * 29) % 240 - 16), i % 4 + 1, (i / 4) % 4 + 1,
                   i < 39 ? i + 1 : 0, uint16_t((rng() & 0xF800) | (1 + rng() % 250)),
                   uint16_t(120 + (i * 53) % 330));
}

// How the lines of a frame are drawn: each at once from scratch, with nothing kept from
// earlier lines; each at once; or handed over and drawn together.
enum drawing { FROM_SCRATCH, AT_ONCE, DEFERRED };

void draw_line(drawing how, int n) {
    if (how == DEFERRED) {
        vdp_defer_line(frame, FRAME_STRIDE, n);
        return;
    }
    if (how == FROM_SCRATCH) vdp_drop_line_caches();
    vdp_render_line(frame, FRAME_STRIDE, n);
}

// Draws the frame with `write` made just before line `at`.
void draw_frame(drawing how, int at, const std::function<void()>& write) {
    for (int n = 0; n < LINES; n++) {
        if (n == at) write();
        draw_line(how, n);
    }
    vdp_flush_lines();
}

struct write_case {
    const char* name;
    std::function<void()> write;
};

// Each write changes something that lines before line 100 show, so a line drawn late
// with it would differ.
const write_case WRITE_CASES[] = {
    {"plane A name entry", [] { vram_write(uint16_t(PLANE_A + 2 * (3 * 64 + 10)), 0x6005); }},
    {"plane B name entry", [] { vram_write(uint16_t(PLANE_B + 2 * (5 * 64 + 30)), 0x2007); }},
    {"window name entry", [] { vram_write(uint16_t(WINDOW + 2 * 9), 0x4006); }},
    {"pattern row", [] {
         for (int p = 1; p < 256; p++) vram_write(uint16_t(32 * p + 4), 0x1234);
     }},
    {"horizontal scroll entry of an earlier line", [] { vram_write(uint16_t(HSCROLL + 4 * 50), 0x0123); }},
    {"sprite table entry", [] { vram_write(uint16_t(SPRITES + 8 * 2 + 6), 0x0100); }},
    {"display off", [] { set_reg(1, 0x14); }},
    {"first column blank", [] { set_reg(0, 0x24); }},
    {"plane A table", [] { set_reg(2, (PLANE_B >> 10) & 0x38); }},
    {"window table", [] { set_reg(3, 0x3A); }},
    {"plane B table", [] { set_reg(4, 0x06); }},
    {"sprite table", [] { set_reg(5, 0x7A); }},
    {"scroll mode", [] { set_reg(11, 0x00); }},
    {"width", [] { set_reg(12, vdp_state.regs[12] ^ 0x81); }},
    {"double interlace", [] { set_reg(12, 0x87); }},
    {"scroll table", [] { set_reg(13, 0x30); }},
    {"plane size", [] { set_reg(16, 0x00); }},
    {"window columns", [] { set_reg(17, 0x85); }},
    {"window rows", [] { set_reg(18, 0x86); }},
    {"DMA from work RAM to VRAM", [] {
         dma_length(0x100);
         set_reg(21, 0);
         set_reg(22, 0);
         set_reg(23, 0x40);
         set_reg(1, 0x54);
         command(1, PLANE_B, true);
     }},
    {"VRAM fill", [] {
         set_reg(1, 0x54);
         dma_length(0x200);
         set_reg(23, 0x80);
         set_reg(15, 1);
         command(1, PLANE_A, true);
         vdp_datawrite(0x3300);
     }},
    {"VRAM copy", [] {
         set_reg(1, 0x54);
         dma_length(0x400);
         set_reg(21, uint8_t(PLANE_B));
         set_reg(22, uint8_t(PLANE_B >> 8));
         set_reg(23, 0xC0);
         set_reg(15, 1);
         command(0, PLANE_A, true);
     }},
};

TEST(DeferredLines, AWriteBetweenLinesShowsFromTheNextLineOnly) {
    std::vector<uint8_t> scratch(FRAME_BYTES), early(FRAME_BYTES);
    for (bool h40 : {true, false}) {
        for (const write_case& c : WRITE_CASES) {
            SCOPED_TRACE(std::string(c.name) + (h40 ? ", H40" : ", H32"));
            for (int at : {100, 101, 107}) {
                busy_scene(h40);
                for (int i = 0; i < 0x100; i++) cpu68k_ram[2 * i] = uint8_t(i * 7 + 1);
                vdp_state_t start = vdp_state;

                // The write made before the first line: the lines before `at` differ,
                // so drawing them late would show.
                draw_frame(FROM_SCRATCH, 0, c.write);
                std::memcpy(early.data(), frame, FRAME_BYTES);

                vdp_state = start;
                std::memset(frame, UNTOUCHED, FRAME_BYTES);
                draw_frame(FROM_SCRATCH, at, c.write);
                std::memcpy(scratch.data(), frame, FRAME_BYTES);
                vdp_state_t end = vdp_state;
                ASSERT_NE(std::memcmp(early.data(), scratch.data(), size_t(FRAME_STRIDE) * (at + 8)), 0)
                    << "the write changes nothing on the lines before it";

                // Drawn twice each way, so the second frame starts with what the first
                // left kept.
                for (drawing how : {AT_ONCE, DEFERRED}) {
                    for (int pass = 0; pass < 2; pass++) {
                        SCOPED_TRACE(testing::Message() << (how == AT_ONCE ? "at once" : "deferred")
                                                        << ", frame " << pass + 1 << ", write before line " << at);
                        vdp_state = start;
                        std::memset(frame, UNTOUCHED, FRAME_BYTES);
                        draw_frame(how, at, c.write);
                        EXPECT_EQ(vdp_lines_waiting, 0);
                        EXPECT_EQ(std::memcmp(frame, scratch.data(), FRAME_BYTES), 0);
                        EXPECT_EQ(std::memcmp(&end, &vdp_state, sizeof end), 0);
                    }
                }
            }
        }
    }
}

// Writes that the line renderer does not read leave the lines waiting, and the picture
// is still the one drawn line by line. VSRAM is kept with every line.
TEST(DeferredLines, WritesTheRendererDoesNotReadKeepTheLinesWaiting) {
    const write_case cases[] = {
        {"CRAM", [] { command(3, 0x10); vdp_datawrite(0x0EEE); }},
        {"background colour", [] { set_reg(7, 0x21); }},
        {"H interrupt counter", [] { set_reg(10, 0x05); }},
        {"auto increment", [] { set_reg(15, 4); }},
        {"register rewritten with its value", [] { set_reg(12, vdp_state.regs[12]); }},
        {"plane A vertical scroll", [] { vsram_write(0, 0x0071); }},
        {"plane B vertical scroll", [] { vsram_write(1, 0x0123); }},
        {"DMA to VSRAM", [] {
             dma_length(2);
             set_reg(21, 0);
             set_reg(22, 0);
             set_reg(23, 0x40);
             set_reg(1, 0x54);
             command(5, 0, true);
         }},
    };
    std::vector<uint8_t> at_once(FRAME_BYTES);
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        busy_scene(true);
        for (int i = 0; i < 4; i++) cpu68k_ram[i] = uint8_t(0x11 * (i + 1));
        vdp_state_t start = vdp_state;
        draw_frame(FROM_SCRATCH, 60, c.write);
        std::memcpy(at_once.data(), frame, FRAME_BYTES);

        vdp_state = start;
        std::memset(frame, UNTOUCHED, FRAME_BYTES);
        for (int n = 0; n < LINES; n++) {
            if (n == 60) c.write();
            vdp_defer_line(frame, FRAME_STRIDE, n);
            ASSERT_EQ(vdp_lines_waiting, n + 1);
        }
        vdp_flush_lines();
        EXPECT_EQ(std::memcmp(frame, at_once.data(), FRAME_BYTES), 0);
    }
}

// A line that does not follow the waiting ones, or goes to another buffer, has them
// drawn first; so does a reset, from the state before it.
TEST(DeferredLines, ABreakInTheLinesDrawsTheWaitingOnes) {
    static uint8_t other[FRAME_STRIDE * FRAME_ROWS];
    busy_scene(true);
    std::memset(other, UNTOUCHED, sizeof other);
    std::vector<uint8_t> at_once(FRAME_BYTES);
    for (int n = 0; n < 20; n++) vdp_render_line(frame, FRAME_STRIDE, n);
    std::memcpy(at_once.data(), frame, FRAME_BYTES);
    std::memset(frame, UNTOUCHED, FRAME_BYTES);

    for (int n = 0; n < 10; n++) vdp_defer_line(frame, FRAME_STRIDE, n);
    vdp_defer_line(frame, FRAME_STRIDE, 12);   // skips two lines
    EXPECT_EQ(vdp_lines_waiting, 1);
    vdp_defer_line(other, FRAME_STRIDE, 13);   // another buffer
    EXPECT_EQ(vdp_lines_waiting, 1);
    vdp_defer_line(other, FRAME_STRIDE, 14);
    EXPECT_EQ(vdp_lines_waiting, 2);
    size_t row = FRAME_STRIDE;
    EXPECT_EQ(std::memcmp(frame, at_once.data(), row * 18), 0) << "lines 0-9";
    EXPECT_EQ(std::memcmp(frame + row * 20, at_once.data() + row * 20, row), 0) << "line 12";
    EXPECT_EQ(frame[row * 18 + 20], UNTOUCHED) << "line 10 is never drawn";

    vdp_reset();
    EXPECT_EQ(vdp_lines_waiting, 0);
    EXPECT_EQ(std::memcmp(other + row * 21, at_once.data() + row * 21, row * 2), 0) << "lines 13-14";
}

// Random scenes of every mode, with random writes between lines: the lines drawn at
// once and those drawn together as spans match the lines drawn from scratch, byte for
// byte, margins included.
TEST(DeferredLines, RandomScenesMatchLinesDrawnFromScratch) {
    static const uint8_t MODES12[] = {0x00, 0x01, 0x81, 0x06, 0x07, 0x02, 0x81, 0x81};
    std::vector<uint8_t> scratch(FRAME_BYTES);
    for (int seed = 0; seed < 60; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{uint32_t(seed)};
        scene_reset();
        for (int a = 0; a < 0x10000; a++) {
            uint8_t b = uint8_t(rng());
            if (seed % 3 == 0 && rng() % 4 != 0) b = 0;
            vdp_state.vram[a] = b;
        }
        for (int k = 0; k < 40; k++) std::memset(vdp_state.vram + 32 * (rng() % 2048), 0, 32);
        for (uint8_t& b : vdp_state.vsram) b = uint8_t(rng());
        uint8_t* r = vdp_state.regs;
        r[0] = seed % 5 == 0 ? 0x24 : 0x04;
        r[1] = seed % 11 == 5 ? 0x04 : 0x44;
        r[2] = uint8_t(rng());
        r[3] = uint8_t(rng());
        r[4] = uint8_t(rng());
        r[5] = uint8_t(rng());
        r[11] = uint8_t(rng() % 8);
        r[12] = MODES12[rng() % 8];
        r[13] = uint8_t(rng());
        r[15] = 2;
        r[16] = uint8_t(rng() & 0x33);
        r[17] = rng() % 2 ? 0 : uint8_t(rng());
        r[18] = rng() % 2 ? 0 : uint8_t(rng());

        // Writes before some lines: vertical scroll words most often, then words of
        // the planes' name tables, anywhere in VRAM and registers.
        std::vector<std::function<void()>> writes(LINES);
        int rate = seed % 4 == 0 ? 0 : seed % 4 == 1 ? 1 : seed % 4 == 2 ? 8 : 40;
        uint32_t tables[2] = {(r[2] & 0x38) * 0x400u, (r[4] & 7) * 0x2000u};
        for (int n = 1; n < LINES; n++) {
            if (rate == 0 || rng() % uint32_t(rate) != 0) continue;
            uint32_t kind = rng() % 10, a = rng(), v = rng();
            if (kind < 4)
                writes[n] = [a, v] { vsram_write(int(a & 1), uint16_t(v & 0x3FF)); };
            else if (kind < 7)
                writes[n] = [a, v, t = tables[kind & 1]] { vram_write(uint16_t(t + (a & 0x1FFE)), uint16_t(v)); };
            else if (kind < 9)
                writes[n] = [a, v] { vram_write(uint16_t(a & 0xFFFE), uint16_t(v)); };
            else
                writes[n] = [v] { set_reg(12, MODES12[v % 8]); };
        }
        vdp_state_t start = vdp_state;
        vdp_drop_line_caches();
        for (int n = 0; n < LINES; n++) {
            if (writes[n]) writes[n]();
            draw_line(FROM_SCRATCH, n);
        }
        std::memcpy(scratch.data(), frame, FRAME_BYTES);

        // Twice each way, the second frame starting with what the first left kept.
        for (drawing how : {AT_ONCE, DEFERRED, AT_ONCE, DEFERRED}) {
            SCOPED_TRACE(how == AT_ONCE ? "at once" : "deferred");
            vdp_state = start;
            std::memset(frame, UNTOUCHED, FRAME_BYTES);
            for (int n = 0; n < LINES; n++) {
                if (writes[n]) writes[n]();
                draw_line(how, n);
            }
            vdp_flush_lines();
            ASSERT_EQ(std::memcmp(frame, scratch.data(), FRAME_BYTES), 0);
        }
    }
}

}  // namespace
