#pragma once
// The images the system carries, embedded at build time by tools/mkassets.
#include <cstddef>
#include <cstdint>

extern const uint8_t display_asset_background[];  // IIF1, 320 x 240, 32-bit
extern const size_t display_asset_background_size;
extern const uint8_t display_asset_icon[];        // IIF1, 16 x 16, 32-bit
extern const size_t display_asset_icon_size;
extern const uint8_t display_asset_font_body[];   // BFNT, 192 x 192, 12 x 12 cells
extern const size_t display_asset_font_body_size;
extern const uint8_t display_asset_font_title[];  // BFNT, 256 x 128, 16 x 16 cells
extern const size_t display_asset_font_title_size;
