// The VRAM fill cartridge, run in-process through the frame loop: a fill of length 0
// clears all of VRAM, and with the display off it keeps DMA busy for about 1.3 frames
// (65537 bytes at 205 a line) while the 68000 polls the status.
#include <gtest/gtest.h>

#include <vector>

#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "tests/support/cart_boot.h"
#include "vdp/vdp.h"

namespace {

uint32_t ram32(int offset) {
    return uint32_t(cpu68k_ram[offset]) << 24 | uint32_t(cpu68k_ram[offset + 1]) << 16 |
           uint32_t(cpu68k_ram[offset + 2]) << 8 | cpu68k_ram[offset + 3];
}

TEST(VramFillCartridge, LengthZeroClearsAllOfVramAndTakesItsTime) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/vramfill.bin", &image));
    cart_boot(image);
    emu_set_running(1);
    system_set_run_mode(RUN_MODE_EMULATING);
    for (int frame = 0; frame < 20 && !cpu68k_halted; frame++) event_run_frame();

    EXPECT_FALSE(cpu68k_halted);
    EXPECT_EQ(ram32(0x00), 0x444F4E45u) << "the 68000 saw DMA busy drop";
    int left = 0;
    for (int i = 0; i < 0x10000; i++) left += vdp_state.vram[i] != 0;
    EXPECT_EQ(left, 0) << "VRAM bytes the fill did not clear";
    // 65537 bytes at 205 a line are 320 lines: the V interrupt comes once or twice
    // meanwhile, and the poll, a few dozen clocks a pass, runs thousands of times.
    uint32_t frames = ram32(0x0C) - ram32(0x08);
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 2u);
    EXPECT_GE(ram32(0x04), 2000u);

    system_set_run_mode(RUN_MODE_MENUS);
    emu_set_running(0);
    cart_eject();
}

}  // namespace
