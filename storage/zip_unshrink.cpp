// Shrunk members: LZW with codes of 9 to 13 bits, where code 256 escapes to a control
// code that widens the codes or frees the dictionary's leaves.
#include <cstring>

#include "storage/zip.h"

namespace {

constexpr int CODES = 8192;
constexpr uint16_t ESCAPE = 256;
constexpr uint16_t FIRST_FREE = 257;
constexpr uint16_t NO_PARENT = 0xFFFE;  // a byte's own code
constexpr uint16_t FREE = 0xFFFF;       // a code not in the dictionary
constexpr int MAX_CODE_BITS = 13;

uint16_t parent[CODES];
uint8_t value[CODES];
// Strings are built here from their end; the longest holds every code once.
uint8_t stack[CODES + 1];
bool has_child[CODES];
uint32_t next_free;

void find_next_free(uint32_t from) {
    next_free = from;
    while (next_free < uint32_t(CODES) && parent[next_free] != FREE) next_free++;
}

// Frees every dictionary entry that no other entry continues.
void partial_clear() {
    std::memset(has_child, 0, sizeof has_child);
    for (int c = FIRST_FREE; c < CODES; c++)
        if (parent[c] != FREE && parent[c] >= FIRST_FREE && parent[c] < CODES) has_child[parent[c]] = true;
    for (int c = FIRST_FREE; c < CODES; c++)
        if (parent[c] != FREE && !has_child[c]) parent[c] = FREE;
    find_next_free(FIRST_FREE);
}

void emit(const uint8_t* from, uint32_t n) {
    if (n > zip_decode_left) n = zip_decode_left;
    zip_flush_window(from, n);
    zip_decode_left -= n;
}

int run() {
    for (int c = 0; c < 256; c++) {
        parent[c] = NO_PARENT;
        value[c] = uint8_t(c);
    }
    for (int c = 256; c < CODES; c++) {
        parent[c] = FREE;
        value[c] = 0;
    }
    next_free = FIRST_FREE;
    int code_bits = 9;

    if (zip_decode_left == 0) return ZIP_DECODE_OK;
    if (!zip_need_bits(code_bits)) return ZIP_DECODE_SHORT;
    uint32_t previous = zip_take_bits(code_bits);
    if (previous > 255) return ZIP_DECODE_BAD_CODE;
    uint8_t lead = uint8_t(previous);
    emit(&lead, 1);

    while (zip_decode_left > 0) {
        if (!zip_need_bits(code_bits)) return ZIP_DECODE_SHORT;
        uint32_t code = zip_take_bits(code_bits);
        if (code == ESCAPE) {
            if (!zip_need_bits(code_bits)) return ZIP_DECODE_SHORT;
            uint32_t control = zip_take_bits(code_bits);
            if (control == 1) {
                // Codes wider than 13 bits do not exist: the data ends here.
                if (code_bits == MAX_CODE_BITS) return ZIP_DECODE_SHORT;
                code_bits++;
            } else if (control == 2) {
                partial_clear();
            }
            continue;
        }

        uint8_t* sp = stack + sizeof stack;
        uint32_t c = code;
        if (parent[code] == FREE) {
            // Only the entry about to be made may be used before it exists: it is the
            // previous string followed by its own first byte.
            if (code != next_free) return ZIP_DECODE_BAD_CODE;
            *--sp = lead;
            c = previous;
        }
        while (c >= FIRST_FREE) {
            if (parent[c] == FREE || sp == stack + 1) return ZIP_DECODE_BAD_CODE;
            *--sp = value[c];
            c = parent[c];
        }
        *--sp = uint8_t(c);
        lead = *sp;
        emit(sp, uint32_t(stack + sizeof stack - sp));

        if (next_free < uint32_t(CODES)) {
            parent[next_free] = uint16_t(previous);
            value[next_free] = lead;
            find_next_free(next_free + 1);
        }
        previous = code;
    }
    return ZIP_DECODE_OK;
}

}  // namespace

int zip_unshrink() {
    if (!zip_current_member) return ZIP_DECODE_SHORT;
    zip_reset_bits();
    return run();
}
