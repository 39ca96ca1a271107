// Reduced members: bytes coded through per-byte follower sets, then expanded by a run
// of back-references introduced by the byte 144 (DLE).
#include <cstring>

#include "storage/zip.h"

namespace {

constexpr uint32_t WINDOW_BYTES = 0x4000;
constexpr uint32_t WINDOW_MASK = WINDOW_BYTES - 1;
constexpr uint8_t DLE = 144;

uint8_t window[WINDOW_BYTES];
uint32_t window_fill;
uint8_t followers[256][64];
uint8_t follower_count[256];

// Bits that index a follower set of n entries.
int index_bits(int n) {
    if (n == 0) return 8;
    int bits = 1;
    while ((1 << bits) < n) bits++;
    return bits;
}

// Each byte counts against zip_decode_left, and a full window is flushed and restarted at 0.
void put(uint8_t c) {
    window[window_fill++] = c;
    zip_decode_left--;
    if (window_fill == WINDOW_BYTES) {
        zip_flush_window(window, window_fill);
        window_fill = 0;
    }
}

// Loads the follower sets, byte 255 first: a 6-bit count, then that many bytes.
bool load_followers() {
    // A 6-bit count is at most 63, so every set fits its 64 slots.
    for (int i = 255; i >= 0; i--) {
        if (!zip_need_bits(6)) return false;
        int n = int(zip_take_bits(6));
        follower_count[i] = uint8_t(n);
        for (int j = 0; j < n; j++) {
            if (!zip_need_bits(8)) return false;
            followers[i][j] = uint8_t(zip_take_bits(8));
        }
    }
    return true;
}

int expand(int factor) {
    static const uint32_t length_mask[5] = {0, 127, 63, 31, 15};
    static const int distance_shift[5] = {0, 7, 6, 5, 4};
    static const uint32_t distance_mask[5] = {0, 1, 3, 7, 15};
    uint8_t last = 0;
    int state = 0;
    uint32_t v = 0, length = 0;
    while (zip_decode_left > 0) {
        uint8_t c;
        // The set is chosen by the previous decoded byte, DLE and its argument bytes included.
        int n = follower_count[last];
        if (n == 0) {
            if (!zip_need_bits(8)) return ZIP_DECODE_SHORT;
            c = uint8_t(zip_take_bits(8));
        } else {
            if (!zip_need_bits(1)) return ZIP_DECODE_SHORT;
            if (zip_take_bits(1)) {
                if (!zip_need_bits(8)) return ZIP_DECODE_SHORT;
                c = uint8_t(zip_take_bits(8));
            } else {
                int bits = index_bits(n);
                if (!zip_need_bits(bits)) return ZIP_DECODE_SHORT;
                uint32_t index = zip_take_bits(bits);
                if (index >= uint32_t(n)) return ZIP_DECODE_BAD_CODE;
                c = followers[last][index];
            }
        }
        last = c;

        // States: 0 is plain output, 1 follows a DLE, 2 waits for an extra length byte, and 3
        // waits for the low distance byte.
        switch (state) {
        case 0:
            if (c == DLE) state = 1;
            else put(c);
            break;
        case 1:
            if (c == 0) {
                put(DLE);
                state = 0;
            } else {
                // Example with factor 2: c = 0x85 gives length 5 and distance high bits 2, so the
                // distance becomes 2*256 + next byte + 1.
                v = c;
                length = v & length_mask[factor];
                // A length field at its largest value means another byte is added to it.
                state = length == length_mask[factor] ? 2 : 3;
            }
            break;
        case 2:
            length += c;
            state = 3;
            break;
        default: {
            uint32_t distance = ((v >> distance_shift[factor]) & distance_mask[factor]) * 256 + c + 1;
            // Positions never written still hold the zeros the window started with.
            uint32_t from = (window_fill - distance) & WINDOW_MASK;
            // A match copies length + 3 bytes and stops early when the output is complete.
            for (uint32_t k = length + 3; k > 0 && zip_decode_left > 0; k--) {
                put(window[from]);
                from = (from + 1) & WINDOW_MASK;
            }
            state = 0;
            break;
        }
        }
    }
    return ZIP_DECODE_OK;
}

}  // namespace

int zip_unreduce() {
    unz_member* m = zip_current_member;
    if (!m || m->method < ZIP_METHOD_REDUCED_1 || m->method > ZIP_METHOD_REDUCED_4) return ZIP_DECODE_SHORT;
    // The factor indexes the mask and shift tables in expand.
    int factor = int(m->method) - 1;
    zip_reset_bits();
    std::memset(window, 0, sizeof window);
    window_fill = 0;
    int rc = load_followers() ? expand(factor) : ZIP_DECODE_SHORT;
    // When nothing was left to produce, input running out is not an error; this covers a member
    // asked for zero bytes whose follower sets cannot even be read.
    if (rc == ZIP_DECODE_SHORT && zip_decode_left == 0) rc = ZIP_DECODE_OK;
    zip_flush_window(window, window_fill);
    return rc;
}
