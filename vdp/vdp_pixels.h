#pragma once
// Pixel helpers shared by the two renderers: one pattern row becomes eight colour
// indices in one 64-bit store, transparent pixels masked out without branches, and a
// whole cell becomes four registers of two rows each.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same from the row's 4 bytes as they lie in VRAM.
inline uint64_t vdp_row_pixels_at(const uint8_t* row, bool hflip) {
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // Each byte's high nibble, then its low nibble: the pixels in screen order.
        uint32_t raw;
        std::memcpy(&raw, row, 4);
        __m128i bytes = _mm_cvtsi32_si128(int(raw));
        __m128i low = _mm_set1_epi8(0x0F);
        __m128i right = _mm_and_si128(bytes, low);
        __m128i left = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
        uint64_t v = uint64_t(_mm_cvtsi128_si64(_mm_unpacklo_epi8(left, right)));
        return hflip ? __builtin_bswap64(v) : v;
    }
#endif
    uint32_t v = uint32_t(row[0]) << 24 | uint32_t(row[1]) << 16 | uint32_t(row[2]) << 8 | row[3];
    return vdp_row_pixels(v, hflip);
}

#if defined(__SSE2__)
// A cell's 32 pattern bytes as its 8 rows of pixel bytes in the order they are shown,
// flips applied: two rows a register, leftmost pixel in the lowest byte (little-endian
// hosts). False, with nothing decoded, when every pixel is 0.
inline bool vdp_cell_registers(const uint8_t* pattern, bool hflip, bool vflip, __m128i out[4]) {
    __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));         // rows 0-3
    __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16)); // rows 4-7
    __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), zero)) == 0xFFFF) return false;
    if (vflip) {
        __m128i t = _mm_shuffle_epi32(bottom, 0x1B);
        bottom = _mm_shuffle_epi32(top, 0x1B);
        top = t;
    }
    if (hflip) {
        // Each row's 4 bytes in reverse order; below, each byte's low nibble goes first.
        top = _mm_shufflehi_epi16(_mm_shufflelo_epi16(top, 0xB1), 0xB1);
        bottom = _mm_shufflehi_epi16(_mm_shufflelo_epi16(bottom, 0xB1), 0xB1);
        top = _mm_or_si128(_mm_slli_epi16(top, 8), _mm_srli_epi16(top, 8));
        bottom = _mm_or_si128(_mm_slli_epi16(bottom, 8), _mm_srli_epi16(bottom, 8));
    }
    __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i top_hi = _mm_and_si128(_mm_srli_epi16(top, 4), nibble);
    __m128i top_lo = _mm_and_si128(top, nibble);
    __m128i bottom_hi = _mm_and_si128(_mm_srli_epi16(bottom, 4), nibble);
    __m128i bottom_lo = _mm_and_si128(bottom, nibble);
    if (hflip) {
        out[0] = _mm_unpacklo_epi8(top_lo, top_hi);
        out[1] = _mm_unpackhi_epi8(top_lo, top_hi);
        out[2] = _mm_unpacklo_epi8(bottom_lo, bottom_hi);
        out[3] = _mm_unpackhi_epi8(bottom_lo, bottom_hi);
    } else {
        out[0] = _mm_unpacklo_epi8(top_hi, top_lo);
        out[1] = _mm_unpackhi_epi8(top_hi, top_lo);
        out[2] = _mm_unpacklo_epi8(bottom_hi, bottom_lo);
        out[3] = _mm_unpackhi_epi8(bottom_hi, bottom_lo);
    }
    return true;
}
#endif

// 0xFF in every byte whose pixel is not 0 (pixel bytes are 0-15).
inline uint64_t vdp_opaque_mask(uint64_t pixels) {
    uint64_t top = (pixels + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
    return (top >> 7) * 0xFF;
}

// Palette x 16 added to every byte.
constexpr uint64_t vdp_palette_bytes(int palette) {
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
