/*
 * Backs the 68000 with one flat, zero-filled byte array for tests. Pages below 0xE00 are pointed
 * at handlers that index that array by the masked address and assemble words and longs high byte
 * first. Call cpu68k_test_install_memory before running code.
 */
#include "cpu68k/cpu68k_test.h"

#include <new>

#include "cpu68k/mem68k.h"

namespace {

// Null until cpu68k_test_memory allocates it, or if that allocation failed; later calls reuse the
// same array.
uint8_t* flat;

uint8_t* memptr_flat(uint32_t a) { return flat + a; }
uint8_t fetch_flat_byte(uint32_t a) { return flat[a]; }
uint16_t fetch_flat_word(uint32_t a) { return uint16_t(flat[a] << 8 | flat[a + 1]); }
uint32_t fetch_flat_long(uint32_t a) {
    return uint32_t(flat[a]) << 24 | uint32_t(flat[a + 1]) << 16 | uint32_t(flat[a + 2]) << 8 | flat[a + 3];
}
void store_flat_byte(uint32_t a, uint8_t v) { flat[a] = v; }
void store_flat_word(uint32_t a, uint16_t v) {
    flat[a] = uint8_t(v >> 8);
    flat[a + 1] = uint8_t(v);
}
void store_flat_long(uint32_t a, uint32_t v) {
    store_flat_word(a, uint16_t(v >> 16));
    store_flat_word(a + 2, uint16_t(v));
}

}  // namespace

uint8_t* cpu68k_test_memory() {
    // The trailing () zero-fills the bytes, and nothrow makes a failed allocation return null.
    if (!flat) flat = new (std::nothrow) uint8_t[CPU68K_TEST_MEMORY_BYTES]();
    return flat;
}

uint8_t* cpu68k_test_install_memory() {
    if (!cpu68k_test_memory()) return nullptr;
    // Pages 0-0xDFF cover 0x000000-0xDFFFFF; the work RAM pages from 0xE00 keep whatever handlers
    // they had.
    for (int p = 0; p < 0xE00; p++) {
        mem68k_memptr_table[p] = memptr_flat;
        mem68k_fetch_byte_table[p] = fetch_flat_byte;
        mem68k_fetch_word_table[p] = fetch_flat_word;
        mem68k_fetch_long_table[p] = fetch_flat_long;
        mem68k_store_byte_table[p] = store_flat_byte;
        mem68k_store_word_table[p] = store_flat_word;
        mem68k_store_long_table[p] = store_flat_long;
    }
    return flat;
}
