// Sprites partly past the edges of the screen, through the whole system to the
// screenshot: the VDP scene cartridge shows one sprite cut by the right edge and one by
// the left, first 40 cells wide and then 32, where the borders stay black.
#include <gtest/gtest.h>

#include "cart_run.h"

namespace {

const std::string SCENE = ROVA_BINARY_DIR "/carts/vdpscene.bin";

constexpr rgb BLACK{0, 0, 0};
constexpr rgb GREEN{0, 224, 0};   // palette 2 colour 15, CRAM 0x00E0
constexpr rgb BLUE{0, 0, 224};    // palette 3 colour 15, CRAM 0x0E00

struct edge_case {
    const char* name;
    uint32_t frame;
    int renderer;     // 0 line, 1 cell
    int left, right;  // the picture's columns on the screen
    int sprite0_x;    // screen x of sprite 0's left edge (4 cells, line 100)
};

const edge_case EDGE_CASES[] = {
    {"H40, line renderer", 5, 0, 0, 320, 312},
    {"H32, line renderer", 30, 0, 32, 288, 32 + 250},
    {"H40, cell renderer", 5, 1, 0, 320, 312},
    {"H32, cell renderer", 30, 1, 32, 288, 32 + 250},
};

TEST(SpriteEdges, CutByTheEdgesInBothWidthsAndRenderers) {
    std::string dir = cart_run_dir("sprite-edges");
    ASSERT_FALSE(dir.empty());
    for (const edge_case& c : EDGE_CASES) {
        SCOPED_TRACE(c.name);
        cart_run run;
        run.cartridge = SCENE;
        run.frames = c.frame;
        run.renderer = c.renderer;
        std::string shot = dir + "/" + std::to_string(c.frame) + "-" + std::to_string(c.renderer) + ".png";
        run.shots = {{c.frame, shot}};
        ASSERT_TRUE(cart_run_play(run));
        png_picture pic;
        ASSERT_TRUE(png_load(shot, &pic));
        ASSERT_EQ(pic.width, 320);

        // Text rows lie left of x 144 on these lines.
        for (int y : {100, 107}) {
            for (int x = 144; x < 320; x++) {
                bool on = x >= c.sprite0_x && x < c.sprite0_x + 32 && x >= c.left && x < c.right;
                ASSERT_EQ(pic.at(x, y), on ? GREEN : BLACK) << "sprite 0, " << x << "," << y;
            }
        }
        // Sprite 1: two cells from 12 pixels left of the picture.
        for (int y : {120, 127}) {
            for (int x = 0; x < 320; x++) {
                bool on = x >= c.left && x < c.left + 4;
                ASSERT_EQ(pic.at(x, y), on ? BLUE : BLACK) << "sprite 1, " << x << "," << y;
            }
        }
    }
}

}  // namespace
