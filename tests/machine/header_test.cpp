/*
 * Tests cartridge header decoding: tidying of header text, the word checksum, field extraction,
 * battery RAM ranges taken from the "RA" entry, and region choice from the country field and the
 * settings. The cart helper builds a zeroed image and writes text and big-endian longs at header
 * offsets. decode points the global ROM pointer and size at that image before calling
 * emu_read_cart_header. Each decode therefore replaces the previous cartridge's header and SRAM
 * state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"
#include "machine/machine.h"

namespace {

// A cartridge image with a blank header, held in 68000 byte order.
struct cart {
    // rom_data points into this vector after decode, so the vector must stay alive and unresized
    // while the header globals are in use.
    std::vector<uint8_t> bytes;

    explicit cart(size_t size) : bytes(size, 0) {}
    void text(size_t at, const std::string& s) { std::memcpy(&bytes[at], s.data(), s.size()); }
    // Writes the most significant byte first: 0x200001 becomes 00 20 00 01.
    void be32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    // The "RA" tag goes at 0x1B0, the start address at 0x1B4 and the end address at 0x1B8.
    void sram(uint32_t start, uint32_t end) {
        text(0x1B0, "RA");
        be32(0x1B4, start);
        be32(0x1B8, end);
    }
    void decode() {
        rom_data = bytes.data();
        rom_size = uint32_t(bytes.size());
        emu_read_cart_header();
    }
};

// The expected outputs show the rules: each word keeps its first letter upper case and lowers the
// rest, leading spaces and runs of spaces shrink away, a space after a digit is dropped, and bytes
// outside printable text are skipped.
TEST(HeaderText, Tidy) {
    struct { const char* name; const char* in; int n; const char* out; } cases[] = {
        {"runs of spaces", "SUPER  ROAD   RACER      ", 25, "Super Road Racer"},
        {"serial after its type", " 00001009-00", 12, "00001009-00"},
        {"space after a digit", "2 PLAYER GAME", 13, "2Player Game"},
        {"sign ends a word", "SONIC&KNUCKLES", 14, "Sonic&Knuckles"},
        {"control bytes skipped", "AB\x01" "CD\xff" "E", 7, "Abcde"},
        {"stops at a zero byte", "ABC\0DEF", 7, "Abc"},
        {"stops at n", "ABCDEF", 3, "Abc"},
        {"only spaces", "        ", 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[64];
        // Filling the buffer with 'z' makes a missing terminator or leftover bytes show up in the
        // string comparison.
        std::memset(out, 'z', sizeof out);
        emu_tidy_header_text(out, c.in, c.n);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(HeaderChecksum, SumsBigEndianWords) {
    const uint8_t data[] = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x02, 0x77};
    // The sum wraps at 16 bits: 0x1234 + 0xFFFF + 0x0002 is 0x11235, which is kept as 0x1235.
    EXPECT_EQ(emu_checksum(data, 6), uint16_t(0x1234 + 0xFFFF + 0x0002));
    EXPECT_EQ(emu_checksum(data, 7), emu_checksum(data, 6));   // odd length drops the last byte
    EXPECT_EQ(emu_checksum(data, 0), 0);

    cart c(512);
    // The value stored at 0x18E is not what cart_header.checksum holds. A 512-byte image has no
    // words past 0x200, and the field reads 0.
    c.text(0x18E, "\x12\x34");
    c.decode();
    EXPECT_EQ(cart_header.checksum, 0);
}

// Offsets used here: 0x100 console name, 0x120 domestic name, 0x150 overseas name, 0x180 type and
// serial, 0x1F0 country.
TEST(HeaderFields, Decode) {
    cart c(0x400);
    c.text(0x100, "SEGA MEGA DRIVE ");
    c.text(0x120, "SUPER  ROAD   RACER");
    c.text(0x150, "SUPER ROAD RACER OVERSEAS");
    c.text(0x180, "GM 00001009-00");
    c.text(0x1F0, "J U E           ");
    // These two bytes make the words 0xAB00 and 0x0001, whose sum gives the 0xAB01 expected below.
    c.bytes[0x200] = 0xAB;
    c.bytes[0x203] = 0x01;
    c.decode();
    EXPECT_STREQ(cart_header.console_name, "Sega Mega Drive");
    EXPECT_STREQ(cart_header.name_domestic, "Super Road Racer");
    EXPECT_STREQ(cart_header.serial, "00001009-00");
    EXPECT_EQ(cart_header.type, 1);
    EXPECT_EQ(cart_header.checksum, 0xAB01);
    EXPECT_STREQ(cart_header.country, "JUE");
    EXPECT_EQ(cart_header.country_digit, 0);
    EXPECT_EQ(cart_header.japan + cart_header.usa + cart_header.europe, 3);

    cart d(0x400);
    d.text(0x180, "AI");
    // "F" is read as the digit 15, and here it sets none of the three region flags.
    d.text(0x1F0, "F");
    d.decode();
    EXPECT_EQ(d.bytes.size(), 0x400u);
    EXPECT_EQ(cart_header.type, 2);
    EXPECT_EQ(cart_header.country_digit, 15);
    EXPECT_EQ(cart_header.japan + cart_header.usa + cart_header.europe, 0);
    // The console name from the cartridge decoded before is cleared, not kept.
    EXPECT_STREQ(cart_header.console_name, "");   // cleared from the cartridge before
}

// Worked case: 0x200001 to 0x203FFF becomes the even start 0x200000 and the exclusive end
// 0x204000, so 0x4000 bytes. The range is mapped only when the ROM does not reach it: 1 MB does
// not, 4 MB does. Empty, reversed, wrapping and I/O-area ranges are rejected, as is anything over
// 0x10000 bytes: 0x210001 would give 0x10002.
TEST(HeaderSram, RangesFromTheHeader) {
    struct { const char* name; size_t rom; uint32_t start, end; uint32_t size, s, e; int mapped; } cases[] = {
        {"above a 1 MB ROM", 0x100000, 0x200001, 0x203FFF, 0x4000, 0x200000, 0x204000, 1},
        {"inside a 4 MB ROM", 0x400000, 0x200001, 0x203FFF, 0x4000, 0x200000, 0x204000, 0},
        {"even end", 0x100000, 0x200000, 0x20FFFE, 0x10000, 0x200000, 0x210000, 1},
        {"start equals end", 0x100000, 0x200001, 0x200001, 0, 0, 0, 0},
        {"reversed", 0x100000, 0x203FFF, 0x200001, 0, 0, 0, 0},
        {"end in the I/O area", 0x100000, 0x200001, 0xA00001, 0, 0, 0, 0},
        {"start at the top", 0x100000, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0},
        {"wrapping end", 0x100000, 0x200001, 0xFFFFFFFF, 0, 0, 0, 0},
        {"larger than 64 KB", 0x100000, 0x200001, 0x210001, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cart rom(c.rom);
        rom.sram(c.start, c.end);
        // Set beforehand so the test shows that decoding clears the write protection.
        sram_state.write_protect = 1;
        rom.decode();
        EXPECT_EQ(sram_state.size, c.size);
        EXPECT_EQ(sram_state.start, c.s);
        EXPECT_EQ(sram_state.end, c.e);
        EXPECT_EQ(sram_state.mapped, c.mapped);
        EXPECT_EQ(sram_state.write_protect, 0);
        if (c.size == 0) {
            EXPECT_EQ(sram_state.buffer, nullptr);
            EXPECT_EQ(sram_state.data, nullptr);
            continue;
        }
        ASSERT_NE(sram_state.buffer, nullptr);
        // The buffer is 16-byte aligned, and the data starts SRAM_HEAD bytes into it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sram_state.buffer) % 16, 0u);
        EXPECT_EQ(sram_state.data, sram_state.buffer + SRAM_HEAD);
        // Filled with one value, with spare bytes after the last one.
        for (uint32_t i = 0; i < c.size + SRAM_TAIL; i++) ASSERT_EQ(sram_state.data[i], SRAM_FILL);
    }
    // No signature: no battery RAM, and the block of the cartridge before is gone.
    cart plain(0x1000);
    // A decode without the tag releases the previous cartridge's buffer.
    plain.decode();
    EXPECT_EQ(sram_state.size, 0u);
    EXPECT_EQ(sram_state.buffer, nullptr);
}

// Region codes are 0 Japan, 2 USA and 3 Europe. With auto on, the default wins when the header
// allows it. Otherwise USA is preferred, then Japan, then Europe. A single hex digit is decoded as
// a bit set (1 Japan, 4 USA, 8 Europe), and an empty field keeps the region set before. With auto
// off, the set region is used whatever the header says.
TEST(Region, Selection) {
    struct { const char* name; const char* field; int automatic, def, set; int32_t before, expected; } cases[] = {
        {"JUE, default Europe", "JUE", 1, 3, 0, 0, 3},
        {"JUE, default Japan", "JUE", 1, 0, 3, 2, 0},
        {"digit 4 gives USA", "4", 1, 3, 0, 0, 2},
        {"USA before Japan", "JE", 1, 2, 0, 3, 0},
        {"Japan before Europe", "J E", 1, 2, 0, 3, 0},
        {"Europe alone", "E", 1, 0, 0, 2, 3},
        {"digit 8 gives Europe", "8", 1, 2, 0, 0, 3},
        {"digit 1 gives Japan", "1", 1, 3, 0, 2, 0},
        {"code in the last byte", "               U", 1, 3, 0, 0, 2},
        {"no code keeps the region", "", 1, 3, 0, 3, 3},
        {"no code keeps Japan", "", 1, 2, 0, 0, 0},
        {"auto off uses the setting", "J", 0, 2, 3, 0, 3},
    };
    // Settings are global, so they are saved here and restored after the loop for the other tests.
    settings_record saved = system_config.settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cart rom(0x400);
        rom.text(0x1F0, c.field);
        rom.decode();
        system_edit_settings([&](settings_record& s) {
            s.region_auto = uint8_t(c.automatic);
            s.default_region = uint8_t(c.def);
            s.region = uint8_t(c.set);
        });
        emu_region = c.before;
        emu_select_region();
        EXPECT_EQ(emu_region, c.expected);
    }
    system_set_settings(saved);
}

}  // namespace
