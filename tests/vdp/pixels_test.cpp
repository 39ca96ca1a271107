// Pattern rows to pixel bytes: both ways of reading a row agree with the row's nibbles
// taken one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vdp/vdp_pixels.h"

namespace {

// Pixel k of a row is its k-th nibble from the top; a flipped row reads from the end.
uint8_t nibble(uint32_t row, int k, bool hflip) {
    int n = hflip ? 7 - k : k;
    return uint8_t(row >> (28 - 4 * n) & 0xF);
}

struct row_case {
    const char* name;
    uint32_t row;
};

const row_case ROWS[] = {
    {"empty", 0x00000000},
    {"every pixel 15", 0xFFFFFFFF},
    {"counting up", 0x01234567},
    {"counting down", 0xFEDCBA98},
    {"one pixel at the left", 0x10000000},
    {"one pixel at the right", 0x0000000E},
    {"alternate", 0x0F0F0F0F},
};

TEST(VdpPixels, RowsFromVramMatchTheirNibbles) {
    for (const row_case& c : ROWS) {
        for (bool hflip : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hflip ? ", flipped" : ""));
            const uint8_t bytes[4] = {uint8_t(c.row >> 24), uint8_t(c.row >> 16), uint8_t(c.row >> 8),
                                      uint8_t(c.row)};
            uint64_t from_vram = vdp_row_pixels_at(bytes, hflip);
            uint64_t from_word = vdp_row_pixels(c.row, hflip);
            uint8_t a[8], b[8];
            std::memcpy(a, &from_vram, 8);
            std::memcpy(b, &from_word, 8);
            for (int k = 0; k < 8; k++) {
                EXPECT_EQ(a[k], nibble(c.row, k, hflip)) << "pixel " << k;
                EXPECT_EQ(b[k], nibble(c.row, k, hflip)) << "pixel " << k;
            }
            uint64_t mask = vdp_opaque_mask(from_vram);
            uint8_t m[8];
            std::memcpy(m, &mask, 8);
            for (int k = 0; k < 8; k++) EXPECT_EQ(m[k], a[k] ? 0xFF : 0x00) << "mask " << k;
        }
    }
}

}  // namespace
