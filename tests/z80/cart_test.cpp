// The z80count cartridge run headless: the 68000 loads and starts a Z80 program that
// counts vertical-blank interrupts and reads a byte of banked ROM; after some frames the
// 68000 has both in its work RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/emu.h"
#include "core/event.h"
#include "cpu68k/cpu68k.h"
#include "z80/cpuz80.h"

namespace {

std::vector<uint8_t> read_file(const char* path) {
    std::vector<uint8_t> data;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

TEST(Z80Cartridge, The68000SeesTheCountAndTheBankedByte) {
    std::vector<uint8_t> rom = read_file(ROVA_BINARY_DIR "/carts/z80count.bin");
    ASSERT_GT(rom.size(), 0x18124u);
    const uint8_t marker = rom[0x18123];
    ASSERT_NE(marker, 0x00);
    ASSERT_NE(marker, 0xFF);
    size_t size = rom.size();
    rom.resize(size + 4, 0);  // spare bytes past the end, as the ROM image keeps them
    rom_data = rom.data();
    rom_size = uint32_t(size);

    emu_init_modules();
    emu_read_cart_header();
    emu_select_region();
    emu_reset();
    const int frames = 20;
    for (int i = 0; i < frames; i++) event_run_frame();

    int seen = cpu68k_ram[0] << 8 | cpu68k_ram[1];
    int counted = cpuz80_ram[0x1000] | cpuz80_ram[0x1001] << 8;
    // One interrupt a frame from the first whole frame the Z80 runs.
    EXPECT_GE(counted, frames - 2);
    EXPECT_LE(counted, frames);
    EXPECT_GE(seen, counted - 1);
    EXPECT_LE(seen, counted);
    EXPECT_EQ(cpuz80_ram[0x1002], marker);
    EXPECT_EQ(cpu68k_ram[2], marker);

    rom_data = nullptr;
    rom_size = 0;
}

}  // namespace
