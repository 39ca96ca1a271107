#pragma once
// Cartridge images for the ROM image's tests, built from the image formats' definitions.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/storage/test_support.h"

namespace rom_support {

// A cartridge of `size` bytes: a standard header and deterministic content after it.
inline std::vector<uint8_t> make_rom(size_t size, const char* io = "J", const char* region = "JUE", uint32_t seed = 1) {
    std::vector<uint8_t> rom = test_support::pattern_bytes(size, seed);
    auto text = [&](size_t at, const char* s) {
        for (size_t i = 0; s[i] && at + i < rom.size(); i++) rom[at + i] = uint8_t(s[i]);
    };
    if (size >= 11) rom[8] = rom[9] = rom[10] = 0;
    if (size >= 0x200) {
        std::memset(rom.data() + 0x100, ' ', 0x100);
        text(0x100, "SEGA MEGA DRIVE ");
        text(0x110, "(C)ROVA 2025.JAN");
        text(0x120, "TEST CARTRIDGE");
        text(0x150, "TEST CARTRIDGE");
        text(0x180, "GM 00000000-00");
        text(0x190, io);
        text(0x1F0, region);
    }
    return rom;
}

// The sum of the big-endian words after the header, as the header's checksum word.
inline uint16_t word_sum(const std::vector<uint8_t>& rom) {
    uint16_t sum = 0;
    for (size_t i = 0x200; i + 1 < rom.size(); i += 2) sum = uint16_t(sum + (rom[i] << 8 | rom[i + 1]));
    return sum;
}

inline void set_checksum(std::vector<uint8_t>& rom, uint16_t v) {
    rom[0x18E] = uint8_t(v >> 8);
    rom[0x18F] = uint8_t(v);
}

// The interleaved form: a 512-byte header, then per 16 KB block its odd bytes and then
// its even bytes. `marked` puts the 0xAA 0xBB 0x06 mark into the header.
inline std::vector<uint8_t> interleave(const std::vector<uint8_t>& rom, bool marked = true) {
    std::vector<uint8_t> out(512, 0);
    out[0] = uint8_t(rom.size() / 16384);
    if (marked) {
        out[8] = 0xAA;
        out[9] = 0xBB;
        out[10] = 0x06;
    }
    for (size_t block = 0; block < rom.size() / 16384; block++) {
        const uint8_t* b = rom.data() + block * 16384;
        for (size_t j = 0; j < 8192; j++) out.push_back(b[2 * j + 1]);
        for (size_t j = 0; j < 8192; j++) out.push_back(b[2 * j]);
    }
    return out;
}

}  // namespace rom_support
