#pragma once
// Pixel helpers shared by the two renderers: one pattern row becomes eight colour
// indices in one 64-bit store, transparent pixels masked out without branches.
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

// The 8 rows of a cell from its 32 pattern bytes: row r's pixels into rows[r] as
// vdp_row_pixels_at gives them. False when every pixel is 0.
inline bool vdp_cell_pixels_at(const uint8_t* pattern, bool hflip, uint64_t rows[8]) {
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
        __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
        __m128i zero = _mm_setzero_si128();
        __m128i any = _mm_or_si128(top, bottom);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            for (int r = 0; r < 8; r++) rows[r] = 0;
            return false;
        }
        __m128i nibble = _mm_set1_epi8(0x0F);
        __m128i top_hi = _mm_and_si128(_mm_srli_epi16(top, 4), nibble);
        __m128i top_lo = _mm_and_si128(top, nibble);
        __m128i bottom_hi = _mm_and_si128(_mm_srli_epi16(bottom, 4), nibble);
        __m128i bottom_lo = _mm_and_si128(bottom, nibble);
        // Each byte's high nibble, then its low one: rows in screen order, two a register.
        __m128i* out = reinterpret_cast<__m128i*>(rows);
        _mm_storeu_si128(out, _mm_unpacklo_epi8(top_hi, top_lo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(top_hi, top_lo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(bottom_hi, bottom_lo));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(bottom_hi, bottom_lo));
        if (hflip)
            for (int r = 0; r < 8; r++) rows[r] = __builtin_bswap64(rows[r]);
        return true;
    }
#endif
    uint64_t any = 0;
    for (int r = 0; r < 8; r++) {
        rows[r] = vdp_row_pixels_at(pattern + 4 * r, hflip);
        any |= rows[r];
    }
    return any != 0;
}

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
