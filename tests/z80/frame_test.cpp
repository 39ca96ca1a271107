// The z80count Z80 program in the real frame walk, with the test playing the 68000's
// part through the control entry points: one catch-up per line, one interrupt per
// frame, the bank window into cartridge ROM.
#include <gtest/gtest.h>

#include <vector>

#include "machine/event.h"
#include "tests/support/cart_boot.h"
#include "z80/cpuz80.h"

namespace {

// A cartridge whose 68000 only loops, with a marker byte where the Z80 looks.
std::vector<uint8_t> idle_cartridge(uint8_t marker) {
    std::vector<uint8_t> rom(0x20000, 0);
    const uint8_t vectors[8] = {0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00};
    for (int i = 0; i < 8; i++) rom[i] = vectors[i];
    rom[0x200] = 0x60;  // BRA.S to itself
    rom[0x201] = 0xFE;
    rom[0x18123] = marker;
    return rom;
}

TEST(Z80Frames, CountsVerticalBlanksAndReadsBankedRom) {
    std::vector<uint8_t> program;
    cart_image_load(ROVA_BINARY_DIR "/carts/z80count.z80", &program);
    ASSERT_GT(program.size(), 0x38u);
    cart_boot(idle_cartridge(0xA7));

    // What the cartridge's 68000 does: take the bus, load the program, start the Z80.
    cpuz80_bus_request();
    cpuz80_release_reset();
    for (size_t i = 0; i < program.size(); i++) cpuz80_ram[i] = program[i];
    cpuz80_hold_reset();
    cpuz80_bus_release();
    cpuz80_release_reset();

    const int frames = 12;
    for (int i = 0; i < frames; i++) event_run_frame();
    int counted = cpuz80_ram[0x1000] | cpuz80_ram[0x1001] << 8;
    EXPECT_EQ(counted, frames);
    EXPECT_EQ(cpuz80_ram[0x1002], 0xA7);
    EXPECT_EQ(cpuz80_bank, 0x018000u);

    // With the bus held over a frame's interrupt, it is taken once the bus is back.
    cpuz80_bus_request();
    event_run_frame();
    EXPECT_EQ(cpuz80_ram[0x1000] | cpuz80_ram[0x1001] << 8, frames);
    EXPECT_EQ(cpuz80_irq_pending, 1u);
    cpuz80_bus_release();
    event_run_frame();
    EXPECT_EQ(cpuz80_ram[0x1000] | cpuz80_ram[0x1001] << 8, frames + 2);

    cart_eject();
}

}  // namespace
