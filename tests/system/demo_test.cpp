// The bundled demo cartridge through the whole system: the ball follows pad 1 in work
// RAM and on the picture, and the same run gives the same picture.
#include <gtest/gtest.h>

#include <fstream>

#include "cart_run.h"
#include "cpu68k/cpu68k.h"

namespace {

const std::string DEMO = ROVA_BINARY_DIR "/carts/demo.bin";

int ram_word(int offset) { return cpu68k_ram[offset] << 8 | cpu68k_ram[offset + 1]; }

// Centre of the ball's green pixels, or false when none are seen.
bool ball_centre(const png_picture& p, double* x, double* y) {
    long sx = 0, sy = 0, n = 0;
    for (int py = 0; py < p.height; py++)
        for (int px = 0; px < p.width; px++) {
            rgb c = p.at(px, py);
            if (c.g >= 128 && c.r < 100 && c.b < 100) sx += px, sy += py, n++;
        }
    if (n < 20) return false;
    *x = double(sx) / double(n);
    *y = double(sy) / double(n);
    return true;
}

TEST(DemoCartridge, BallFollowsPadOne) {
    std::string dir = cart_run_dir("demo");
    ASSERT_FALSE(dir.empty());
    std::string script = dir + "/move.script";
    // 40 frames right, then 10 frames down with A held (3 pixels a frame).
    std::ofstream(script) << "20 1 RIGHT\n60 1 DOWN SQUARE\n70 1 -\n";

    cart_run still;
    still.cartridge = DEMO;
    still.frames = 90;
    still.shots = {{90, dir + "/still.png"}};
    ASSERT_TRUE(cart_run_play(still));
    int x0 = ram_word(6), y0 = ram_word(8);
    EXPECT_GE(ram_word(4), 80) << "frames the demo drew";

    cart_run moved = still;
    moved.script = script;
    moved.shots = {{90, dir + "/moved.png"}};
    ASSERT_TRUE(cart_run_play(moved));
    int dx = ram_word(6) - x0, dy = ram_word(8) - y0;
    EXPECT_NEAR(dx, 40, 1);
    EXPECT_NEAR(dy, 30, 3);

    png_picture a, b;
    ASSERT_TRUE(png_load(dir + "/still.png", &a));
    ASSERT_TRUE(png_load(dir + "/moved.png", &b));
    double ax, ay, bx, by;
    ASSERT_TRUE(ball_centre(a, &ax, &ay));
    ASSERT_TRUE(ball_centre(b, &bx, &by));
    EXPECT_NEAR(bx - ax, dx, 2.0);
    EXPECT_NEAR(by - ay, dy, 2.0);

    // The same inputs give the same picture.
    moved.shots = {{90, dir + "/again.png"}};
    ASSERT_TRUE(cart_run_play(moved));
    EXPECT_EQ(file_bytes(dir + "/moved.png"), file_bytes(dir + "/again.png"));
}

}  // namespace
