// The z80count cartridge run headless: the 68000 loads and starts a Z80 program that
// counts vertical-blank interrupts and reads a byte of banked ROM; after some frames the
// 68000 has both in its work RAM.
#include <gtest/gtest.h>

#include <vector>

#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "tests/support/cart_boot.h"
#include "z80/cpuz80.h"

namespace {

TEST(Z80Cartridge, The68000SeesTheCountAndTheBankedByte) {
    std::vector<uint8_t> rom;
    cart_image_load(ROVA_BINARY_DIR "/carts/z80count.bin", &rom);
    ASSERT_GT(rom.size(), 0x18124u);
    const uint8_t marker = rom[0x18123];
    ASSERT_NE(marker, 0x00);
    ASSERT_NE(marker, 0xFF);
    cart_boot(rom);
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

    cart_eject();
}

}  // namespace
