// The colour-bar cartridge through the whole system: exact colours, the H40 and H32
// widths, the black lines under the 224-line picture, the frame counter, and runs that
// repeat byte for byte.
#include <gtest/gtest.h>

#include <fstream>

#include "cart_run.h"

namespace {

const std::string COLOURS = ROVA_BINARY_DIR "/carts/colours.bin";

constexpr rgb BLACK{0, 0, 0};
// CRAM 0x0EEE, 0x000E, 0x00E0, 0x0E00 and 0x0222: 3-bit levels 7 and 1 become the 5-bit
// levels 28 and 4, shown as 224 and 32.
const rgb BANDS[5] = {{224, 224, 224}, {224, 0, 0}, {0, 224, 0}, {0, 0, 224}, {32, 32, 32}};

class ColourBars : public ::testing::Test {
protected:
    void SetUp() override {
        dir = cart_run_dir(std::string("colours-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(dir.empty());
        script = dir + "/start.script";
        std::ofstream(script) << "# START held from frame 10: the cartridge goes to H32\n10 1 START\n";
    }
    std::string dir, script;
};

TEST_F(ColourBars, WidthsColoursAndBlackLines) {
    cart_run run;
    run.cartridge = COLOURS;
    run.frames = 20;
    run.script = script;
    run.shots = {{5, dir + "/h40.png"}, {20, dir + "/h32.png"}};
    ASSERT_TRUE(cart_run_play(run));

    png_picture h40, h32;
    ASSERT_TRUE(png_load(dir + "/h40.png", &h40));
    ASSERT_TRUE(png_load(dir + "/h32.png", &h32));
    ASSERT_EQ(h40.width, 320);
    ASSERT_EQ(h40.height, 240);

    for (int y : {0, 100, 223}) {
        SCOPED_TRACE(testing::Message() << "line " << y);
        for (int x = 0; x < 320; x++) {
            ASSERT_EQ(h40.at(x, y), BANDS[x / 64]) << "H40 x " << x;
            // H32 is 256 pixels wide, centred: 32 black columns on each side.
            rgb want = x < 32 || x >= 288 ? BLACK : BANDS[(x - 32) / 64];
            ASSERT_EQ(h32.at(x, y), want) << "H32 x " << x;
        }
    }
    for (int y = 224; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            ASSERT_EQ(h40.at(x, y), BLACK) << "H40 " << x << "," << y;
            ASSERT_EQ(h32.at(x, y), BLACK) << "H32 " << x << "," << y;
        }
}

TEST_F(ColourBars, FrameCounterDrawsOnlyItsText) {
    cart_run run;
    run.cartridge = COLOURS;
    run.frames = 130;
    run.shots = {{130, dir + "/plain.png"}};
    ASSERT_TRUE(cart_run_play(run));
    run.frame_counter = 1;
    run.shots = {{130, dir + "/counter.png"}};
    ASSERT_TRUE(cart_run_play(run));

    png_picture plain, counter;
    ASSERT_TRUE(png_load(dir + "/plain.png", &plain));
    ASSERT_TRUE(png_load(dir + "/counter.png", &counter));
    int changed = 0, x0 = 320, x1 = -1, y0 = 240, y1 = -1;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (!(plain.at(x, y) == counter.at(x, y))) {
                changed++;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // One short line of body-font text ("60/60"): a few hundred pixels in one small box.
    EXPECT_GT(changed, 20);
    EXPECT_LT(x1 - x0, 100);
    EXPECT_LT(y1 - y0, 24);
}

TEST_F(ColourBars, RunsRepeatByteForByte) {
    for (int renderer = 0; renderer < 2; renderer++) {
        SCOPED_TRACE(renderer ? "cell renderer" : "line renderer");
        cart_run run;
        run.cartridge = COLOURS;
        run.frames = 20;
        run.script = script;
        run.renderer = renderer;
        run.shots = {{20, dir + "/first.png"}};
        ASSERT_TRUE(cart_run_play(run));
        run.shots = {{20, dir + "/second.png"}};
        ASSERT_TRUE(cart_run_play(run));
        std::string first = file_bytes(dir + "/first.png");
        EXPECT_GT(first.size(), 100u);
        EXPECT_EQ(first, file_bytes(dir + "/second.png"));
    }
}

}  // namespace
