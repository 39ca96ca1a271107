#pragma once
// Decimal arithmetic on packed bytes (two digits, 0x00-0x99), with X as carry in.
//
// Adding, the units are corrected (+6) when their binary sum exceeds 9, and the tens
// (+0x60, with a carry out) when the binary sum of the bytes exceeds 0x99. The tens are
// decided on the sum before the units correction: with bytes that are not valid
// decimal the 68000 gives 0x89 + 0x0B + X = 0x9B with no carry (a processor vector
// pins it); for valid operands both orders agree.
// Subtracting, the units are corrected (-6) when they borrow, and the tens (-0x60, with
// a borrow out) when the difference is still negative after that.
#include <cstdint>

struct cpu68k_bcd_result {
    uint32_t value;  // the result byte
    bool carry;      // decimal carry or borrow out: C and X
    bool overflow;   // V: bit 7 changed the wrong way under the correction
};

inline cpu68k_bcd_result cpu68k_bcd_add(uint32_t d, uint32_t s, uint32_t x) {
    uint32_t sum = d + s + x;
    uint32_t units = (d & 0xF) + (s & 0xF) + x;
    uint32_t r = sum;
    if (units > 9) r += 0x06;
    bool carry = sum > 0x99;
    if (carry) r += 0x60;
    r &= 0xFF;
    return {r, carry, (~sum & r & 0x80) != 0};
}

// d - s - x. (NBCD is 0 - s - x.)
inline cpu68k_bcd_result cpu68k_bcd_sub(uint32_t d, uint32_t s, uint32_t x) {
    int32_t diff = int32_t(d) - int32_t(s) - int32_t(x);
    int32_t units = int32_t(d & 0xF) - int32_t(s & 0xF) - int32_t(x);
    int32_t r = diff;
    if (units < 0) r -= 0x06;
    bool borrow = r < 0;
    if (borrow) r -= 0x60;
    uint32_t byte = uint32_t(r) & 0xFF;
    return {byte, borrow, (uint32_t(diff) & ~byte & 0x80) != 0};
}
