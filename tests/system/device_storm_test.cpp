// Cartridges that hammer every device with random values from valid instructions: VDP
// registers and commands (DMA of every kind and length included), data and status
// reads, random Z80 code in sound RAM with the bus and reset toggling, the YM2612, the
// PSG, the bank register, I/O and work RAM, in an endless loop. A cartridge is outside
// input: whatever it asks of the machine, every frame must run to its end (under the
// sanitizers, without a fault).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "cart_run.h"

namespace {

void put16(std::vector<uint8_t>& rom, size_t at, uint32_t w) {
    rom[at] = uint8_t(w >> 8);
    rom[at + 1] = uint8_t(w);
}

std::vector<uint8_t> storm_cartridge(uint32_t seed) {
    std::mt19937 r(seed);
    auto below = [&](uint32_t n) { return uint32_t(r() % n); };
    std::vector<uint8_t> rom(0x8000);
    for (uint8_t& b : rom) b = uint8_t(r());
    put16(rom, 0, 0x00FF);   // stack at 0xFFFE00
    put16(rom, 2, 0xFE00);
    put16(rom, 4, 0x0000);   // reset at 0x200
    put16(rom, 6, 0x0200);
    for (size_t v = 8; v < 0x100; v += 4) {   // every other vector: an RTE
        put16(rom, v, 0x0000);
        put16(rom, v + 2, 0x01F0);
    }
    put16(rom, 0x1F0, 0x4E73);
    const char* sega = "SEGA MEGA DRIVE ";
    for (int i = 0; i < 16; i++) rom[0x100 + i] = uint8_t(sega[i]);

    std::vector<uint32_t> w = {
        0x207C, 0x00C0, 0x0000,   // movea.l #$C00000,a0   VDP data
        0x227C, 0x00A0, 0x0000,   // movea.l #$A00000,a1   Z80 area
        0x247C, 0x00A1, 0x0000,   // movea.l #$A10000,a2   I/O
        0x267C, 0x00FF, 0x0000,   // movea.l #$FF0000,a3   work RAM
        0x287C, 0x00C0, 0x0004,   // movea.l #$C00004,a4   VDP control
        0x2A7C, 0x00A1, 0x1100,   // movea.l #$A11100,a5   Z80 bus request
        0x46FC, 0x2000 | below(8) << 8,   // move #$2x00,sr
    };
    size_t loop = 0x200 + 2 * w.size();
    int ops = 50 + int(below(300));
    for (int i = 0; i < ops; i++) {
        uint32_t v = r();
        switch (below(12)) {
        case 0: w.insert(w.end(), {0x38BC, 0x8000 | below(24) << 8 | (v & 0xFF)}); break;  // register
        case 1: w.insert(w.end(), {0x28BC, v >> 16, v & 0xFFFF}); break;    // command, long
        case 2: w.insert(w.end(), {0x30BC, v & 0xFFFF}); break;            // data write
        case 3: w.push_back(0x3010); break;                                 // data read
        case 4: w.push_back(0x3014); break;                                 // status read
        case 5: w.insert(w.end(), {0x137C, v & 0xFF, below(0x2000)}); break;  // sound RAM
        case 6: w.insert(w.end(), {0x3B7C, (v & 1) << 8, (v & 2) << 7}); break;  // bus, reset
        case 7: w.insert(w.end(), {0x157C, v & 0xFF, below(0x20)}); break;  // I/O
        case 8: w.insert(w.end(), {0x277C, v >> 16, v & 0xFFFF, below(0x8000) & ~1u}); break;
        case 9: w.insert(w.end(), {0x117C, v & 0xFF, 0x0011}); break;       // PSG
        case 10: w.insert(w.end(), {0x137C, v & 0xFF, 0x4000 + below(4)}); break;  // YM2612
        default: w.insert(w.end(), {0x137C, v & 0xFF, 0x6000}); break;      // Z80 bank
        }
    }
    size_t branch = 0x200 + 2 * w.size();
    w.insert(w.end(), {0x6000, uint32_t(loop - (branch + 2)) & 0xFFFF});   // bra back
    for (size_t i = 0; i < w.size(); i++) put16(rom, 0x200 + 2 * i, w[i]);
    return rom;
}

TEST(DeviceStorm, EveryFrameRunsWhateverTheCartridgeAsks) {
    std::string dir = cart_run_dir("device-storm");
    ASSERT_FALSE(dir.empty());
    for (uint32_t seed = 1; seed <= 12; seed++) {
        for (int renderer : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", renderer " << renderer);
            std::vector<uint8_t> rom = storm_cartridge(seed);
            std::string path = dir + "/storm" + std::to_string(seed) + ".bin";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(rom.data(), 1, rom.size(), f), rom.size());
            std::fclose(f);
            cart_run run;
            run.cartridge = path;
            run.frames = 30;
            run.renderer = renderer;
            EXPECT_TRUE(cart_run_play(run));
        }
    }
}

}  // namespace
