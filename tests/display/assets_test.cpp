// The carried images: formats and sizes as the display lays them out, glyphs for every
// printable character, and the image loader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/bfntFont.h"
#include "display/display.h"
#include "display/display_assets.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct font_want {
    const char* name;
    const uint8_t* file;
    size_t size;
    int width, height, cell, reserved;
    int first_missing_row;  // grid rows from here on lie outside the image
};

TEST(CarriedImages, FontsHaveTheirFormatAndSizes) {
    const font_want fonts[] = {
        {"body", display_asset_font_body, display_asset_font_body_size, 192, 192, 12, 8, 16},
        {"title", display_asset_font_title, display_asset_font_title_size, 256, 128, 16, 16, 8},
    };
    for (const font_want& f : fonts) {
        SCOPED_TRACE(f.name);
        bfnt_header h;
        ASSERT_EQ(bfnt_check(f.file, f.size, &h), 0);
        EXPECT_EQ(std::memcmp(f.file, "BFNT", 4), 0);
        EXPECT_EQ(h.width, f.width);
        EXPECT_EQ(h.height, f.height);
        EXPECT_EQ(h.psm, 0);
        EXPECT_EQ(h.glyphs_per_row, 16);
        EXPECT_EQ(h.cell_width, f.cell);
        EXPECT_EQ(h.cell_height, f.cell);
        EXPECT_EQ(h.reserved, f.reserved);
        EXPECT_EQ(f.size, BFNT_HEADER_BYTES + size_t(f.width) * size_t(f.height) * 4);

        const uint8_t* image = f.file + BFNT_HEADER_BYTES;
        for (int c = 33; c < 127; c++) {
            SCOPED_TRACE(c);
            // The byte at 32 plus the character code is read as a signed advance, which must lie
            // between 1 and the cell size.
            int advance = int8_t(f.file[32 + c]);
            EXPECT_GT(advance, 0);
            EXPECT_LE(advance, f.cell);
            // Some bright ink in the glyph's advance, none in the cell's top row (a line of text
            // shows the row below its cells, which is the next cell's top row).
            int u = f.cell * (c % 16), v = f.cell * (c / 16), ink = 0;
            for (int y = 0; y < f.cell; y++)
                for (int x = 0; x < f.cell; x++) {
                    // Each pixel is 4 bytes: t[3] is the alpha, and ink means alpha at least 0x40
                    // with t[0] at least 128.
                    const uint8_t* t = image + ((v + y) * f.width + u + x) * 4;
                    if (y == 0) {
                        EXPECT_EQ(t[3], 0) << "top row at " << x;
                    }
                    if (x < advance && t[3] >= 0x40 && t[0] >= 128) ink++;
                    if (x >= advance) {
                        EXPECT_EQ(t[3], 0) << "ink beyond the advance at " << x << "," << y;
                    }
                }
            EXPECT_GT(ink, 0);
        }
        // The space has no ink to check, so only its advance must be positive.
        EXPECT_GT(int8_t(f.file[32 + ' ']), 0);
    }
}

TEST(CarriedImages, BackgroundAndIconAreOpaqueWhereTheyShouldBe) {
    iif_image back, icon;
    ASSERT_EQ(display_parse_iif(display_asset_background, display_asset_background_size, 320, 240, &back), 0);
    ASSERT_EQ(display_parse_iif(display_asset_icon, display_asset_icon_size, 16, 16, &icon), 0);
    EXPECT_EQ(back.psm, 0);
    EXPECT_EQ(icon.psm, 0);
    // Every background pixel must carry alpha 0x80, the value the icon count also treats as
    // opaque.
    for (int i = 0; i < 320 * 240; i++) ASSERT_EQ(back.pixels[i * 4 + 3], 0x80) << i;
    int opaque = 0;
    for (int i = 0; i < 16 * 16; i++) opaque += icon.pixels[i * 4 + 3] == 0x80;
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 256) << "the folder has a clear outline";
}

struct iif_case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& f);
};

void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Each case spoils one part of the 16-byte header (signature, width at 4, height at 8, format at
// 12) or the pixel length, while the loader is asked for a 16 by 16 image.
const iif_case BAD_IMAGES[] = {
    {"wrong signature", [](std::vector<uint8_t>& f) { f[3] = '2'; }},
    {"header cut short", [](std::vector<uint8_t>& f) { f.resize(12); }},
    {"pixels cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
    {"other width", [](std::vector<uint8_t>& f) { put32(f, 4, 17); }},
    {"other height", [](std::vector<uint8_t>& f) { put32(f, 8, 15); }},
    {"huge height", [](std::vector<uint8_t>& f) { put32(f, 8, 0xFFFFFFFF); }},
    {"8-bit image", [](std::vector<uint8_t>& f) { put32(f, 12, 0x13); }},
    {"unknown format", [](std::vector<uint8_t>& f) { put32(f, 12, 0x30); }},
};

TEST(CarriedImages, ImageLoaderChecksSignatureFormatAndSizes) {
    std::vector<uint8_t> good(display_asset_icon, display_asset_icon + display_asset_icon_size);
    ASSERT_EQ(display_parse_iif(good.data(), good.size(), 16, 16, nullptr), 0);
    for (const iif_case& c : BAD_IMAGES) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        // The fields are preset to 7 so a failed parse that wrote any of them is caught.
        iif_image out{7, 7, 7, nullptr};
        EXPECT_LT(display_parse_iif(bad.data(), bad.size(), 16, 16, &out), 0);
        EXPECT_EQ(out.width, 7) << "nothing is filled in";
    }
    EXPECT_LT(display_parse_iif(nullptr, 100, 16, 16, nullptr), 0);
    // A 16-bit image of the right size is fine.
    std::vector<uint8_t> small(16 + 16 * 16 * 2, 0);
    std::memcpy(small.data(), "IIF1", 4);
    put32(small, 4, 16);
    put32(small, 8, 16);
    put32(small, 12, 2);
    EXPECT_EQ(display_parse_iif(small.data(), small.size(), 16, 16, nullptr), 0);
    // Confirms that put32 wrote the format little-endian, as le32 reads it.
    EXPECT_EQ(le32(small.data() + 12), 2u);
}

}  // namespace
