// The CPU test cartridge, run in-process through the block cache and the frame loop:
// it checks every instruction family itself and leaves "PASS" in work RAM, or "FAIL"
// with the number and name of the first check that did not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "tests/support/cart_boot.h"

namespace {

// Work-RAM offsets the cartridge writes.
constexpr int SIGNATURE = 0x00;
constexpr int FAIL_CODE = 0x04;
constexpr int PASSED = 0x06;
constexpr int FAIL_NAME = 0x08;
constexpr int TOTAL = 0x0C;
constexpr int VBLANKS = 0x10;
constexpr uint32_t PASS_SIGNATURE = 0x50415353;  // "PASS"
constexpr int FRAMES = 12;

uint32_t ram16(int offset) { return uint32_t(cpu68k_ram[offset]) << 8 | cpu68k_ram[offset + 1]; }
uint32_t ram32(int offset) { return ram16(offset) << 16 | ram16(offset + 2); }

// The NUL-terminated name of a check, from the cartridge image.
std::string check_name(const std::vector<uint8_t>& image, uint32_t address) {
    std::string s;
    for (uint32_t a = address; a < image.size() && image[a] && s.size() < 80; a++) s += char(image[a]);
    return s;
}

TEST(CpuCartridge, PassesEveryCheck) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/cpu.bin", &image));
    ASSERT_GE(image.size(), 0x200u);
    cart_boot(image);
    emu_set_running(1);
    system_set_run_mode(RUN_MODE_EMULATING);

    for (int frame = 0; frame < FRAMES && !cpu68k_halted; frame++) event_run_frame();

    EXPECT_FALSE(cpu68k_halted);
    uint32_t code = ram16(FAIL_CODE);
    std::string name = code ? check_name(image, ram32(FAIL_NAME)) : "";
    EXPECT_EQ(ram32(SIGNATURE), PASS_SIGNATURE)
        << "first failed check " << code << ": " << name << " (" << ram16(PASSED) << " passed)";
    EXPECT_EQ(code, 0u);
    // Every check ran, and the program holds as many as it was written with.
    EXPECT_EQ(ram16(PASSED), ram16(TOTAL));
    EXPECT_GE(ram16(TOTAL), 150u);
    EXPECT_GE(ram32(VBLANKS), 3u);

    system_set_run_mode(RUN_MODE_MENUS);
    emu_set_running(0);
    cart_eject();
}

}  // namespace
