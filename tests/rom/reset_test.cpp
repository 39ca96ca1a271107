// The ROM image against a recording machine reset: the reset sees the converted image
// and its decoded header, and an error during it fails the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "rom/romImage.h"
#include "storage/datafileIO.h"
#include "tests/rom/rom_support.h"

// The machine as the ROM image sees it.
int io_six_button;
// Globals the ROM image code sets while loading. The tests preset and then read them.
int io_four_way;
int display_mode_changes;
// Counts calls, so a test can tell whether a load asked the display to change mode.
void display_set_emulation_mode() { display_mode_changes++; }

namespace {

// What the last emu_reset saw. fail makes the next reset raise an error.
struct reset_record {
    int calls = 0;
    bool fail = false;
    uint8_t* rom = nullptr;
    uint32_t size = 0;
    uint16_t header_word = 0;
    uint16_t computed = 0;
};

reset_record resets;

}  // namespace

// Records the published image and size and the big-endian word at 0x18E as it stood at reset time.
// Also records the checksum the header decode computed. With fail set it raises an error, which
// the load must turn into a failure.
void emu_reset() {
    resets.calls++;
    resets.rom = rom_data;
    resets.size = rom_size;
    resets.header_word = uint16_t(rom_data[0x18E] << 8 | rom_data[0x18F]);
    resets.computed = cart_header.checksum;
    if (resets.fail) emu_error("sound failure");
}

namespace {

TEST(RomImageReset, SeesTheConvertedImage) {
    resets = {};
    // Two 16 KB blocks, loaded through the interleaved form below.
    std::vector<uint8_t> rom = rom_support::make_rom(2 * 16384, "J", "JUE", 5);
    rom_support::set_checksum(rom, 0x4321);
    std::vector<uint8_t> file = rom_support::interleave(rom);
    datafileIO device(file.data(), int(file.size()));
    romImage image(&device, "/g.smd");
    ASSERT_TRUE(image.isLoaded());
    EXPECT_EQ(resets.calls, 1);
    // The reset sees the image's own final buffer, not the file's bytes.
    EXPECT_EQ(resets.rom, image.data);
    EXPECT_EQ(resets.size, 2u * 16384);
    // The header is decoded before the reset, and the checksum word rewritten after it.
    EXPECT_EQ(resets.header_word, 0x4321);
    EXPECT_EQ(resets.computed, rom_support::word_sum(rom));
    EXPECT_EQ(image.data[0x18E] << 8 | image.data[0x18F], rom_support::word_sum(rom));
}

TEST(RomImageReset, AnErrorDuringTheResetFailsTheLoad) {
    resets = {};
    resets.fail = true;
    std::vector<uint8_t> rom = rom_support::make_rom(4096);
    datafileIO device(rom.data(), int(rom.size()));
    testing::internal::CaptureStderr();
    romImage image(&device, "/g.bin");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(resets.calls, 1);
    EXPECT_FALSE(image.isLoaded());
    // On failure no saved state is made and the published image is withdrawn.
    EXPECT_EQ(image.state, nullptr);
    EXPECT_EQ(rom_data, nullptr);
    EXPECT_EQ(rom_size, 0u);
    EXPECT_EQ(errors, "Error: sound failure\n");

    // The next load is judged on its own.
    resets.fail = false;
    // Reuses the same memory device. A load after a failed one must succeed on its own.
    romImage again(&device, "/g.bin");
    EXPECT_TRUE(again.isLoaded());
    EXPECT_EQ(rom_data, again.data);
}

}  // namespace

namespace {

TEST(RomImageReset, MultiModeTvFollowsTheRegion) {
    // Multi-mode off keeps mode 2 and leaves the display alone. Europe switches to 3. USA keeps
    // the number 2 but still changes the display once.
    struct { const char* name; uint8_t multimode; const char* region; int mode, changes; } cases[] = {
        {"off keeps the display's mode", 0, "E", 2, 0},
        {"Europe gives PAL", 1, "E", 3, 1},
        {"USA gives NTSC", 1, "U", 2, 1},
    };
    // The settings are saved and restored at the end, since this test has no fixture.
    settings_record saved = system_config.settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resets = {};
        display_mode_changes = 0;
        system_set_emu_video_mode(2);
        system_edit_settings([&](settings_record& s) {
            s.multimode_tv = c.multimode;
            s.region_auto = 1;
        });
        std::vector<uint8_t> rom = rom_support::make_rom(4096, "J", c.region);
        datafileIO device(rom.data(), int(rom.size()));
        romImage image(&device, "/g.bin");
        ASSERT_TRUE(image.isLoaded());
        EXPECT_EQ(system_config.emu_video_mode, c.mode);
        EXPECT_EQ(display_mode_changes, c.changes);
    }
    system_set_settings(saved);
    system_set_emu_video_mode(2);
}

}  // namespace
