#pragma once
// Pixel helpers shared by the two renderers: one pattern row becomes eight colour
// indices in one 64-bit store, transparent pixels masked out without branches.
#include <bit>
#include <cstdint>
#include <cstring>

// Spreads the 8 nibbles of a pattern row over 8 bytes in the order the pixels lie in
// memory, leftmost pixel first; a flipped row puts its last nibble first.
inline uint64_t vdp_row_pixels(uint32_t row, bool hflip) {
    uint64_t v = row;
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    v = (v | v << 8) & 0x00FF00FF00FF00FFull;
    v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
    // v now holds nibble k (counted from the low end) in byte k.
    bool reverse = std::endian::native == std::endian::little ? !hflip : hflip;
    return reverse ? __builtin_bswap64(v) : v;
}

// 0xFF in every byte whose pixel is not 0 (pixel bytes are 0-15).
inline uint64_t vdp_opaque_mask(uint64_t pixels) {
    uint64_t top = (pixels + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
    return (top >> 7) * 0xFF;
}

// Palette x 16 added to every byte.
inline uint64_t vdp_palette_bytes(int palette) {
    return uint64_t(palette << 4) * 0x0101010101010101ull;
}

inline void vdp_store8(uint8_t* dst, uint64_t value) {
    std::memcpy(dst, &value, 8);
}

// Writes the non-zero pixels of `pixels` (plus the palette bytes) over dst.
inline void vdp_merge8(uint8_t* dst, uint64_t pixels, uint64_t palette) {
    uint64_t mask = vdp_opaque_mask(pixels);
    uint64_t old;
    std::memcpy(&old, dst, 8);
    old = (old & ~mask) | ((pixels + palette) & mask);
    std::memcpy(dst, &old, 8);
}
