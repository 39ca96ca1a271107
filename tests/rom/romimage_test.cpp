// The ROM image: reading, checking and converting cartridge images, and what a load
// sets up for the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"
#include "host/storage_root.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "rom/romImage.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"
#include "storage/savedState.h"
#include "tests/rom/rom_support.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"

namespace {

using rom_support::interleave;
using rom_support::make_rom;
using rom_support::word_sum;
using test_support::make_entry;
using test_support::zip_archive;

// One load from memory, with what it printed on stderr.
struct load_result {
    // Owns the image. Destroying it withdraws rom_data and rom_size, as PlainImageIsPublished
    // checks.
    std::unique_ptr<romImage> rom;
    std::string errors;
};

// Captures stderr around the constructor only, so errors holds what the load itself printed.
load_result load(abstractIO* device, const std::string& path) {
    load_result r;
    testing::internal::CaptureStderr();
    r.rom.reset(new romImage(device, path.c_str()));
    r.errors = testing::internal::GetCapturedStderr();
    return r;
}

// The memory device goes out of scope on return. Only the romImage outlives it.
load_result load_bytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    datafileIO device(bytes.data(), int(bytes.size()));
    return load(&device, path);
}

// Copies exactly size bytes, leaving out the spare bytes after the end.
std::vector<uint8_t> loaded_bytes(const romImage& rom) {
    return std::vector<uint8_t>(rom.data, rom.data + rom.size);
}

// Same isolation as the devices test: automatic region, multitap off, and the configuration and
// current archive restored afterwards.
class RomImage : public ::testing::Test {
protected:
    void SetUp() override {
        saved = system_config;
        system_edit_settings([&](settings_record& s) { s.region_auto = 1; });
        system_set_multitap(0);
    }
    void TearDown() override {
        system_set_config(saved);
        aio_set_current(nullptr);
    }
    system_config_t saved;
};

TEST_F(RomImage, PlainImageIsPublished) {
    std::vector<uint8_t> rom = make_rom(0x20000);
    // The header word is made correct, so the load has nothing to patch and the whole image must
    // match.
    rom_support::set_checksum(rom, word_sum(rom));
    load_result r = load_bytes(rom, "/GAMES/Test.bin");
    ASSERT_TRUE(r.rom->isLoaded());
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(loaded_bytes(*r.rom), rom);
    EXPECT_EQ(rom_data, r.rom->data);
    EXPECT_EQ(rom_size, 0x20000u);
    EXPECT_EQ(cart_header.checksum, word_sum(rom));
    // Taken from the text "TEST CARTRIDGE" that make_rom writes at 0x150, and expected back as
    // "Test Cartridge".
    EXPECT_STREQ(cart_header.name_overseas, "Test Cartridge");
    // Spare bytes after the end read as 0, and the block is aligned for the console.
    for (uint32_t i = 0; i < ROM_SPARE_BYTES; i++) EXPECT_EQ(r.rom->data[0x20000 + i], 0) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.rom->data) % 64, 0u);
    // Destroying the image must clear the published globals.
    r.rom.reset();
    EXPECT_EQ(rom_data, nullptr);
    EXPECT_EQ(rom_size, 0u);
}

TEST_F(RomImage, InterleavedImagesDeinterleaveByteExact) {
    // Three blocks of 16384 bytes, giving 49152 bytes, or 49664 once interleaved with its 512-byte
    // header.
    const std::vector<uint8_t> rom = make_rom(3 * 16384, "J", "JUE", 7);
    struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* path;
    } cases[] = {
        {"marked header", interleave(rom, true), "/g.smd"},
        {"recognised by the split console name", interleave(rom, false), "/g.smd"},
        {"content decides, not the name", interleave(rom, true), "/g.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load_result r = load_bytes(c.file, c.path);
        ASSERT_TRUE(r.rom->isLoaded());
        EXPECT_EQ(r.rom->size, rom.size());
        EXPECT_EQ(rom_size, rom.size());
        EXPECT_EQ(rom_data, r.rom->data);
        std::vector<uint8_t> got = loaded_bytes(*r.rom);
        // The checksum word is the only byte pair a load may change.
        got[0x18E] = rom[0x18E];
        got[0x18F] = rom[0x18F];
        EXPECT_EQ(got, rom);
        for (uint32_t i = 0; i < ROM_SPARE_BYTES; i++) EXPECT_EQ(r.rom->data[rom.size() + i], 0) << i;
    }
}

TEST_F(RomImage, FailuresAndTheirMessages) {
    // A plain 4096-byte image with the interleave mark written at 8 to 10. After a 512-byte header
    // that leaves 3584 bytes, less than one 16 KB block.
    std::vector<uint8_t> marked_plain = make_rom(4096);
    marked_plain[8] = 0xAA;
    marked_plain[9] = 0xBB;
    marked_plain[10] = 0x06;
    // 512 + 32768 + 1 = 33281 bytes, one byte past two whole blocks.
    std::vector<uint8_t> one_more = interleave(make_rom(2 * 16384));
    one_more.push_back(0);
    // Only the 512-byte header remains, with no block after it.
    std::vector<uint8_t> header_only = interleave(make_rom(16384));
    header_only.resize(512);
    struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* path;
        const char* message;  // the error box, or "" for none
    } cases[] = {
        {"511 bytes", make_rom(511), "/small.bin", "Error: File is too small\n"},
        {"empty file", {}, "/empty.bin", "Error: File is too small\n"},
        {"interleaved, one byte more", one_more, "/g.smd", "Error: Image is corrupt.\n"},
        {"interleaved header only", header_only, "/g.smd", "Error: Image is corrupt.\n"},
        {"plain image that looks interleaved", marked_plain, "/g.bin", "Error: Image is corrupt.\n"},
        {"path without a dot", make_rom(4096), "/GAMES/README", ""},
        {"a text file holding an image", make_rom(4096), "/GAMES/cart.txt", ""},
        {"a dot only in a folder's name", make_rom(4096), "/GAMES.BIN/README", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Plants a dummy non-null pointer, so the cases with a message prove that a failed load
        // sets rom_data back to null.
        rom_data = reinterpret_cast<uint8_t*>(&saved);
        load_result r = load_bytes(c.file, c.path);
        EXPECT_FALSE(r.rom->isLoaded());
        EXPECT_EQ(r.errors, c.message);
        EXPECT_EQ(r.rom->state, nullptr);
        // Only failures that print a message are checked for cleared globals.
        if (*c.message) {
            EXPECT_EQ(rom_data, nullptr);
            EXPECT_EQ(rom_size, 0u);
        }
    }
}

TEST_F(RomImage, SmallestImageLoads) {
    // The header alone. With no words after 0x200, the sum is 0 and the checksum word is set to 0.
    std::vector<uint8_t> rom = make_rom(512);
    load_result r = load_bytes(rom, "/tiny.bin");
    ASSERT_TRUE(r.rom->isLoaded());
    EXPECT_EQ(cart_header.checksum, 0);
    EXPECT_EQ(r.rom->data[0x18E], 0);
    EXPECT_EQ(r.rom->data[0x18F], 0);
}

TEST_F(RomImage, TooLargeIsRefusedBeforeReading) {
    std::vector<uint8_t> rom(ROM_MAX_FILE_BYTES + 1, 0);
    load_result r = load_bytes(rom, "/huge.bin");
    EXPECT_FALSE(r.rom->isLoaded());
    EXPECT_EQ(r.rom->data, nullptr);
    EXPECT_EQ(r.errors, "Error: File is too large\n");
}

TEST_F(RomImage, ChecksumWordIsPatched) {
    struct {
        const char* name;
        bool matching;
    } cases[] = {{"header word differs", false}, {"header word matches", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom = make_rom(0x8000, "J", "JUE", 3);
        uint16_t sum = word_sum(rom);
        rom_support::set_checksum(rom, c.matching ? sum : uint16_t(sum ^ 0x1234));
        load_result r = load_bytes(rom, "/c.bin");
        ASSERT_TRUE(r.rom->isLoaded());
        EXPECT_EQ(r.rom->data[0x18E] << 8 | r.rom->data[0x18F], sum);
        std::vector<uint8_t> got = loaded_bytes(*r.rom);
        rom_support::set_checksum(rom, sum);
        EXPECT_EQ(got, rom);
    }
}

TEST_F(RomImage, PadTypesFromTheIoField) {
    struct {
        const char* io;
        int multitap;
        int six, four;
    } cases[] = {
        {"J", 0, 0, 0},
        {"J6", 0, 1, 0},
        {"4", 0, 0, 0},
        {"4", 1, 0, 1},
        {"JD  6   4", 1, 1, 1},
        // The last byte of the 16-byte field still counts.
        {"               6", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.io + "' multitap " + std::to_string(c.multitap));
        // Each case presets the globals to the opposite of the expected result, so the load must
        // write both of them.
        system_set_multitap(c.multitap);
        io_six_button = 1 - c.six;
        io_four_way = 1 - c.four;
        load_result r = load_bytes(make_rom(4096, c.io), "/p.bin");
        ASSERT_TRUE(r.rom->isLoaded());
        EXPECT_EQ(io_six_button, c.six);
        EXPECT_EQ(io_four_way, c.four);
    }
}

TEST_F(RomImage, RegionAndMultiModeTv) {
    struct {
        const char* name;
        const char* region;
        int multimode;
        int32_t emu_region;
        int32_t video_mode;
    } cases[] = {
        {"Europe under MultiMode TV", "E", 1, 3, 3},
        {"USA under MultiMode TV", "U", 1, 2, 2},
        {"Japan under MultiMode TV", "J", 1, 0, 2},
        {"Europe, MultiMode TV off", "E", 0, 3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system_edit_settings([&](settings_record& s) { s.multimode_tv = uint8_t(c.multimode); });
        system_set_emu_video_mode(7);
        load_result r = load_bytes(make_rom(4096, "J", c.region), "/r.bin");
        ASSERT_TRUE(r.rom->isLoaded());
        EXPECT_EQ(emu_region, c.emu_region);
        EXPECT_EQ(system_config.emu_video_mode, c.video_mode);
    }
}

// Adds 0xFF minus each byte, modulo 65536. For "A" (0x41) this gives 0xBE, shown as "00BE" in the
// file names.
uint16_t inverted_sum(const std::string& s) {
    uint16_t sum = 0;
    for (unsigned char ch : s) sum = uint16_t(sum + (0xFF - ch));
    return sum;
}

TEST_F(RomImage, SavedStateNames) {
    // 70 'g', a dot, 29 'h' and ".bin": 104 characters in all. Cut to 63, it is all 'g' with no
    // dot left, so nothing more is removed.
    const std::string hundred = std::string(70, 'g') + "." + std::string(29, 'h') + ".bin";
    struct {
        const char* name;
        std::string path;
        std::string game;
    } cases[] = {
        {"dots in the name", "pfs0:/ROMS/My.Game.Beta.bin", "My.Game.Beta"},
        {"no folder", "plain.smd", "plain"},
        {"long name cut before the last dot is looked for", "/" + hundred, std::string(63, 'g').substr(0, 63)},
        {"long name whose cut keeps a dot", "/" + std::string(40, 'a') + "." + std::string(60, 'b') + ".bin",
         std::string(40, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom = make_rom(4096);
        load_result r = load_bytes(rom, c.path);
        ASSERT_TRUE(r.rom->isLoaded());
        ASSERT_NE(r.rom->state, nullptr);
        EXPECT_EQ(r.rom->state->name, c.game);
        char expected[32];
        // The name's inverted sum, then the computed content sum, each as four uppercase hex
        // digits.
        std::snprintf(expected, sizeof expected, "%04X-%04X.rvs", inverted_sum(c.game), word_sum(rom));
        EXPECT_STREQ(r.rom->state->stateFile, expected);
        // A freshly loaded cartridge starts with an empty saved state.
        EXPECT_EQ(r.rom->state->empty, 1);
    }
}

TEST(SavedStateName, SumAndFileNames) {
    savedState a("A", 0x1234);
    EXPECT_STREQ(a.name, "A");
    EXPECT_STREQ(a.stateFile, "00BE-1234.rvs");
    EXPECT_STREQ(a.batteryFile, "00BE-1234.rvb");
    const std::string seventy(70, 'n');
    savedState b(seventy.c_str(), 0xABCD);
    // Names are cut to 63 characters, and the file names use the sum of the cut name.
    EXPECT_EQ(std::string(b.name), seventy.substr(0, 63));
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04X-ABCD.rvb", inverted_sum(seventy.substr(0, 63)));
    EXPECT_STREQ(b.batteryFile, expected);
}

// Zip archives built byte by byte.
TEST_F(RomImage, ZipArchives) {
    const std::vector<uint8_t> rom = make_rom(0x10000, "J", "JUE", 21);
    std::vector<uint8_t> damaged_smd = interleave(make_rom(16384));
    struct {
        const char* name;
        std::vector<test_support::zip_entry> entries;
        const char* path;
        bool loads;
        const char* message;
    } cases[] = {
        {"bin member after a text member",
         {make_entry("readme.txt", {'h', 'i'}, 0), make_entry("game.Bin", rom, 8)}, "/ROMS/GAME.ZIP", true, ""},
        {"stored smd member", {make_entry("game.SMD", interleave(rom), 0)}, "/g.zip", true, ""},
        {"no cartridge member", {make_entry("readme.txt", {'h', 'i'}, 0), make_entry("game.bin2", rom, 0)},
         "/g.zip", false, ""},
        {"member too large", {make_entry("game.bin", rom, 0)}, "/g.zip", false, "Error: File is too large\n"},
        {"damaged first member, good second",
         {make_entry("first.smd", damaged_smd, 0), make_entry("second.bin", rom, 0)}, "/g.zip", false, ""},
    };
    // These lines reach into the table by index, so reordering the cases would change which ones
    // they alter. Both size fields of the member claim 0x7FFFFFFF bytes.
    cases[3].entries[0].central.uncompressed_size = 0x7FFFFFFF;
    cases[3].entries[0].local.uncompressed_size = 0x7FFFFFFF;
    // Flips one bit inside the stored interleaved data. The load must fail rather than move on to
    // the good second member.
    cases[4].entries[0].data[2000] ^= 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z;
        z.entries = c.entries;
        load_result r = load_bytes(z.build(), c.path);
        EXPECT_EQ(r.rom->isLoaded() != 0, c.loads);
        EXPECT_EQ(r.errors, c.message);
        EXPECT_EQ(aio_get_current(), nullptr);
        if (c.loads) {
            std::vector<uint8_t> got = loaded_bytes(*r.rom);
            got[0x18E] = rom[0x18E];
            got[0x18F] = rom[0x18F];
            EXPECT_EQ(got, rom);
            // The saved-state name comes from the archive's file name, not the member's: "GAME"
            // from "/ROMS/GAME.ZIP" and "g" from "/g.zip".
            EXPECT_STREQ(r.rom->state->name, std::string(c.path).find("GAME") != std::string::npos ? "GAME" : "g");
        }
    }
    // Not an archive at all.
    load_result r = load_bytes(rom, "/not-a.zip");
    EXPECT_FALSE(r.rom->isLoaded());
    EXPECT_EQ(aio_get_current(), nullptr);
}

// One cartridge as .bin, .smd and inside zip archives made by Debian's zip, read from
// memory and from the CD: every form gives the same machine.
TEST_F(RomImage, SameCartridgeInEveryForm) {
    if (!test_support::have_program("zip")) GTEST_SKIP() << "Debian's zip is not installed";
    test_support::temp_folder dir("romimage");
    ASSERT_TRUE(dir.ok());
    const std::string cd = dir / "root/cdfs";
    ASSERT_TRUE(test_support::run("mkdir -p " + test_support::shell_quote(cd)));
    // Five blocks, a six-button "J6" field and USA only. The loads below expect six-button pads
    // and region 2.
    std::vector<uint8_t> rom = make_rom(5 * 16384, "J6", "U", 33);
    rom_support::set_checksum(rom, 0x1234);
    ASSERT_TRUE(test_support::write_file(cd + "/game.bin", rom));
    ASSERT_TRUE(test_support::write_file(cd + "/game.smd", interleave(rom)));
    ASSERT_TRUE(test_support::write_text(cd + "/readme.txt", "read me"));
    const std::string in_cd = "cd " + test_support::shell_quote(cd) + " && ";
    ASSERT_TRUE(test_support::run(in_cd + "zip -q -X -9 game.zip readme.txt game.bin"));
    ASSERT_TRUE(test_support::run(in_cd + "zip -q -X -0 smd.zip game.smd"));
    // Written through a pipe, so zip cannot seek back to fill in sizes and produces the streamed
    // form.
    ASSERT_TRUE(test_support::run(in_cd + "zip -q -X - game.bin | cat > streamed.zip"));
    ASSERT_EQ(plat_storage_set_root((dir / "root").c_str()), 0);

    std::vector<uint8_t> first;
    uint16_t checksum = 0;
    for (const char* file : {"game.bin", "game.smd", "game.zip", "smd.zip", "streamed.zip"}) {
        for (int from_cd = 0; from_cd < 2; from_cd++) {
            SCOPED_TRACE(std::string(file) + (from_cd ? " from the CD" : " from memory"));
            std::vector<uint8_t> bytes = test_support::read_file(cd + "/" + file);
            datafileIO memory(bytes.data(), int(bytes.size()));
            // A fresh disc device for each load, reading from the CD folder under the root set
            // above.
            cdvdIO disc(64);
            abstractIO* device = from_cd ? static_cast<abstractIO*>(&disc) : &memory;
            load_result r = load(device, std::string("/") + file);
            ASSERT_TRUE(r.rom->isLoaded());
            EXPECT_EQ(r.errors, "");
            EXPECT_EQ(io_six_button, 1);
            EXPECT_EQ(emu_region, 2);
            if (first.empty()) {
                first = loaded_bytes(*r.rom);
                checksum = cart_header.checksum;
                EXPECT_EQ(checksum, word_sum(rom));
                // The header word must hold the computed sum, whatever the file carried.
                EXPECT_EQ(first[0x18E] << 8 | first[0x18F], checksum);
            } else {
                EXPECT_EQ(loaded_bytes(*r.rom), first);
                EXPECT_EQ(cart_header.checksum, checksum);
            }
        }
    }
    plat_storage_set_root(nullptr);
}

// A device over a buffer whose open, seeks and read can be made to fail.
class faulty_device : public abstractIO {
public:
    // Clears the name and status that abstractIO declares, so the device reports no error.
    explicit faulty_device(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        name[0] = 0;
        status = 0;
    }
    // Returned by open. Any value of 0 or more counts as a descriptor.
    int open_result = 3;
    int end_result = -2;    // -2: the size
    int start_result = -2;  // -2: 0
    int read_cut = 0;       // bytes a read leaves out
    // opens counts only successful opens, and closes counts every close. The test requires the two
    // to be equal.
    int opens = 0, closes = 0;

    int open(const char*, int) override {
        if (open_result >= 0) opens++;
        return open_result;
    }
    int close(int) override {
        closes++;
        return 0;
    }
    int read(int, void* buf, int n) override {
        // Ignores the descriptor and position, and always copies from the start of the buffer.
        // With 4096 bytes and read_cut 1 it returns 4095.
        int count = std::min<int>(n, int(bytes_.size())) - read_cut;
        if (count < 0) count = 0;
        std::memcpy(buf, bytes_.data(), size_t(count));
        return count;
    }
    int write(int, const void*, int) override { return -1; }
    int lseek(int, int, int whence) override {
        // whence 2 is the seek to the end that gives the size. Any other seek reports
        // start_result.
        if (whence == 2) return end_result == -2 ? int(bytes_.size()) : end_result;
        return start_result == -2 ? 0 : start_result;
    }
    int remove(const char*) override { return -1; }
    int rename(const char*, const char*) override { return -1; }
    int mkdir(const char*) override { return -1; }
    int rmdir(const char*) override { return -1; }
    int getDir(const char*, const char*, aio_dir_entry*, int) override { return 0; }
    int stat(const char*, aio_dir_entry*) override { return -1; }
    int freeSpace() override { return 0; }
    uint32_t getStatus() override { return status; }
    uint32_t clearStatus(uint32_t mask) override { return status &= ~mask; }

private:
    std::vector<uint8_t> bytes_;
};

TEST_F(RomImage, DeviceFailuresLoadNothingAndCloseTheFile) {
    struct {
        const char* name;
        int open_result, end_result, start_result, read_cut;
        bool loads;
    } cases[] = {
        {"all well", 3, -2, -2, 0, true},
        {"open fails", -5, -2, -2, 0, false},
        {"size seek fails", 3, -1, -2, 0, false},
        {"size seek gives a negative size", 3, -100, -2, 0, false},
        {"seek back fails", 3, -2, -1, 0, false},
        {"seek back lands elsewhere", 3, -2, 7, 0, false},
        {"short read", 3, -2, -2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        faulty_device d(make_rom(4096));
        d.open_result = c.open_result;
        d.end_result = c.end_result;
        d.start_result = c.start_result;
        d.read_cut = c.read_cut;
        load_result r = load(&d, "/f.bin");
        EXPECT_EQ(r.rom->isLoaded() != 0, c.loads);
        EXPECT_EQ(r.rom->data != nullptr, c.loads);
        EXPECT_EQ(r.errors, "");
        // Whether the open failed or a later step did, every opened file must be closed, and no
        // failure may print a message.
        EXPECT_EQ(d.closes, d.opens);
    }
}

TEST_F(RomImage, MissingFileLoadsNothing) {
    test_support::temp_folder dir("romimage-missing");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(test_support::run("mkdir -p " + test_support::shell_quote(dir / "root/cdfs")));
    ASSERT_EQ(plat_storage_set_root((dir / "root").c_str()), 0);
    cdvdIO disc(16);
    // None of these files exists under the CD folder. Each must fail without a message and without
    // a buffer.
    for (const char* path : {"/missing.bin", "/missing.zip", "/../root/cdfs/x.bin"}) {
        SCOPED_TRACE(path);
        load_result r = load(&disc, path);
        EXPECT_FALSE(r.rom->isLoaded());
        EXPECT_EQ(r.rom->data, nullptr);
        EXPECT_EQ(r.errors, "");
    }
    plat_storage_set_root(nullptr);
}

}  // namespace
