// The saves cartridge run in-process: its saved state read from outside, a load that
// brings back the same picture, and its battery RAM carried over a restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "machine/event.h"
#include "machine/machine.h"
#include "storage/savedState.h"
#include "tests/storage/folder_device.h"
#include "tests/storage/saver_fakes.h"
#include "tests/storage/test_support.h"
#include "tests/support/cart_boot.h"

namespace {

using test_support::fake_saver;
using test_support::folder_device;
using test_support::read_file;
using test_support::saver_scope;
using test_support::temp_folder;

// A file of this system taken apart without its code: the header fields and the
// inflated body.
struct outside_file {
    std::string signature;
    int version = 0, type = 0;
    std::string name;
    uint32_t length = 0;
    std::vector<uint8_t> body;
};

// Reads a 4-byte signature, a little-endian 16-bit version at 4, a type byte at 6, a NUL-ended
// name from 8, a little-endian 32-bit length at 72, and a zlib body from 76. Input under 76 bytes
// gives an empty result.
outside_file take_apart(const std::vector<uint8_t>& f) {
    outside_file o;
    if (f.size() < 76) return o;
    o.signature.assign(f.begin(), f.begin() + 4);
    o.version = f[4] | f[5] << 8;
    o.type = f[6];
    o.name = reinterpret_cast<const char*>(f.data() + 8);
    o.length = uint32_t(f[72] | f[73] << 8 | f[74] << 16 | f[75] << 24);
    // 16 spare bytes let a body up to 16 bytes longer than the header claims still inflate, so the
    // size checks catch the mismatch. Any inflate failure leaves the body empty.
    o.body.resize(o.length + 16);
    uLongf got = uLongf(o.body.size());
    if (uncompress(o.body.data(), &got, f.data() + 76, uLong(f.size() - 76)) != Z_OK) got = 0;
    o.body.resize(got);
    return o;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Equal only when both the frame's colour indices and its 256-entry palette match.
struct picture {
    std::vector<uint8_t> indices;
    std::vector<uint16_t> colours;
    bool operator==(const picture& o) const { return indices == o.indices && colours == o.colours; }
};

// Copies what the display holds now, so later frames cannot change the copy.
picture shown() {
    picture p;
    p.indices.assign(display_frame, display_frame + sizeof display_frame);
    p.colours.assign(display_clut, display_clut + 256);
    return p;
}

void run_frames(int n) {
    for (int i = 0; i < n; i++) event_run_frame();
}

class SavesCartridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
        ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/saves.bin", &rom));
        display_draw_frame = 1;
        // The frame walk draws through the display, which no start-up has opened here.
        event_set_display({display_render_line, display_end_frame});
    }
    void TearDown() override { cart_eject(); }

    // The battery test relies on SRAM being present and mapped after boot.
    void boot() {
        cart_boot(rom);
        ASSERT_NE(sram_state.data, nullptr);
        ASSERT_EQ(sram_state.mapped, 1);
    }
    std::vector<uint8_t> file(const char* name) const { return read_file(dir.path + "/ROVA11/" + name); }

    std::vector<uint8_t> rom;
    temp_folder dir{"state-cart"};
    folder_device dev{dir.path};
    fake_saver saver{"/ROVA11", &dev};
    saver_scope scope{&saver};
};

struct known_bytes {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Offsets are into the inflated saved-state body, checked after 30 frames.
const known_bytes STATE_BYTES[] = {
    {"VRAM tile 1", 0x20, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
    {"VRAM plane A", 0xC000, {0x00, 0x01, 0x00, 0x00, 0x00, 0x01}},
    {"CRAM entry 1", 0x10002, {0x0E, 0xEE}},
    {"CRAM entry 15", 0x1001E, {0x08, 0xE0}},
    {"VDP registers 0-2", 0x100D0, {0x04, 0x64, 0x30}},
    {"VDP registers 12 and 15", 0x100DC, {0x81, 0x3F, 0x00, 0x02}},
    {"work RAM text", 0x101F6, {'S', 'A', 'V', 'E', 1}},
    {"A0 and A1: the VDP ports", 0x20128, {0x04, 0x00, 0xC0, 0x00, 0x00, 0x00, 0xC0, 0x00}},
    {"A7: the stack back at its top", 0x20144, {0x00, 0xFE, 0xFF, 0x00}},
    {"Z80 RAM text", 0x2024C, {'Z', '8', '0', '!'}},
    {"Z80 owns its bus, held in reset", 0x2214C, {1, 1}},
};

TEST_F(SavesCartridge, SavedStateFromOutsideAndBackToTheSamePicture) {
    boot();
    savedState slot("ROVA SAVES", cart_header.checksum);
    run_frames(30);
    ASSERT_EQ(slot.save(), 0);

    outside_file f = take_apart(file(slot.stateFile));
    EXPECT_EQ(f.signature, "ROVA");
    EXPECT_EQ(f.version, 2000);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.name, "ROVA SAVES");
    // The body is 140292 bytes both as declared in the header and as inflated.
    EXPECT_EQ(f.length, 140292u);
    ASSERT_EQ(f.body.size(), 140292u);
    for (const known_bytes& k : STATE_BYTES) {
        SCOPED_TRACE(k.name);
        for (size_t i = 0; i < k.bytes.size(); i++) EXPECT_EQ(f.body[k.offset + i], k.bytes[i]) << "byte " << i;
    }
    // The frame count in work RAM, and the scroll the handler made of it.
    int frames = f.body[0x100F6] << 8 | f.body[0x100F7];
    EXPECT_GE(frames, 25);
    EXPECT_LE(frames, 30);
    // The word at 0x10080 must equal the frame count read from work RAM.
    EXPECT_EQ(f.body[0x10080] << 8 | f.body[0x10081], frames);
    // The 68000 waits in its idle loop, in supervisor mode with interrupts open.
    uint32_t pc = le32(f.body, 0x200F8), sr = le32(f.body, 0x20100);
    EXPECT_GE(pc, 0x200u);
    EXPECT_LT(pc, rom.size());
    // On the 68000, 0x2000 is the supervisor bit and 0x0700 the interrupt mask. Masking with
    // 0x2700 and expecting 0x2000 means supervisor mode with mask level 0.
    EXPECT_EQ(sr & 0x2700, 0x2000u);
    EXPECT_EQ(f.body[0x20104], 1) << "stopped";

    // The reference is taken one frame after the save. The load plus one frame must reproduce it.
    run_frames(1);
    const picture next = shown();
    // Big-endian word at the start of 68000 work RAM.
    const int next_count = cpu68k_ram[0] << 8 | cpu68k_ram[1];
    run_frames(25);
    ASSERT_FALSE(shown() == next) << "the picture must move on for the check to mean something";

    // Loading rewinds past the 25 extra frames, so the counter and picture must match the
    // reference, not the latest frame.
    ASSERT_EQ(slot.load(), 0);
    run_frames(1);
    EXPECT_EQ(cpu68k_ram[0] << 8 | cpu68k_ram[1], next_count);
    EXPECT_TRUE(shown() == next);
}

TEST_F(SavesCartridge, BatteryRamComesBackAfterARestart) {
    // Each start boots afresh and reads the battery file the previous start saved.
    for (int start = 1; start <= 3; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        boot();
        savedState slot("ROVA SAVES", cart_header.checksum);
        // The first start finds no file; later ones find what the last stop wrote.
        EXPECT_EQ(slot.loadBattery(), start == 1 ? -3 : 0);
        run_frames(5);
        // The game's start count lives at work RAM 0x104 and must equal the loop count.
        EXPECT_EQ(cpu68k_ram[0x104], start) << "starts counted by the game";
        ASSERT_EQ(slot.saveBattery(), 0);

        outside_file f = take_apart(file(slot.batteryFile));
        EXPECT_EQ(f.signature, "ROVA");
        EXPECT_EQ(f.version, 2000);
        EXPECT_EQ(f.type, 2);
        EXPECT_EQ(f.length, 0x4000u);
        ASSERT_EQ(f.body.size(), 0x4000u);
        // Only odd offsets hold game data. Bytes 17, 19 and onward carry 0xA1 through 0xA8.
        EXPECT_EQ(f.body[1], 'R');
        EXPECT_EQ(f.body[3], 'V');
        EXPECT_EQ(f.body[5], start);
        for (int i = 0; i < 8; i++) EXPECT_EQ(f.body[17 + 2 * size_t(i)], 0xA1 + i);
        // The even bytes are not the game's: they keep the fill of unwritten RAM.
        EXPECT_EQ(f.body[0], 0xFF);
        // Ejecting ends this start; only the battery file carries over to the next boot.
        cart_eject();
    }
}

}  // namespace
