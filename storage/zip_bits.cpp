// What the decoders of the older methods share: the member's byte source, the bit
// buffer, the output and the prefix-code tables.
#include <climits>
#include <cstring>
#include <new>

#include "storage/abstractIO.h"
#include "storage/zip.h"

zip_bit_state zip_bits;
uint32_t zip_decode_left;

// Refills the member's input in blocks of at most ZIP_INPUT_BYTES, starting at next_position plus
// bytes_before. For example, 40000 compressed bytes load as 16384, 16384 and then 7232. A failed
// or short refill returns -1 and leaves the counters as they were.
int zip_read_byte(uint8_t* out) {
    unz_member* m = zip_current_member;
    if (!m || !m->input) return 0;
    if (m->stream.avail_in == 0) {
        if (m->compressed_left == 0) return 0;
        uint32_t load = m->compressed_left < uint32_t(ZIP_INPUT_BYTES) ? m->compressed_left : uint32_t(ZIP_INPUT_BYTES);
        uint64_t at = m->next_position + m->bytes_before;
        // aio_lseek takes an int, so offsets past INT_MAX count as a device failure.
        if (at > uint64_t(INT_MAX)) return -1;
        int r = aio_lseek(m->fd, int(at), 0);
        // The seek must land exactly on the wanted byte, or the read would take the wrong data.
        if (r < 0 || uint64_t(r) != at) return -1;
        if (aio_read(m->fd, m->input, int(load)) != int(load)) return -1;
        m->next_position += load;
        m->compressed_left -= load;
        m->stream.next_in = m->input;
        m->stream.avail_in = load;
    }
    *out = *m->stream.next_in++;
    m->stream.avail_in--;
    return 8;
}

void zip_reset_bits() {
    zip_bits = {};
}

// Stops at 57 bits or more, so each added byte still fits: a byte added at count 56 fills bits 56
// to 63. end is set only when this call added nothing, even if bits remain from earlier.
void zip_fill_bits() {
    bool added = false;
    while (zip_bits.count <= 56) {
        uint8_t b;
        if (zip_read_byte(&b) != 8) break;
        zip_bits.buffer |= uint64_t(b) << zip_bits.count;
        zip_bits.count += 8;
        added = true;
    }
    zip_bits.end = !added;
}

void zip_flush_window(const uint8_t* from, uint32_t n) {
    unz_member* m = zip_current_member;
    if (!m || n == 0) return;
    // Output beyond avail_out is dropped, and the CRC covers only the bytes copied.
    uint32_t copy = n < m->stream.avail_out ? n : m->stream.avail_out;
    if (copy == 0) return;
    std::memcpy(m->stream.next_out, from, copy);
    m->crc = uint32_t(crc32(m->crc, m->stream.next_out, copy));
    m->stream.next_out += copy;
    m->stream.avail_out -= copy;
    m->stream.total_out += copy;
}

namespace {

constexpr int MAX_CODE_BITS = 16;

// Codes are built most significant bit first but read lowest bit first. For example, code 011 of
// length 3 becomes 110.
uint32_t reverse_bits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; i++) {
        r = r << 1 | (code & 1);
        code >>= 1;
    }
    return r;
}

zip_huff_table* new_table(int root_bits, uint32_t size) {
    zip_huff_table* t = new (std::nothrow) zip_huff_table();
    if (!t) return nullptr;
    t->entries = new (std::nothrow) zip_huff_entry[size];
    if (!t->entries) {
        delete t;
        return nullptr;
    }
    t->next = nullptr;
    t->root_bits = root_bits;
    t->size = size;
    // Every entry starts invalid, so indexes that no code reaches decode as ZIP_HUFF_INVALID.
    for (uint32_t i = 0; i < size; i++) t->entries[i] = {ZIP_HUFF_INVALID, 0, 0, 0};
    return t;
}

}  // namespace

int zip_build_huffman(const uint8_t* lengths, int count, int simple, const uint16_t* bases,
                      const uint8_t* extras, zip_huff_table** out, int* lookup_bits) {
    *out = nullptr;
    int per_length[MAX_CODE_BITS + 1] = {};
    for (int i = 0; i < count; i++) {
        if (lengths[i] > MAX_CODE_BITS) return ZIP_DECODE_BAD_LENGTHS;
        per_length[lengths[i]]++;
    }
    // Length 0 marks an unused symbol and takes no code.
    per_length[0] = 0;
    int max_length = 0;
    for (int len = MAX_CODE_BITS; len >= 1 && max_length == 0; len--)
        if (per_length[len]) max_length = len;
    if (max_length == 0) {
        // No codes at all: a table where every code is invalid.
        *out = new_table(1, 2);
        if (!*out) return ZIP_DECODE_NO_MEMORY;
        *lookup_bits = 1;
        return ZIP_DECODE_OK;
    }
    // Codes left free at each length; below 0 the lengths ask for more codes than exist.
    int left = 1;
    for (int len = 1; len <= MAX_CODE_BITS; len++) {
        left = left * 2 - per_length[len];
        if (left < 0) return ZIP_DECODE_BAD_LENGTHS;
    }

    int root = *lookup_bits;
    // The root width is clamped to between 1 and the longest code.
    if (root > max_length) root = max_length;
    if (root < 1) root = 1;
    *lookup_bits = root;

    // Canonical codes: shorter codes first, and in symbol order within one length.
    uint32_t next_code[MAX_CODE_BITS + 2] = {};
    uint32_t code = 0;
    for (int len = 1; len <= MAX_CODE_BITS; len++) {
        // For lengths {2,1,3,3}: next_code[1]=0, next_code[2]=(0+1)<<1=2, and
        // next_code[3]=(2+1)<<1=6. Symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110
        // and 111.
        code = (code + uint32_t(per_length[len - 1])) << 1;
        next_code[len] = code;
    }

    // Sub-table widths: for each root index, the longest code that starts with it.
    uint32_t root_size = 1u << root;
    uint8_t* sub_bits = new (std::nothrow) uint8_t[root_size];
    if (!sub_bits) return ZIP_DECODE_NO_MEMORY;
    std::memset(sub_bits, 0, root_size);
    uint32_t codes[MAX_CODE_BITS + 2];
    std::memcpy(codes, next_code, sizeof codes);
    for (int i = 0; i < count; i++) {
        int len = lengths[i];
        if (len <= root) continue;
        // After reversal, the low root bits are the first bits read, which index the root table.
        uint32_t r = reverse_bits(codes[len]++, len);
        uint32_t p = r & (root_size - 1);
        if (uint8_t(len - root) > sub_bits[p]) sub_bits[p] = uint8_t(len - root);
    }
    uint32_t size = root_size;
    for (uint32_t p = 0; p < root_size; p++)
        if (sub_bits[p]) size += 1u << sub_bits[p];
    zip_huff_table* t = new_table(root, size);
    if (!t) {
        delete[] sub_bits;
        return ZIP_DECODE_NO_MEMORY;
    }
    uint32_t at = root_size;
    for (uint32_t p = 0; p < root_size; p++) {
        if (!sub_bits[p]) continue;
        // A link's val is the index of its sub-table's first entry; its bits are that sub-table's
        // index width.
        t->entries[p] = {ZIP_HUFF_LINK, sub_bits[p], 0, at};
        at += 1u << sub_bits[p];
    }

    std::memcpy(codes, next_code, sizeof codes);
    for (int i = 0; i < count; i++) {
        int len = lengths[i];
        if (len == 0) continue;
        zip_huff_entry e;
        if (i < simple) e = {0, 0, 0, uint32_t(i)};
        else e = {extras ? extras[i - simple] : uint8_t(0), 0, 0, bases ? bases[i - simple] : uint32_t(i)};
        uint32_t r = reverse_bits(codes[len]++, len);
        if (len <= root) {
            e.bits = uint8_t(len);
            // A short code fills every root slot whose low len bits match it. For example, with
            // root 4 and len 2, r=1 fills slots 1, 5, 9 and 13.
            for (uint32_t k = r; k < root_size; k += 1u << len) t->entries[k] = e;
        } else {
            const zip_huff_entry& link = t->entries[r & (root_size - 1)];
            int sub_len = len - root;
            e.bits = uint8_t(sub_len);
            uint32_t sub_size = 1u << link.bits;
            // Inside its sub-table, a code is indexed by the bits after the root and repeated with
            // a stride of 1 << sub_len.
            for (uint32_t k = r >> root; k < sub_size; k += 1u << sub_len) t->entries[link.val + k] = e;
        }
    }
    delete[] sub_bits;
    *out = t;
    // An incomplete set still yields a usable table, which is why *out is set before the result.
    return left > 0 ? ZIP_DECODE_BAD_CODE : ZIP_DECODE_OK;
}

void zip_free_huffman(zip_huff_table* table) {
    // Frees the whole chain linked through next, entries first and then each table.
    while (table) {
        zip_huff_table* next = table->next;
        delete[] table->entries;
        delete table;
        table = next;
    }
}
