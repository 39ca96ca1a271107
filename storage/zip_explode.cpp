// Imploded members: a sliding dictionary of 4 or 8 KB whose literals, match lengths and
// distances are prefix-coded with trees stored at the start of the member.
#include <cstring>

#include "storage/zip.h"

namespace {

constexpr uint32_t WINDOW_BYTES = 0x8000;
constexpr uint32_t WINDOW_MASK = WINDOW_BYTES - 1;
// Above this many compressed bytes the distance table gets a wider root.
constexpr uint32_t LARGE_MEMBER = 200000;

constexpr uint32_t FLAG_8K_DICTIONARY = 2;
constexpr uint32_t FLAG_LITERAL_TREE = 4;

uint8_t window[WINDOW_BYTES];
uint32_t window_fill;  // bytes of the window not yet sent to the output

// Reads a tree's coded length list: a byte giving the count of bytes that follow, minus
// one; each of them gives (high nibble + 1) codes of (low nibble + 1) bits.
int read_lengths(uint8_t* lengths, int size) {
    if (!zip_need_bits(8)) return ZIP_DECODE_BAD_LIST;
    int bytes = int(zip_take_bits(8)) + 1;
    int filled = 0;
    for (int i = 0; i < bytes; i++) {
        if (!zip_need_bits(8)) return ZIP_DECODE_BAD_LIST;
        uint32_t b = zip_take_bits(8);
        int codes = int(b >> 4) + 1;
        if (filled + codes > size) return ZIP_DECODE_BAD_LIST;
        std::memset(lengths + filled, int(b & 15) + 1, size_t(codes));
        filled += codes;
    }
    return filled == size ? ZIP_DECODE_OK : ZIP_DECODE_BAD_LIST;
}

// Decodes one code. The method stores code bits inverted, so the tables are indexed with
// the complement of the buffered bits. Returns 0 with the entry, -1 when the input ends
// inside the code, ZIP_DECODE_BAD_CODE for a code the table does not hold.
int decode(const zip_huff_table* t, const zip_huff_entry** out) {
    zip_need_bits(32);
    uint64_t bits = ~zip_bits.buffer;
    const zip_huff_entry* e = &t->entries[bits & ((1u << t->root_bits) - 1)];
    int used = 0;
    if (e->op == ZIP_HUFF_LINK) {
        used = t->root_bits;
        e = &t->entries[e->val + uint32_t((bits >> used) & ((1u << e->bits) - 1))];
    }
    if (e->op == ZIP_HUFF_INVALID) return zip_bits.count < 16 ? -1 : ZIP_DECODE_BAD_CODE;
    used += e->bits;
    if (used > zip_bits.count) return -1;
    zip_take_bits(used);
    *out = e;
    return 0;
}

int build(const uint8_t* lengths, int count, int simple, const uint16_t* bases, const uint8_t* extras,
          zip_huff_table** out, int bits) {
    int rc = zip_build_huffman(lengths, count, simple, bases, extras, out, &bits);
    if (rc != ZIP_DECODE_OK) {
        zip_free_huffman(*out);
        *out = nullptr;
    }
    return rc;
}

int decode_member(const zip_huff_table* literals, const zip_huff_table* lengths_table,
                  const zip_huff_table* distances, int low_bits) {
    uint32_t& wp = window_fill;
    while (zip_decode_left > 0) {
        if (!zip_need_bits(1)) return ZIP_DECODE_SHORT;
        if (zip_take_bits(1)) {
            uint8_t c;
            if (literals) {
                const zip_huff_entry* e;
                int rc = decode(literals, &e);
                if (rc) return rc < 0 ? ZIP_DECODE_SHORT : rc;
                c = uint8_t(e->val);
            } else {
                if (!zip_need_bits(8)) return ZIP_DECODE_SHORT;
                c = uint8_t(zip_take_bits(8));
            }
            window[wp++] = c;
            zip_decode_left--;
            if (wp == WINDOW_BYTES) {
                zip_flush_window(window, wp);
                wp = 0;
            }
            continue;
        }
        if (!zip_need_bits(low_bits)) return ZIP_DECODE_SHORT;
        uint32_t distance = zip_take_bits(low_bits);
        const zip_huff_entry* e;
        int rc = decode(distances, &e);
        if (rc) return rc < 0 ? ZIP_DECODE_SHORT : rc;
        distance += e->val;
        rc = decode(lengths_table, &e);
        if (rc) return rc < 0 ? ZIP_DECODE_SHORT : rc;
        uint32_t length = e->val;
        if (e->op) {
            if (!zip_need_bits(e->op)) return ZIP_DECODE_SHORT;
            length += zip_take_bits(e->op);
        }
        // Positions never written still hold the zeros the window started with.
        uint32_t from = (wp - distance) & WINDOW_MASK;
        while (length > 0 && zip_decode_left > 0) {
            window[wp++] = window[from];
            from = (from + 1) & WINDOW_MASK;
            length--;
            zip_decode_left--;
            if (wp == WINDOW_BYTES) {
                zip_flush_window(window, wp);
                wp = 0;
            }
        }
    }
    return ZIP_DECODE_OK;
}

}  // namespace

int zip_explode() {
    unz_member* m = zip_current_member;
    if (!m) return ZIP_DECODE_SHORT;
    bool whole = zip_decode_left == m->uncompressed_left;
    bool literal_tree = (m->flags & FLAG_LITERAL_TREE) != 0;
    bool big_dictionary = (m->flags & FLAG_8K_DICTIONARY) != 0;
    int low_bits = big_dictionary ? 7 : 6;

    uint16_t length_bases[64], distance_bases[64];
    uint8_t length_extras[64], distance_extras[64];
    for (int i = 0; i < 64; i++) {
        length_bases[i] = uint16_t(i + (literal_tree ? 3 : 2));
        length_extras[i] = i == 63 ? 8 : 0;
        distance_bases[i] = uint16_t((i << low_bits) + 1);
        distance_extras[i] = 0;
    }

    zip_reset_bits();
    std::memset(window, 0, sizeof window);
    window_fill = 0;
    uint8_t lengths[256];
    zip_huff_table *literals = nullptr, *length_table = nullptr, *distances = nullptr;
    int rc = ZIP_DECODE_OK;
    if (literal_tree) {
        rc = read_lengths(lengths, 256);
        if (rc == ZIP_DECODE_OK) rc = build(lengths, 256, 256, nullptr, nullptr, &literals, 9);
    }
    if (rc == ZIP_DECODE_OK) {
        rc = read_lengths(lengths, 64);
        if (rc == ZIP_DECODE_OK) rc = build(lengths, 64, 0, length_bases, length_extras, &length_table, 7);
    }
    if (rc == ZIP_DECODE_OK) {
        rc = read_lengths(lengths, 64);
        int bits = m->compressed_size > LARGE_MEMBER ? 8 : 7;
        if (rc == ZIP_DECODE_OK) rc = build(lengths, 64, 0, distance_bases, distance_extras, &distances, bits);
    }
    if (rc == ZIP_DECODE_OK) rc = decode_member(literals, length_table, distances, low_bits);
    // What was decoded before a failure still goes out.
    zip_flush_window(window, window_fill);
    zip_free_huffman(literals);
    zip_free_huffman(length_table);
    zip_free_huffman(distances);
    if (rc == ZIP_DECODE_OK && whole && m->compressed_left > 0) rc = ZIP_DECODE_LEFT_OVER;
    return rc;
}
