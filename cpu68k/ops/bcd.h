#pragma once
// Decimal arithmetic on packed bytes (two digits, 0x00-0x99), with X as carry in.
//
// Adding, the units are corrected (+6) when their binary sum exceeds 9, and the tens
// (+0x60, with a carry out) when the binary sum of the bytes exceeds 0x99. The tens are
// decided on the sum before the units correction: with bytes that are not valid
// decimal the 68000 gives 0x89 + 0x0B + X = 0x9B with no carry (a processor vector
// pins it); for valid operands both orders agree.
// Subtracting, the corrections follow the borrows of the binary difference: -6 when the
// units borrowed, -0x60 when the whole byte did, and the decimal borrow out is that
// byte borrow or one that the correction itself makes. With digits that are not valid
// decimal this gives 0x10 - 0x0E = 0xFC with a borrow, as the 68000 does (a units
// correction that reaches into the tens does not bring on the tens correction).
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
    uint32_t diff = (d - s - x) & 0xFF;
    // Bit 3 and bit 7 of this are the borrows out of the units and out of the byte.
    uint32_t borrows = ((~d & s) | (diff & ~d) | (diff & s)) & 0x88;
    uint32_t correction = borrows - (borrows >> 2);   // 0x08 -> 0x06, 0x80 -> 0x60
    uint32_t r = (diff - correction) & 0xFF;
    bool borrow = ((borrows | (~diff & r)) & 0x80) != 0;
    return {r, borrow, (diff & ~r & 0x80) != 0};
}
