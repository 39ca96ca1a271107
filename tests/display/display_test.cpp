// Presentation of the emulated picture, headless: CRAM and display_frame are filled by
// the test, frames end through display_end_frame and the screenshots are read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "display/display_assets.h"
#include "host/video.h"
#include "platform/gsScreen.h"
#include "tests/support/png_read.h"
#include "vdp/vdp.h"
#include "vdp_fake.h"

namespace {

// Exercises the emulated picture's presentation headless, checking it through saved screenshots
// read back as PNG. The Display fixture resets configuration, settings, VDP state, display_frame
// and the fake VDP, then initialises the display for region 'U' in emulating mode. Tests fill CRAM
// through set_cram and display_frame directly, end frames with run_frame, and compare pixels
// against cram_colour or fixed values. Other tests cover the line and cell renderers' placement,
// the texture and direct presentation paths, frame skipping after a late blank, the frame counter
// drawn with the body font, video modes per region, and the texture table in GS memory.
struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

// Lets gtest print rgb values in failure messages.
std::ostream& operator<<(std::ostream& os, const rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Takes the first three bytes of the PNG pixel as red, green and blue.
rgb pixel_of(const png_picture& pic, int x, int y) {
    const uint8_t* p = pic.at(x, y);
    return {p[0], p[1], p[2]};
}

// Stores CRAM entry i as two bytes, high byte first. For example, set_cram(1, 0x0EEE) writes
// cram[2] = 0x0E and cram[3] = 0xEE.
void set_cram(int i, uint16_t word) {
    vdp_state.cram[2 * i] = uint8_t(word >> 8);
    vdp_state.cram[2 * i + 1] = uint8_t(word);
}

// The VDP's 3-bit channels shown through the 16-bit display: v becomes 4v in five bits,
// so 32v in the screenshot.
rgb cram_colour(int i) {
    // Rebuilds the word and takes red from bits 1-3, green from bits 5-7 and blue from bits 9-11.
    // For 0x0246: red (0x246 >> 1) & 7 = 3, giving 96; green 2, giving 64; blue 1, giving 32.
    uint16_t w = uint16_t(vdp_state.cram[2 * i] << 8 | vdp_state.cram[2 * i + 1]);
    return {32 * (w >> 1 & 7), 32 * (w >> 5 & 7), 32 * (w >> 9 & 7)};
}

class Display : public ::testing::Test {
protected:
    // Requested once for the suite, before any display_init in SetUp.
    static void SetUpTestSuite() { video_request_mode(VIDEO_MODE_HEADLESS); }

    // The display is initialised only after the VDP state, display_frame and the fake VDP are
    // cleared, so it starts from a known state. Run mode is then set to emulating, which the blank
    // handler needs before it samples rates or counts late frames (see
    // HandlerIsIdleOutsideEmulation).
    void SetUp() override {
        video_clear_power_off();
        system_set_config({0, 0, 2, 2, 60, 0, SETTINGS_DEFAULTS});
        system_edit_settings([&](settings_record& s) {
            s.renderer = 0;
            s.frame_counter = 0;
        });
        std::memset(&vdp_state, 0, sizeof vdp_state);
        vdp_timing = {};
        vdp_timing.lines_visible = 224;
        vdp_state.regs[12] = 0x81;  // H40
        std::memset(display_frame, 0, sizeof display_frame);
        vdp_fake = {};
        ASSERT_EQ(display_init('U'), 0);
        system_set_run_mode(RUN_MODE_EMULATING);
    }

    // Shutting down and returning to menu mode lets the next test's SetUp initialise from scratch.
    void TearDown() override {
        display_shutdown();
        system_set_run_mode(RUN_MODE_MENUS);
    }

    // One emulated frame as the main loop and the frame walk run it.
    void run_frame() {
        // The skip decision for the frame is made before the frame ends, in the same order the
        // main loop uses.
        display_update_frame_skip();
        display_end_frame();
    }

    // Each call overwrites the same named file and checks that it decodes to 320 x 240.
    png_picture shot(const std::string& name) {
        std::string path = test_output_path("display", name + ".png");
        EXPECT_EQ(display_save_screenshot(path.c_str()), 0);
        png_picture pic = png_read(path);
        EXPECT_TRUE(pic.ok);
        EXPECT_EQ(pic.width, 320);
        EXPECT_EQ(pic.height, 240);
        return pic;
    }

    void fill_picture(uint8_t index) { std::memset(display_frame, index, sizeof display_frame); }

    // A different colour for every CRAM entry and a picture whose index changes from
    // column to column and row to row; colour 0 of each palette is avoided.
    void fill_pattern() {
        // Entry i gets red i & 7, green (i >> 3) & 7 and blue (i * 5) & 7. Entry 9, for example,
        // gets red 1, green 1 and blue 5.
        for (int i = 0; i < 64; i++) set_cram(i, uint16_t((i & 7) << 1 | (i >> 3 & 7) << 5 | ((i * 5) & 7) << 9));
        for (int r = 0; r < DISPLAY_FRAME_ROWS; r++)
            for (int c = 0; c < DISPLAY_FRAME_STRIDE; c++) {
                // The formula gives 1..63. Any multiple of 16 is moved up one (16 becomes 17), so
                // no pixel uses a palette's colour 0, which would show the background instead.
                int index = 1 + (c * 7 + r * 13) % 63;
                if (index % 16 == 0) index++;
                display_frame[r * DISPLAY_FRAME_STRIDE + c] = uint8_t(index);
            }
    }

    // Screen columns [x0, x0 + width) show display_frame columns from texel_x, lines
    // 0-223 rows 8-231; everything else on the screen is black.
    void expect_layout(const png_picture& pic, int x0, int width, int texel_x) {
        const rgb black{0, 0, 0};
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                rgb want = black;
                if (y < 224 && x >= x0 && x < x0 + width)
                    want = cram_colour(display_frame[(y + 8) * DISPLAY_FRAME_STRIDE + texel_x + x - x0]);
                ASSERT_EQ(pixel_of(pic, x, y), want) << "at " << x << "," << y;
            }
    }
};

struct colour_case {
    const char* name;
    uint16_t cram1, cram2;
    uint8_t index;
    rgb want;
};

// Bits 6 and 7 of the index select highlight and shadow for entry index & 63. The cases show
// shadow as half the channel (224 to 112, 96 to 48) and highlight as half plus 128 (224 to 240, 0
// to 128). Index 66 highlights entry 2, which is black.
const colour_case COLOUR_CASES[] = {
    {"white", 0x0EEE, 0, 1, {224, 224, 224}},
    {"red", 0x000E, 0, 1, {224, 0, 0}},
    {"green", 0x00E0, 0, 1, {0, 224, 0}},
    {"blue", 0x0E00, 0, 1, {0, 0, 224}},
    {"mixed", 0x0246, 0, 1, {96, 64, 32}},
    {"bits outside the channels are ignored", 0xF111, 0, 1, {0, 0, 0}},
    {"highlighted white", 0x0EEE, 0, 65, {240, 240, 240}},
    {"shadowed white", 0x0EEE, 0, 129, {112, 112, 112}},
    {"highlighted black", 0x0EEE, 0x0000, 66, {128, 128, 128}},
    {"shadowed mixed", 0, 0x0246, 130, {48, 32, 16}},
};

// The corners (0,0) and (319,223) are checked as well as the middle, so the whole picture area
// takes the colour.
TEST_F(Display, ShowsExactColours) {
    for (const colour_case& c : COLOUR_CASES) {
        SCOPED_TRACE(c.name);
        set_cram(1, c.cram1);
        set_cram(2, c.cram2);
        fill_picture(c.index);
        run_frame();
        png_picture pic = shot("colours");
        EXPECT_EQ(pixel_of(pic, 100, 100), c.want);
        EXPECT_EQ(pixel_of(pic, 0, 0), c.want);
        EXPECT_EQ(pixel_of(pic, 319, 223), c.want);
    }
}

struct background_case {
    uint8_t index;
    rgb want;
};

// regs[7] = 0x25 makes entry 0x25 (0x0E0E, 224,0,224) the background for indices 0, 16, 32 and 48.
// Indices 64 and 128 instead highlight and shadow entry 0 (0x0002, red 32): 16 + 128 = 144 for
// red, 128 for the other channels, and 16,0,0 for the shadow.
TEST_F(Display, ColourZeroOfEveryPaletteShowsTheBackground) {
    vdp_state.regs[7] = 0x25;
    set_cram(0x25, 0x0E0E);
    set_cram(0, 0x0002);
    const background_case cases[] = {
        {0, {224, 0, 224}},  {16, {224, 0, 224}}, {32, {224, 0, 224}}, {48, {224, 0, 224}},
        {64, {144, 128, 128}},  // highlight of entry 0 keeps its own colour
        {128, {16, 0, 0}},      // and so does its shadow
        {0x25, {224, 0, 224}},
    };
    for (const background_case& c : cases) {
        SCOPED_TRACE(int(c.index));
        fill_picture(c.index);
        run_frame();
        EXPECT_EQ(pixel_of(shot("background"), 50, 50), c.want);
    }
    // 0x40 has no low bits set, so entry 0 (32,0,0) becomes the background.
    vdp_state.regs[7] = 0x40;  // the register's top bits are not part of the index
    fill_picture(0);
    run_frame();
    EXPECT_EQ(pixel_of(shot("background"), 50, 50), (rgb{32, 0, 0}));
}

struct layout_case {
    const char* name;
    int renderer;
    bool h40;
    int x0, width, texel_x;
};

// The line renderer in H40 shows texel columns from 16. In H32 it draws 256 columns centred at x
// 32, from texel 16 + 32 = 48. The cell renderer starts at texel 8 in both widths.
const layout_case LAYOUT_CASES[] = {
    {"line renderer, H40 across 0-319", 0, true, 0, 320, 16},
    {"line renderer, H32 centred with black borders", 0, false, 32, 256, 48},
    {"cell renderer, H40", 1, true, 0, 320, 8},
    {"cell renderer, H32", 1, false, 32, 256, 8},
};

TEST_F(Display, PlacesThePictureForEachRendererAndWidth) {
    for (const layout_case& c : LAYOUT_CASES) {
        SCOPED_TRACE(c.name);
        system_edit_settings([&](settings_record& s) { s.renderer = uint8_t(c.renderer); });
        vdp_state.regs[12] = c.h40 ? 0x81 : 0x00;
        fill_pattern();
        run_frame();
        expect_layout(shot("layout"), c.x0, c.width, c.texel_x);
    }
}

// With the cell renderer, display_render_line renders nothing, even for lines -1 and 224-225. The
// whole frame is drawn once at the end, from row 8, column 8 of display_frame with a stride of
// 512.
TEST_F(Display, CellRendererDrawsTheFrameAtRowAndColumnEight) {
    system_edit_settings([&](settings_record& s) { s.renderer = 1; });
    for (int line = -1; line <= 225; line++) display_render_line(line);
    run_frame();
    EXPECT_TRUE(vdp_fake.lines.empty());
    EXPECT_EQ(vdp_fake.frames, 1);
    EXPECT_EQ(vdp_fake.frame_buf, display_frame + 8 * 512 + 8);
    EXPECT_EQ(vdp_fake.frame_stride, 512);
}

// Lines -1, 224 and 225 are outside the 224 visible lines and are not rendered. The rendered lines
// arrive in order 0..223.
TEST_F(Display, LineRendererDrawsTheVisibleLinesOfDrawnFrames) {
    display_update_frame_skip();
    for (int line = -1; line <= 225; line++) display_render_line(line);
    display_end_frame();
    ASSERT_EQ(vdp_fake.lines.size(), 224u);
    for (int i = 0; i < 224; i++) EXPECT_EQ(vdp_fake.lines[size_t(i)], i);
    for (int stride : vdp_fake.line_strides) EXPECT_EQ(stride, 512);
    EXPECT_EQ(vdp_fake.flushed, 224) << "every line is drawn by the frame's end";
    EXPECT_EQ(vdp_fake.frames, 0);

    vdp_fake = {};
    // Clearing display_draw_frame marks the frame as skipped, and then no line may reach the
    // renderer.
    display_draw_frame = 0;
    for (int line = 0; line < 224; line++) display_render_line(line);
    EXPECT_TRUE(vdp_fake.lines.empty()) << "a skipped frame renders nothing";
}

// The screenshot must match the unfiltered layout either way. Only shownFiltered reports whether
// the window scales with filtering.
TEST_F(Display, FilterOptionScalesOnlyInTheWindow) {
    fill_pattern();
    for (uint8_t filter : {1, 0}) {
        SCOPED_TRACE(filter ? "filter on" : "filter off");
        system_edit_settings([&](settings_record& s) { s.video_filter = filter; });
        run_frame();
        // The picture itself, as the screenshot has it, is drawn texel for texel either
        // way; the window scales the shown frame filtered when the option is on.
        expect_layout(shot("filter"), 0, 320, 16);
        EXPECT_EQ(display_gs->shownFiltered(), filter == 1);
    }
}

// Unfiltered, the picture goes straight from display_frame into the drawn buffer;
// filtered, through GS memory as a texture, which at one texel a pixel shows the same.
// Both must leave the same colours and depths everywhere on the screen, whatever was
// there before: the in-game menu and the frame counter draw on top with the depth test.
TEST_F(Display, UnfilteredPresentationLeavesTheBuffersOfTheTexturePath) {
    struct present_case { const char* name; int renderer; bool h40; int lines; };
    const present_case cases[] = {
        {"line renderer, H40, NTSC", 0, true, 224},
        {"line renderer, H32, NTSC", 0, false, 224},
        {"cell renderer, H40, PAL", 1, true, 240},
        {"cell renderer, H32, PAL", 1, false, 240},
    };
    fill_pattern();
    display_convert_palette();
    for (const present_case& c : cases) {
        SCOPED_TRACE(c.name);
        system_edit_settings([&](settings_record& s) { s.renderer = uint8_t(c.renderer); });
        vdp_state.regs[12] = c.h40 ? 0x81 : 0x00;
        vdp_timing.lines_visible = uint32_t(c.lines);
        // Indexed by the filter setting: 0 for the direct path and 1 for the texture path.
        std::vector<uint16_t> pixels[2], depths[2];
        for (int filter = 0; filter < 2; filter++) {
            system_edit_settings([&](settings_record& s) { s.video_filter = uint8_t(filter); });
            // Something else on the screen first, at depths above and below the picture's.
            display_gs->setZTestEnable(false);
            display_gs->drawRectFlat(0, 0, 160, 240, 7, 0x80123456);
            display_gs->drawRectFlat(160, 0, 320, 240, 0, 0x80654321);
            display_present_frame(0);
            for (int y = 0; y < GS_HEIGHT; y++)
                for (int x = 0; x < GS_WIDTH; x++) {
                    pixels[filter].push_back(display_gs->pixel(x, y));
                    depths[filter].push_back(display_gs->depth(x, y));
                }
        }
        system_edit_settings([&](settings_record& s) { s.video_filter = 0; });
        EXPECT_EQ(pixels[0], pixels[1]);
        EXPECT_EQ(depths[0], depths[1]);
        // The screen around the picture is cleared to depth 0, the picture lies at 1.
        int x0 = c.h40 ? 0 : 32, x1 = c.h40 ? 320 : 288;
        EXPECT_EQ(depths[0][size_t(100 * GS_WIDTH + (x0 + x1) / 2)], 1);
        EXPECT_EQ(depths[0][size_t(100 * GS_WIDTH + x1 - 1)], 1);
        if (!c.h40) {
            EXPECT_EQ(depths[0][size_t(100 * GS_WIDTH + 10)], 0);
        }
        if (c.lines < 240) {
            EXPECT_EQ(depths[0][size_t(239 * GS_WIDTH + 100)], 0);
        }
        // The cleared value 0x8000 must be at (10, 239) exactly when that point lies outside the
        // picture: below it at 224 lines, or in the H32 border.
        EXPECT_EQ(pixels[0][size_t(239 * GS_WIDTH + 10)] == 0x8000, c.lines < 240 || !c.h40);
    }
}

struct counter_case {
    const char* name;
    char region;
    int frames;
    int y;
    const char* text;
};

// The counter is drawn at y 208 for NTSC and 224 for PAL. With fewer frames than a sampling
// period, the rate shown is 0.
const counter_case COUNTER_CASES[] = {
    {"NTSC keeping pace", 'U', 61, 208, "60/60"},
    {"PAL keeping pace", 'E', 51, 224, "50/50"},
    {"before the first sample", 'U', 5, 208, "0/60"},
};

// Each glyph is checked texel by texel against the carried font. Cells are 12 wide in a
// 192-texel-wide, 4-byte image, and 13 rows are read per glyph. Fully transparent texels must show
// the background; texels with red 255 and alpha 0x80 must show as 248 grey. Advances are read as
// signed bytes, as upload reads them.
TEST_F(Display, FrameCounterShowsTheMeasuredRate) {
    // The body font as carried: header, widths and image.
    const uint8_t* font = display_asset_font_body;
    const uint8_t* image = font + BFNT_HEADER_BYTES;
    for (const counter_case& c : COUNTER_CASES) {
        SCOPED_TRACE(c.name);
        // Initialised again for each case, so the region, and with it the counter's position and
        // rate, follows the case.
        ASSERT_EQ(display_init(c.region), 0);
        system_edit_settings([&](settings_record& s) { s.frame_counter = 1; });
        set_cram(1, 0x0444);
        fill_picture(1);
        for (int i = 0; i < c.frames; i++) run_frame();
        png_picture pic = shot("counter");
        // Picture entry 1 is 0x0444, which is 64 per channel. The PAL line at 224 is below the 224
        // picture lines, so it lies on black.
        rgb background = c.y < 224 ? rgb{64, 64, 64} : rgb{0, 0, 0};
        int x = 30, ink = 0;
        for (const char* p = c.text; *p; p++) {
            int ch = uint8_t(*p), advance = int8_t(font[32 + ch]);
            int u = 12 * (ch % 16), v = 12 * (ch / 16);
            for (int ty = 0; ty < 13; ty++)
                for (int tx = 0; tx < advance; tx++) {
                    const uint8_t* t = image + ((v + ty) * 192 + u + tx) * 4;
                    rgb seen = pixel_of(pic, x + tx, c.y + ty);
                    if (t[3] == 0) {
                        ASSERT_EQ(seen, background) << *p << " at " << tx << "," << ty;
                    } else if (t[0] == 255 && t[3] == 0x80) {
                        ASSERT_EQ(seen, (rgb{248, 248, 248})) << *p << " at " << tx << "," << ty;
                        ink++;
                    }
                }
            x += advance;
        }
        // More than 20 ink texels shows the text was really compared, not only its transparent
        // texels.
        EXPECT_GT(ink, 20);
        EXPECT_EQ(pixel_of(pic, x + 2, c.y + 5), background) << "nothing after the text";
    }
}

TEST_F(Display, FrameCounterOffDrawsNoText) {
    set_cram(1, 0x0444);
    fill_picture(1);
    // 61 frames is past the first NTSC rate sample, so a counter would already be showing if it
    // were drawn.
    for (int i = 0; i < 61; i++) run_frame();
    png_picture pic = shot("no_counter");
    for (int y = 200; y < 224; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(pixel_of(pic, x, y), (rgb{64, 64, 64}));
}

TEST_F(Display, LateVerticalBlankSkipsExactlyOneFrame) {
    const uint16_t colours[] = {0x000E, 0x00E0, 0x0E00, 0x0EEE, 0x0E0E};
    fill_picture(1);
    set_cram(1, colours[0]);
    run_frame();
    EXPECT_EQ(pixel_of(shot("late_1"), 10, 10), cram_colour(1));

    // A vertical blank with no finished frame waiting.
    display_gs->waitVSync();
    EXPECT_EQ(display_late.load(), 1);

    set_cram(1, colours[1]);
    run_frame();
    EXPECT_EQ(display_draw_frame.load(), 0);
    // The skipped frame leaves the screen showing colours[0] (0x000E, red 224).
    EXPECT_EQ(pixel_of(shot("late_2"), 10, 10), (rgb{224, 0, 0})) << "the late frame is not drawn";

    // After the single skip, every frame is drawn again and shows its own CRAM colour.
    for (int f = 2; f < 5; f++) {
        SCOPED_TRACE(f);
        set_cram(1, colours[f]);
        run_frame();
        EXPECT_EQ(display_draw_frame.load(), 1);
        EXPECT_EQ(pixel_of(shot("late_n"), 10, 10), cram_colour(1));
    }
}

TEST_F(Display, KeepingPaceSkipsNothing) {
    fill_picture(1);
    uint32_t start = video_frame_count();
    for (int f = 0; f < 200; f++) {
        // The colour changes every frame, masked to the channel bits so every value is a valid
        // colour.
        set_cram(1, uint16_t(f & 0xEEE));
        run_frame();
        ASSERT_EQ(display_draw_frame.load(), 1) << f;
    }
    // One blank per frame and no buffers left waiting show presentation kept up without queuing.
    EXPECT_EQ(video_frame_count() - start, 200u) << "one vertical blank a frame";
    EXPECT_EQ(display_gs->buffersWaiting(), 0);
}

TEST_F(Display, HandlerIsIdleOutsideEmulation) {
    for (int32_t mode : {RUN_MODE_MENUS, RUN_MODE_INGAME_MENU}) {
        SCOPED_TRACE(mode);
        system_set_run_mode(mode);
        // A frame is finished before 70 blanks, more than one sampling period. In menu modes the
        // handler must not count it late or sample a rate, and the frame stays ready.
        display_gs->finishFrame();
        for (int i = 0; i < 70; i++) display_gs->waitVSync();
        EXPECT_EQ(display_late.load(), 0);
        EXPECT_EQ(display_rate.load(), 0);
        EXPECT_TRUE(display_gs->frameReady());
        // Resetting the buffers clears the finished frame before the next mode is tried.
        display_gs->resetBuffers();
    }
}

TEST_F(Display, IdenticalRunsGiveIdenticalPictures) {
    std::vector<uint8_t> runs[2];
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(display_init('U'), 0);
        system_edit_settings([&](settings_record& s) { s.frame_counter = 1; });
        fill_pattern();
        for (int f = 0; f < 75; f++) {
            // Each frame changes one CRAM entry and one picture pixel at column 20. Over 75 frames
            // the counter also takes its first sample, so both runs must produce byte-identical
            // PNGs.
            set_cram(f % 63 + 1, uint16_t(f * 0x123 & 0xEEE));
            display_frame[(f + 8) * 512 + 20] = uint8_t(f % 63 + 1);
            run_frame();
        }
        std::string path = test_output_path("display", "run" + std::to_string(run) + ".png");
        ASSERT_EQ(display_save_screenshot(path.c_str()), 0);
        runs[run] = file_bytes(path);
    }
    ASSERT_GT(runs[0].size(), 1000u);
    EXPECT_TRUE(runs[0] == runs[1]);
}

struct mode_case {
    const char* name;
    char region;
    int mode, fps, tv, x, y;
};

// Region 'E' selects mode 3, 50 fps, PAL and the pal_x/pal_y offsets; 'U' and 'J' select mode 2,
// 60 fps, NTSC and the ntsc offsets. Both the emulation and the menu modes follow the region.
TEST_F(Display, ConsoleRegionPicksTheVideoMode) {
    system_edit_settings([&](settings_record& s) {
        s.ntsc_x = 11;
        s.ntsc_y = 12;
        s.pal_x = 21;
        s.pal_y = 22;
    });
    const mode_case cases[] = {
        {"European console", 'E', 3, 50, GS_TV_PAL, 21, 22},
        {"American console", 'U', 2, 60, GS_TV_NTSC, 11, 12},
        {"Japanese console", 'J', 2, 60, GS_TV_NTSC, 11, 12},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(display_init(c.region), 0);
        EXPECT_EQ(system_config.emu_video_mode, c.mode);
        EXPECT_EQ(system_config.menu_video_mode, c.mode);
        EXPECT_EQ(system_config.fps, c.fps);
        EXPECT_EQ(display_gs->tvMode(), c.tv);
        EXPECT_EQ(display_gs->displayX(), c.x);
        EXPECT_EQ(display_gs->displayY(), c.y);
    }
}

TEST_F(Display, VideoModeChangesBothModes) {
    display_set_video_mode(3);
    EXPECT_EQ(system_config.emu_video_mode, 3);
    EXPECT_EQ(system_config.menu_video_mode, 3);
    EXPECT_EQ(system_config.fps, 50);
    EXPECT_EQ(display_gs->tvMode(), GS_TV_PAL);

    // Mode 7 is ignored and leaves both modes, the rate and the TV mode as they were.
    display_set_video_mode(7);
    EXPECT_EQ(system_config.emu_video_mode, 3);
    EXPECT_EQ(system_config.fps, 50);
    EXPECT_EQ(display_gs->tvMode(), GS_TV_PAL);

    display_set_video_mode(2);
    EXPECT_EQ(system_config.menu_video_mode, 2);
    EXPECT_EQ(system_config.fps, 60);
    EXPECT_EQ(display_gs->tvMode(), GS_TV_NTSC);

    // Only the emulation mode is set to 3 here. Entering emulation therefore selects PAL, while
    // the menus keep mode 2 and return to NTSC.
    system_set_emu_video_mode(3);
    display_set_emulation_mode();
    EXPECT_EQ(display_gs->tvMode(), GS_TV_PAL);
    EXPECT_EQ(system_config.fps, 50);
    display_set_menu_mode();
    EXPECT_EQ(display_gs->tvMode(), GS_TV_NTSC);
}

// In PAL the rate stays 0 through 49 frames and reads 50 after the 50th, so it is sampled once per
// fps blanks.
TEST_F(Display, RateIsSampledOverTheEmulationModesBlanks) {
    display_init('E');
    system_set_run_mode(RUN_MODE_EMULATING);
    fill_picture(1);
    for (int i = 0; i < 49; i++) run_frame();
    EXPECT_EQ(display_rate.load(), 0);
    run_frame();
    EXPECT_EQ(display_rate.load(), 50);
}

struct slot_want {
    uint32_t offset;  // from the first texture byte
    int32_t buffer_width, psm, width, height;
};

// Offsets are cumulative reservations of buffer width x rows x 4 bytes. The exception is the fifth
// slot, which reserves 0x20000, that is 512 x 256. Every slot must be 256-byte aligned, and the
// last slot's 512 bytes must fit in GS memory.
TEST_F(Display, TextureTableIsLaidOutOnce) {
    uint32_t base = display_gs->textureAreaBase();
    // Each slot starts after the previous one's reservation, on a 256-byte boundary.
    const slot_want want[TEXTURE_SLOTS] = {
        {0, 512, 0, 320, 240},
        {512 * 256 * 4, 256, 0, 192, 192},
        {512 * 256 * 4 + 256 * 192 * 4, 256, 0, 256, 128},
        {512 * 256 * 4 + 256 * 192 * 4 + 256 * 128 * 4, 16, 0, 16, 16},
        {512 * 256 * 4 + 256 * 192 * 4 + 256 * 128 * 4 + 16 * 16 * 4, 512, 0x13, 512, 256},
        {512 * 256 * 4 + 256 * 192 * 4 + 256 * 128 * 4 + 16 * 16 * 4 + 0x20000, 256, 2, 256, 1},
    };
    for (int i = 0; i < TEXTURE_SLOTS; i++) {
        SCOPED_TRACE(i);
        const texture_slot& s = display_textures[i];
        EXPECT_EQ(s.address, base + want[i].offset);
        EXPECT_EQ(s.address % 256, 0u);
        EXPECT_EQ(s.buffer_width, want[i].buffer_width);
        EXPECT_EQ(s.psm, want[i].psm);
        EXPECT_EQ(s.width, want[i].width);
        EXPECT_EQ(s.height, want[i].height);
        EXPECT_NE(s.pixels, nullptr);
    }
    // The picture slot points straight at display_frame rather than at a separate buffer.
    EXPECT_EQ(display_textures[TEXTURE_PICTURE].pixels, display_frame);
    EXPECT_LE(display_textures[TEXTURE_CLUT].address + 512, GS_MEMORY_BYTES);
}

// Each image must be in GS memory at its slot's address, one row per buffer-width stride. The
// background and icon assets have 16 bytes before their pixels, and the fonts have the BFNT
// header.
TEST_F(Display, MenuImagesAndFontsAreInGsMemory) {
    const uint8_t* mem = display_gs->memory();
    struct placed { int slot; const uint8_t* pixels; int row_bytes, rows, buffer_bytes; };
    const placed images[] = {
        {TEXTURE_BACKGROUND, display_asset_background + 16, 320 * 4, 240, 512 * 4},
        {TEXTURE_ICON, display_asset_icon + 16, 16 * 4, 16, 16 * 4},
        {TEXTURE_FONT_BODY, display_asset_font_body + BFNT_HEADER_BYTES, 192 * 4, 192, 256 * 4},
        {TEXTURE_FONT_TITLE, display_asset_font_title + BFNT_HEADER_BYTES, 256 * 4, 128, 256 * 4},
    };
    for (const placed& p : images) {
        SCOPED_TRACE(p.slot);
        uint32_t at = display_textures[p.slot].address;
        for (int row = 0; row < p.rows; row++)
            ASSERT_EQ(std::memcmp(mem + at + size_t(row) * size_t(p.buffer_bytes),
                                  p.pixels + size_t(row) * size_t(p.row_bytes), size_t(p.row_bytes)),
                      0)
                << "row " << row;
    }
    // The body font's cells are 12 high and the title font's 16. The body font draws through
    // display_gs.
    EXPECT_EQ(bfnt_body.cellHeight, 12);
    EXPECT_EQ(bfnt_title.cellHeight, 16);
    EXPECT_EQ(bfnt_body.pipe, display_gs);
}

// After shutdown the screenshot must fail with a negative result. The presentation and upload
// calls that follow run with no display and are expected to return without effect.
TEST_F(Display, ScreenshotWithoutDisplayFails) {
    display_shutdown();
    EXPECT_LT(display_save_screenshot(test_output_path("display", "none.png").c_str()), 0);
    display_end_frame();
    display_present_frame(1);
    display_upload_textures();
}

}  // namespace
