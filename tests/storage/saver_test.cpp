// The save devices over a console folder made for each test: the memory-card folder with
// its icon files, the hard-disk partition and its folder, start-up's choice between
// them, and files written so that a failure never loses the previous one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/runtime.h"
#include "host/storage_root.h"
#include "platform/fileio.h"
#include "platform/mc.h"
#include "storage/hddSaver.h"
#include "storage/mcIO.h"
#include "storage/mcSaver.h"
#include "tests/storage/folder_device.h"
#include "tests/storage/saver_fakes.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::exists;
using test_support::folder_device;
using test_support::read_file;
using test_support::temp_folder;
using test_support::write_file;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SaveConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        root = dir / "root";
        ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
        ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
        saved_settings = system_config.settings;
    }
    void TearDown() override {
        fio_service = fio_host_service;
        filexio_service = filexio_host_service;
        plat_storage_set_root(nullptr);
        system_set_settings(saved_settings);
        saver_current = saver_mc = saver_hdd = saver_settings = nullptr;
        saver_mc_device = saver_hdd_device = nullptr;
    }
    void medium(const char* sub) { ASSERT_EQ(::mkdir((root + "/" + sub).c_str(), 0777), 0); }

    temp_folder dir{"saver"};
    std::string root;
    settings_record saved_settings;
};

// ---- Shift-JIS titles ----------------------------------------------------------------

struct sjis_case {
    const char* name;
    const char* text;
    std::vector<uint8_t> bytes;  // the words as stored, little-endian, the zero word included
};

const sjis_case SJIS_CASES[] = {
    {"upper case, digit, lower case", "Az9", {0x82, 0x60, 0x82, 0x9A, 0x82, 0x58, 0, 0}},
    {"the title", "ROVA Saves",
     {0x82, 0x71, 0x82, 0x6E, 0x82, 0x75, 0x82, 0x60, 0x82, 0x3F, 0x82, 0x72, 0x82, 0x81, 0x82, 0x96,
      0x82, 0x85, 0x82, 0x93, 0, 0}},
    {"empty", "", {0, 0}},
};

TEST(SaverSjis, FullWidthCharactersAndCount) {
    for (const sjis_case& c : SJIS_CASES) {
        SCOPED_TRACE(c.name);
        uint16_t words[32];
        std::memset(words, 0xEE, sizeof words);
        int n = saver_ascii_to_sjis(words, c.text);
        EXPECT_EQ(n, int(std::strlen(c.text)));
        for (size_t i = 0; i < c.bytes.size() / 2; i++) {
            EXPECT_EQ(words[i] & 0xFF, c.bytes[2 * i]) << "word " << i;
            EXPECT_EQ(words[i] >> 8, c.bytes[2 * i + 1]) << "word " << i;
        }
    }
}

// ---- File paths -------------------------------------------------------------------------

TEST(SaverPaths, FolderJoinsWithoutDoubleSlash) {
    struct path_case { const char* name; const char* folder; const char* expected; };
    const path_case cases[] = {
        {"memory-card folder", "/ROVA11", "/ROVA11/settings.cfg"},
        {"root folder", "/", "/settings.cfg"},
        {"hard-disk folder", "/Saves", "/Saves/settings.cfg"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        mcSaver s(c.folder, nullptr);
        char out[64];
        ASSERT_TRUE(saver_file_path(&s, "settings.cfg", out, sizeof out));
        EXPECT_STREQ(out, c.expected);
    }
    mcSaver s("/ROVA11", nullptr);
    char tiny[8];
    EXPECT_FALSE(saver_file_path(&s, "settings.cfg", tiny, sizeof tiny));
}

// ---- Memory card --------------------------------------------------------------------------

TEST_F(SaveConsole, MemoryCardFolderIsMadeWithItsIconFiles) {
    medium("mc0");
    mcSaver s("/ROVA11", nullptr);
    EXPECT_EQ(s.exists(), 0);
    ASSERT_EQ(s.create(), 0);
    EXPECT_EQ(s.exists(), 1);
    EXPECT_TRUE(is_folder(root + "/mc0/ROVA11"));

    std::vector<uint8_t> sys = read_file(root + "/mc0/ROVA11/icon.sys");
    ASSERT_EQ(sys.size(), 964u);
    std::vector<uint8_t> expected(964, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) expected[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    std::memcpy(expected.data(), "PS2D", 4);
    expected[6] = 13;
    put(12, 0x60);
    const uint32_t colours[16] = {68, 23, 116, 0, 255, 255, 255, 0, 255, 255, 255, 0, 68, 23, 116, 0};
    for (int i = 0; i < 16; i++) put(16 + 4 * size_t(i), colours[i]);
    // Single-precision bit patterns of 0.5, -0.4, -0.1, -0.5, 0.3 and 0.4.
    const uint32_t half = 0x3F000000, m04 = 0xBECCCCCD, m01 = 0xBDCCCCCD, mhalf = 0xBF000000;
    const uint32_t p03 = 0x3E99999A, p04 = 0x3ECCCCCD;
    const uint32_t lights[12] = {half, half, half, 0, 0, m04, m01, 0, mhalf, mhalf, half, 0};
    const uint32_t light_colours[12] = {p03, p03, p03, 0, p04, p04, p04, 0, half, half, half, 0};
    for (int i = 0; i < 12; i++) {
        put(80 + 4 * size_t(i), lights[i]);
        put(128 + 4 * size_t(i), light_colours[i]);
    }
    for (int i = 0; i < 3; i++) put(176 + 4 * size_t(i), half);
    const uint8_t title[] = {0x82, 0x71, 0x82, 0x6E, 0x82, 0x75, 0x82, 0x60, 0x82, 0x3F,
                             0x82, 0x72, 0x82, 0x81, 0x82, 0x96, 0x82, 0x85, 0x82, 0x93};
    std::memcpy(expected.data() + 192, title, sizeof title);
    for (size_t at : {260, 324, 388}) std::memcpy(expected.data() + at, "deder.ico", 9);
    for (size_t i = 0; i < expected.size(); i++) ASSERT_EQ(sys[i], expected[i]) << "icon.sys byte " << i;

    std::vector<uint8_t> icon = read_file(root + "/mc0/ROVA11/deder.ico");
    EXPECT_EQ(icon.size(), 20624u);
    EXPECT_EQ(icon, std::vector<uint8_t>(saver_icon, saver_icon + saver_icon_size));
}

// The icon in the console's format: a header, the vertices of every shape, the
// animation, and a run-length texture that gives exactly 128 x 128 texels.
TEST(SaverIcon, ParsesAsAConsoleIcon) {
    std::vector<uint8_t> b(saver_icon, saver_icon + saver_icon_size);
    ASSERT_EQ(b.size(), 20624u);
    EXPECT_EQ(le32(b, 0), 0x00010000u);
    uint32_t shapes = le32(b, 4), type = le32(b, 8), vertices = le32(b, 16);
    ASSERT_GE(shapes, 1u);
    ASSERT_GT(vertices, 0u);
    EXPECT_EQ(vertices % 3, 0u);
    EXPECT_EQ(le32(b, 12), 0x3F800000u);
    size_t at = 20 + size_t(vertices) * (shapes * 8 + 8 + 4 + 4);
    ASSERT_LE(at + 20, b.size());
    EXPECT_EQ(le32(b, at), 1u);
    uint32_t frames = le32(b, at + 16);
    at += 20;
    for (uint32_t f = 0; f < frames; f++) {
        ASSERT_LE(at + 16, b.size());
        EXPECT_LT(le32(b, at), shapes);
        at += 16 + 8 * size_t(le32(b, at + 4));
    }
    ASSERT_TRUE(type & 8) << "run-length texture";
    ASSERT_LE(at + 4, b.size());
    uint32_t packed = le32(b, at);
    at += 4;
    ASSERT_EQ(at + packed, b.size());
    size_t texels = 0;
    uint16_t corner = 0;
    bool corner_seen = false;
    while (at < b.size()) {
        ASSERT_LE(at + 2, b.size());
        uint16_t code = uint16_t(b[at] | b[at + 1] << 8);
        at += 2;
        size_t count;
        if (code & 0x8000) {
            count = 0x10000u - code;
            ASSERT_LE(at + 2 * count, b.size());
            if (!corner_seen) corner = uint16_t(b[at] | b[at + 1] << 8);
            at += 2 * count;
        } else {
            ASSERT_GT(code, 0);
            ASSERT_LE(at + 2, b.size());
            count = code;
            if (!corner_seen) corner = uint16_t(b[at] | b[at + 1] << 8);
            at += 2;
        }
        corner_seen = true;
        texels += count;
    }
    EXPECT_EQ(texels, 128u * 128u);
    EXPECT_TRUE(corner & 0x8000) << "texels are opaque";
}

// A whole save folder on a card: the folder with both icon files.
void whole_save_folder(const std::string& card) {
    ASSERT_EQ(::mkdir((card + "/ROVA11").c_str(), 0777), 0);
    uint8_t sys[mcSaver::ICON_SYS_BYTES];
    mcSaver::buildIconSys(sys);
    ASSERT_TRUE(write_file(card + "/ROVA11/icon.sys", std::vector<uint8_t>(sys, sys + sizeof sys)));
    ASSERT_TRUE(write_file(card + "/ROVA11/deder.ico", std::vector<uint8_t>(saver_icon, saver_icon + saver_icon_size)));
}

TEST_F(SaveConsole, MemoryCardLooksAtCardOneWhateverItsDevice) {
    medium("mc0");
    medium("mc1");
    whole_save_folder(root + "/mc1");
    folder_device card2(root + "/mc1");
    mcSaver s("/ROVA11", &card2);
    EXPECT_EQ(s.exists(), 0);
    whole_save_folder(root + "/mc0");
    EXPECT_EQ(s.exists(), 1);
}

// The save folder is finished only with its icon files; create makes a missing or cut
// one again and leaves the rest of the folder as it was.
TEST_F(SaveConsole, MemoryCardFolderGetsItsIconFilesBack) {
    medium("mc0");
    struct icon_case { const char* name; const char* file; int64_t size; };  // size -1: removed
    const icon_case cases[] = {
        {"icon.sys removed", "icon.sys", -1},
        {"icon removed", "deder.ico", -1},
        {"icon.sys cut short", "icon.sys", 100},
        {"icon grown", "deder.ico", 30000},
    };
    mcSaver s("/ROVA11", nullptr);
    ASSERT_EQ(s.create(), 0);
    const std::vector<uint8_t> sys = read_file(root + "/mc0/ROVA11/icon.sys");
    const std::vector<uint8_t> icon = read_file(root + "/mc0/ROVA11/deder.ico");
    ASSERT_EQ(sys.size(), 964u);
    ASSERT_TRUE(write_file(root + "/mc0/ROVA11/a.rvb", {1, 2, 3}));
    for (const icon_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root + "/mc0/ROVA11/" + c.file;
        if (c.size < 0) ASSERT_EQ(::unlink(path.c_str()), 0);
        else ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        EXPECT_EQ(s.exists(), 0);
        ASSERT_EQ(s.create(), 0);
        EXPECT_EQ(s.exists(), 1);
        EXPECT_EQ(read_file(root + "/mc0/ROVA11/icon.sys"), sys);
        EXPECT_EQ(read_file(root + "/mc0/ROVA11/deder.ico"), icon);
        EXPECT_EQ(read_file(root + "/mc0/ROVA11/a.rvb"), std::vector<uint8_t>({1, 2, 3}));
    }
    // A card too full to take the icon again still takes the saves: the folder counts as
    // made, and the icon is tried again next time.
    ASSERT_EQ(::unlink((root + "/mc0/ROVA11/icon.sys").c_str()), 0);
    fio_service.write = [](int fd, const void* buf, int n) { return fio_host_service.write(fd, buf, n > 1 ? n - 1 : n); };
    EXPECT_EQ(s.create(), 0);
    EXPECT_EQ(s.exists(), 0);
    fio_service = fio_host_service;
    EXPECT_EQ(s.create(), 0);
    EXPECT_EQ(s.exists(), 1);
}

TEST_F(SaveConsole, MemoryCardCreateFailures) {
    {
        SCOPED_TRACE("no card in the slot");
        mcSaver s("/ROVA11", nullptr);
        EXPECT_EQ(s.exists(), 0);
        EXPECT_EQ(s.create(), -1);
    }
    medium("mc0");
    {
        SCOPED_TRACE("a short write of the icon");
        fio_service.write = [](int fd, const void* buf, int n) { return fio_host_service.write(fd, buf, n > 1 ? n - 1 : n); };
        mcSaver s("/ROVA11", nullptr);
        EXPECT_EQ(s.create(), -1);
        fio_service = fio_host_service;
    }
}

// ---- Hard disk ----------------------------------------------------------------------------

int format_calls;
int open_calls;

TEST_F(SaveConsole, HardDiskPartitionAndFolderAreMade) {
    medium("hdd");
    hddSaver s("/Saves", nullptr);
    EXPECT_EQ(s.exists(), 0);
    EXPECT_EQ(s.ready, 0);
    ASSERT_EQ(s.create(), 0);
    EXPECT_TRUE(is_folder(root + "/hdd/ROVA 1.1/Saves"));
    EXPECT_EQ(s.ready, 1);

    // Once ready it never asks the disk again.
    open_calls = 0;
    filexio_service.open = [](const char*, int, int) { open_calls++; return -19; };
    EXPECT_EQ(s.exists(), 1);
    EXPECT_EQ(open_calls, 0);
    filexio_service = filexio_host_service;

    hddSaver fresh("/Saves", nullptr);
    EXPECT_EQ(fresh.exists(), 1);
    // The save device leaves no mount behind.
    EXPECT_EQ(fileXioMount(hddSaver::MOUNT_POINT, "hdd0:ROVA 1.1", 0), 0);
    EXPECT_EQ(fileXioUmount(hddSaver::MOUNT_POINT), 0);
}

TEST_F(SaveConsole, HardDiskPartitionWithoutFolderIsNoSaveDeviceYet) {
    medium("hdd");
    medium("hdd/ROVA 1.1");
    ASSERT_TRUE(write_file(root + "/hdd/ROVA 1.1/keep.bin", {1, 2, 3}));
    hddSaver s("/Saves", nullptr);
    EXPECT_EQ(s.exists(), 0);
    format_calls = 0;
    filexio_service.format = [](const char* d, const char* p, const void* a, int n) {
        format_calls++;
        return filexio_host_service.format(d, p, a, n);
    };
    ASSERT_EQ(s.create(), 0);
    // A partition that mounts is never formatted again.
    EXPECT_EQ(format_calls, 0);
    EXPECT_TRUE(is_folder(root + "/hdd/ROVA 1.1/Saves"));
    EXPECT_EQ(read_file(root + "/hdd/ROVA 1.1/keep.bin"), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(s.exists(), 1);
}

TEST_F(SaveConsole, HardDiskFailedFormatLeavesThePartition) {
    medium("hdd");
    filexio_service.format = [](const char*, const char*, const void*, int) { return -5; };
    hddSaver s("/Saves", nullptr);
    EXPECT_EQ(s.create(), -1);
    EXPECT_TRUE(is_folder(root + "/hdd/ROVA 1.1"));
    EXPECT_FALSE(exists(root + "/hdd/ROVA 1.1/Saves"));
    EXPECT_EQ(s.exists(), 0);
    filexio_service = filexio_host_service;
    EXPECT_EQ(s.create(), 0);
    EXPECT_EQ(s.exists(), 1);
}

TEST_F(SaveConsole, HardDiskWithoutDiskFails) {
    hddSaver s("/Saves", nullptr);
    EXPECT_EQ(s.exists(), 0);
    EXPECT_EQ(s.create(), -1);
    EXPECT_EQ(s.ready, 0);
}

TEST_F(SaveConsole, HardDiskExistsThroughItsDevice) {
    medium("hdd");
    medium("hdd/ROVA 1.1");
    folder_device partition(root + "/hdd/ROVA 1.1");
    hddSaver s("/Saves", &partition);
    EXPECT_EQ(s.exists(), 0);
    medium("hdd/ROVA 1.1/Saves");
    EXPECT_EQ(s.exists(), 1);
}

// ---- Start-up's choice ----------------------------------------------------------------------

struct start_case {
    const char* name;
    bool hdd_folder;      // the console has a formatted disk
    bool hdd_usable;      // what start-up found
    bool mount_fails;     // the partition's device cannot be made
    bool expect_hdd;      // saves go to the hard disk
    const char* logged;   // the log's lines (ROVA_LOG=1); nothing goes to stdout
};

const start_case START_CASES[] = {
    {"memory card only", false, false, false, false, ""},
    {"hard disk made at the first start", true, true, false, true, "hdd save doesnt exist!\nhdd save exists\n"},
    {"hard disk whose mount fails", true, true, true, false, "hdd save doesnt exist!\nhdd save exists\n"},
};

folder_device* start_hdd_device;
bool start_mount_fails;

abstractIO* make_hdd_device(const char*) {
    if (start_mount_fails) start_hdd_device->status = AIO_STATUS_FAILED;
    return start_hdd_device;
}

TEST_F(SaveConsole, StartUpChoosesTheSaveDevice) {
    medium("mc0");
    medium("hdd");
    for (const start_case& c : START_CASES) {
        SCOPED_TRACE(c.name);
        system_edit_settings([&](settings_record& s) { s.save_device = 0; });
        folder_device mc(root + "/mc0");
        start_hdd_device = new folder_device(root + "/hdd/ROVA 1.1");
        start_mount_fails = c.mount_fails;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(saver_start(&mc, c.hdd_usable, make_hdd_device), 0);
        std::string said = ::testing::internal::GetCapturedStderr();
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "");
        EXPECT_EQ(said, plat_log_enabled() ? c.logged : "");
        ASSERT_NE(saver_mc, nullptr);
        EXPECT_EQ(saver_mc_device, &mc);
        EXPECT_EQ(saver_current == saver_hdd && saver_hdd, c.expect_hdd);
        EXPECT_EQ(system_config.settings.save_device, c.expect_hdd ? 1 : 0);
        EXPECT_EQ(saver_settings, saver_current);
        if (c.expect_hdd) {
            EXPECT_EQ(saver_hdd_device, start_hdd_device);
            EXPECT_TRUE(is_folder(root + "/hdd/ROVA 1.1/Saves"));
            delete start_hdd_device;
        } else {
            EXPECT_EQ(saver_hdd_device, nullptr);
            // The memory card's folder is made when saves go there.
            EXPECT_TRUE(is_folder(root + "/mc0/ROVA11"));
            EXPECT_EQ(read_file(root + "/mc0/ROVA11/deder.ico").size(), 20624u);
            if (!c.mount_fails) delete start_hdd_device;
        }
        // Leaves the save devices for the next row: they live for the whole run.
        delete static_cast<mcSaver*>(saver_mc);
        delete static_cast<hddSaver*>(saver_hdd);
        saver_current = saver_mc = saver_hdd = saver_settings = nullptr;
        saver_mc_device = saver_hdd_device = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root + "/hdd/ROVA 1.1", ec);
        std::filesystem::remove_all(root + "/mc0/ROVA11", ec);
    }
}

TEST_F(SaveConsole, SettingsChoiceNeedsTheHardDiskDevice) {
    struct choice_case { const char* name; uint8_t setting; bool hdd; bool device; uint8_t chosen; };
    const choice_case cases[] = {
        {"hard disk chosen and there", 1, true, true, 1},
        {"hard disk chosen, no disk", 1, false, false, 0},
        {"hard disk chosen, no device", 1, true, false, 0},
        {"memory card chosen", 0, true, true, 0},
        {"a value no device has", 7, true, true, 0},
    };
    folder_device mc_dev(root), hdd_dev(root);
    mcSaver mc("/ROVA11", &mc_dev);
    hddSaver hdd("/Saves", nullptr);
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        saver_mc = &mc;
        saver_hdd = c.hdd ? &hdd : nullptr;
        hdd.device = c.device ? &hdd_dev : nullptr;
        saver_hdd_device = c.device ? &hdd_dev : nullptr;
        saver_current = nullptr;
        system_edit_settings([&](settings_record& s) { s.save_device = c.setting; });
        saver_select_from_settings();
        EXPECT_EQ(system_config.settings.save_device, c.chosen);
        EXPECT_EQ(saver_current, c.chosen ? static_cast<rovaSaver*>(&hdd) : static_cast<rovaSaver*>(&mc));
    }
}

// ---- Writing files ---------------------------------------------------------------------------

struct write_case {
    const char* name;
    bool fail_open, short_write, fail_rename;
    bool written;
};

const write_case WRITE_CASES[] = {
    {"all goes well", false, false, false, true},
    {"the new file cannot be opened", true, false, false, false},
    {"a short write", false, true, false, false},
    {"the new file cannot take the name", false, false, true, false},
};

TEST_F(SaveConsole, WritesNeverLoseThePreviousFile) {
    medium("mc0");
    medium("mc0/ROVA11");
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    const std::vector<uint8_t> after = {'n', 'e', 'w', ' ', 'f', 'i', 'l', 'e'};
    for (const write_case& c : WRITE_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(root + "/mc0/ROVA11/a.rvs", before));
        folder_device dev(root + "/mc0");
        test_support::fake_saver s("/ROVA11", &dev);
        dev.fail_write_open = c.fail_open;
        dev.short_write = c.short_write;
        dev.fail_rename = c.fail_rename;
        int rc = saver_write_file(&s, "a.rvs", after.data(), int(after.size()));
        EXPECT_EQ(rc, c.written ? 0 : -1);
        EXPECT_EQ(read_file(root + "/mc0/ROVA11/a.rvs"), c.written ? after : before);
        EXPECT_FALSE(exists(root + "/mc0/ROVA11/a.rvs.new"));
        EXPECT_FALSE(exists(root + "/mc0/ROVA11/a.rvs.old"));
    }
    // A file written for the first time.
    folder_device dev(root + "/mc0");
    test_support::fake_saver s("/ROVA11", &dev);
    EXPECT_EQ(saver_write_file(&s, "b.rvb", after.data(), int(after.size())), 0);
    EXPECT_EQ(read_file(root + "/mc0/ROVA11/b.rvb"), after);
}

// ---- A save stopped at any step ---------------------------------------------------------------

// The device of a program that stops at one step of a save. Every change it is asked
// for is a step with a name ("open /ROVA11/a.rvs.new", "write", "close", "remove ...",
// "rename FROM TO"); reads and looks are not. At step number `fault` (from 1; 0 for
// none) the call fails (the program carries on) or the program dies: that step and every
// later one never reach the medium, except that a write it dies in leaves half its
// bytes behind.
class stopping_device : public folder_device {
public:
    stopping_device(std::string root, int fault, bool dies) : folder_device(std::move(root)), fault(fault), dies(dies) {}

    int open(const char* path, int flags) override {
        if ((flags & 3) != AIO_READ) {
            if (stops(std::string("open ") + path)) return -5;
            int fd = folder_device::open(path, flags);
            if (fd >= 0) written_fd = fd;
            return fd;
        }
        return dead ? -5 : folder_device::open(path, flags);
    }
    int write(int fd, const void* buf, int n) override {
        bool dying = !dead && dies && int(steps.size()) + 1 == fault;
        if (stops("write")) {
            if (dying) ::write(fd, buf, size_t(n / 2));
            return -28;
        }
        return folder_device::write(fd, buf, n);
    }
    int close(int fd) override {
        if (fd == written_fd) {
            written_fd = -1;
            if (stops("close")) {
                ::close(fd);
                return -5;
            }
        }
        return folder_device::close(fd);
    }
    int remove(const char* path) override {
        if (stops(std::string("remove ") + path)) {
            if (made_anyway && !dead) folder_device::remove(path);
            return -5;
        }
        return folder_device::remove(path);
    }
    int rename(const char* from, const char* to) override {
        if (stops(std::string("rename ") + from + " " + to)) {
            if (made_anyway && !dead) folder_device::rename(from, to);
            return -5;
        }
        return folder_device::rename(from, to);
    }
    int stat(const char* path, aio_dir_entry* entry) override { return dead ? -5 : folder_device::stat(path, entry); }

    std::vector<std::string> steps;  // every step asked for, in order
    bool hit = false;                // the fault happened
    // The failing step is made all the same, as when the folder's sync after it fails.
    bool made_anyway = false;

private:
    bool stops(const std::string& step) {
        steps.push_back(step);
        if (dead) return true;
        if (int(steps.size()) != fault) return false;
        hit = true;
        dead = dies;
        return true;
    }

    int fault;
    bool dies;
    bool dead = false;
    int written_fd = -1;
};

const std::vector<uint8_t> OLD_SAVE = {'o', 'l', 'd'};
const std::vector<uint8_t> NEW_SAVE = {'t', 'h', 'e', ' ', 'n', 'e', 'w', ' ', 's', 'a', 'v', 'e'};
const std::vector<uint8_t> NO_SAVE = {};

struct step_case {
    const char* name;
    const char* step;                 // the step that fails or dies
    int failed_result;                // saver_write_file when the step fails
    std::vector<uint8_t> after_fail;  // the file then
    std::vector<uint8_t> after_death; // the file a restart finds when the program died there
};

// Every step of a save over an older file, in the order they come.
const step_case OVER_A_FILE[] = {
    {"a temporary left behind is removed", "remove /ROVA11/a.rvs.new", 0, NEW_SAVE, OLD_SAVE},
    {"the temporary is opened", "open /ROVA11/a.rvs.new", -1, OLD_SAVE, OLD_SAVE},
    {"the bytes are written", "write", -1, OLD_SAVE, OLD_SAVE},
    {"the temporary is closed (and flushed)", "close", -1, OLD_SAVE, OLD_SAVE},
    {"an old copy left behind is removed", "remove /ROVA11/a.rvs.old", 0, NEW_SAVE, OLD_SAVE},
    {"the file steps aside", "rename /ROVA11/a.rvs /ROVA11/a.rvs.old", -1, OLD_SAVE, OLD_SAVE},
    {"the new file takes the name", "rename /ROVA11/a.rvs.new /ROVA11/a.rvs", -1, OLD_SAVE, NEW_SAVE},
    {"the old copy is removed", "remove /ROVA11/a.rvs.old", 0, NEW_SAVE, NEW_SAVE},
};

// Every step of the first save of a file.
const step_case FIRST_SAVE[] = {
    {"a temporary left behind is removed", "remove /ROVA11/a.rvs.new", 0, NEW_SAVE, NO_SAVE},
    {"the temporary is opened", "open /ROVA11/a.rvs.new", -1, NO_SAVE, NO_SAVE},
    {"the bytes are written", "write", -1, NO_SAVE, NO_SAVE},
    {"the temporary is closed (and flushed)", "close", -1, NO_SAVE, NO_SAVE},
    {"the new file takes the name", "rename /ROVA11/a.rvs.new /ROVA11/a.rvs", -1, NO_SAVE, NO_SAVE},
};

class SaveStops : public SaveConsole {
protected:
    void SetUp() override {
        SaveConsole::SetUp();
        medium("mc0");
        medium("mc0/ROVA11");
        folder = root + "/mc0/ROVA11";
    }
    void fresh_folder(bool with_file) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        if (with_file) {
            ASSERT_TRUE(write_file(folder + "/a.rvs", OLD_SAVE));
        }
    }
    // What a program started afterwards reads as the file: a save cut short put right,
    // then the file itself (empty when there is none).
    std::vector<uint8_t> after_restart() {
        folder_device dev(root + "/mc0");
        test_support::fake_saver s("/ROVA11", &dev);
        EXPECT_GE(saver_recover(&s, "a.rvs"), 0);
        return exists(folder + "/a.rvs") ? read_file(folder + "/a.rvs") : NO_SAVE;
    }
    // Runs one save on a device that stops at step number `step`, which must be the one
    // named `name` (and which is made all the same when `made`).
    int save_stopping(int step, const char* name, bool dies, bool made = false) {
        stopping_device dev(root + "/mc0", step, dies);
        dev.made_anyway = made;
        test_support::fake_saver s("/ROVA11", &dev);
        ::testing::internal::CaptureStderr();
        int rc = saver_write_file(&s, "a.rvs", NEW_SAVE.data(), int(NEW_SAVE.size()));
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dev.hit) << "the save never came to this step";
        if (dev.hit) {
            EXPECT_EQ(dev.steps[size_t(step) - 1], name);
        }
        return rc;
    }
    void check(const step_case* cases, size_t count, bool with_file) {
        // The table holds every step of a save, in its order.
        fresh_folder(with_file);
        stopping_device all(root + "/mc0", 0, false);
        test_support::fake_saver s("/ROVA11", &all);
        ASSERT_EQ(saver_write_file(&s, "a.rvs", NEW_SAVE.data(), int(NEW_SAVE.size())), 0);
        std::vector<std::string> table_steps;
        for (size_t i = 0; i < count; i++) table_steps.push_back(cases[i].step);
        EXPECT_EQ(all.steps, table_steps);

        for (size_t i = 0; i < count; i++) {
            const step_case& c = cases[i];
            SCOPED_TRACE(c.name);
            {
                SCOPED_TRACE("the step fails");
                fresh_folder(with_file);
                EXPECT_EQ(save_stopping(int(i) + 1, c.step, false), c.failed_result);
                EXPECT_EQ(exists(folder + "/a.rvs") ? read_file(folder + "/a.rvs") : NO_SAVE, c.after_fail);
                if (c.failed_result < 0) {
                    EXPECT_FALSE(exists(folder + "/a.rvs.new"));
                }
                EXPECT_EQ(after_restart(), c.after_fail);
            }
            {
                SCOPED_TRACE("the program dies there");
                fresh_folder(with_file);
                save_stopping(int(i) + 1, c.step, true);
                std::vector<uint8_t> found = after_restart();
                EXPECT_EQ(found, c.after_death);
                // The next save, dying as it writes, must not lose what the restart found.
                save_stopping(3, "write", true);
                EXPECT_EQ(after_restart(), found) << "a second save cut short";
                // And a whole one replaces it, leaving nothing beside it.
                folder_device dev(root + "/mc0");
                test_support::fake_saver s2("/ROVA11", &dev);
                ASSERT_EQ(saver_write_file(&s2, "a.rvs", NEW_SAVE.data(), int(NEW_SAVE.size())), 0);
                EXPECT_EQ(read_file(folder + "/a.rvs"), NEW_SAVE);
                EXPECT_FALSE(exists(folder + "/a.rvs.new"));
                EXPECT_FALSE(exists(folder + "/a.rvs.old"));
            }
        }
    }

    std::string folder;
};

TEST_F(SaveStops, OverAnOlderFileTheOldOrTheNewOneIsFound) {
    check(OVER_A_FILE, std::size(OVER_A_FILE), true);
}

TEST_F(SaveStops, TheFirstSaveLeavesNothingOrTheWholeFile) {
    check(FIRST_SAVE, std::size(FIRST_SAVE), false);
}

struct unsynced_case {
    const char* name;
    int step;                      // its number in the save
    const char* named;             // the step
    std::vector<uint8_t> holds;    // the file afterwards
    int left;                      // what saver_failure says the name holds
};

// The steps whose change is made but whose folder's sync fails, over an older file and
// for a first save: each fails the save, and the name holds the file before, or the new
// one where the file before is gone and the failure says so.
const unsynced_case UNSYNCED_OVER_A_FILE[] = {
    {"the temporary's close", 4, "close", OLD_SAVE, SAVER_LEFT_BEFORE},
    {"the file stepping aside", 6, "rename /ROVA11/a.rvs /ROVA11/a.rvs.old", OLD_SAVE, SAVER_LEFT_BEFORE},
    {"the new file taking the name", 7, "rename /ROVA11/a.rvs.new /ROVA11/a.rvs", OLD_SAVE, SAVER_LEFT_BEFORE},
    {"the old copy's removal", 8, "remove /ROVA11/a.rvs.old", NEW_SAVE, SAVER_LEFT_NEW},
};

const unsynced_case UNSYNCED_FIRST_SAVE[] = {
    {"the temporary's close", 4, "close", NO_SAVE, SAVER_LEFT_BEFORE},
    {"the new file taking the name", 5, "rename /ROVA11/a.rvs.new /ROVA11/a.rvs", NEW_SAVE, SAVER_LEFT_NEW},
};

TEST_F(SaveStops, AChangeWhoseSyncFailsFailsTheSaveAndLeavesAWholeFile) {
    for (bool with_file : {true, false}) {
        SCOPED_TRACE(with_file ? "over an older file" : "a first save");
        const unsynced_case* cases = with_file ? UNSYNCED_OVER_A_FILE : UNSYNCED_FIRST_SAVE;
        size_t n = with_file ? std::size(UNSYNCED_OVER_A_FILE) : std::size(UNSYNCED_FIRST_SAVE);
        for (size_t i = 0; i < n; i++) {
            const unsynced_case& c = cases[i];
            SCOPED_TRACE(c.name);
            fresh_folder(with_file);
            EXPECT_EQ(save_stopping(c.step, c.named, false, true), -1);
            EXPECT_EQ(saver_failure.left, c.left);
            EXPECT_EQ(exists(folder + "/a.rvs") ? read_file(folder + "/a.rvs") : NO_SAVE, c.holds);
            EXPECT_FALSE(exists(folder + "/a.rvs.new"));
            EXPECT_FALSE(exists(folder + "/a.rvs.old"));
            EXPECT_EQ(after_restart(), c.holds);
        }
    }
}

TEST_F(SaveStops, ARestartSaysWhatItPutRight) {
    fresh_folder(true);
    ASSERT_EQ(::rename((folder + "/a.rvs").c_str(), (folder + "/a.rvs.old").c_str()), 0);
    ASSERT_TRUE(write_file(folder + "/a.rvs.new", NEW_SAVE));
    folder_device dev(root + "/mc0");
    test_support::fake_saver s("/ROVA11", &dev);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(saver_recover(&s, "a.rvs"), 1);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("a.rvs was found as a.rvs.new"), std::string::npos) << said;
    EXPECT_EQ(read_file(folder + "/a.rvs"), NEW_SAVE);
    // The old copy beside the whole file that took the name is tidied away.
    EXPECT_NE(said.find("a.rvs.old, left beside a.rvs by a save that ended before it was finished, is removed"),
              std::string::npos)
        << said;
    EXPECT_FALSE(exists(folder + "/a.rvs.old"));
    // Only the old copy there: it comes back.
    ASSERT_EQ(::rename((folder + "/a.rvs").c_str(), (folder + "/a.rvs.old").c_str()), 0);
    ASSERT_TRUE(write_file(folder + "/a.rvs.old", OLD_SAVE));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(saver_recover(&s, "a.rvs"), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(folder + "/a.rvs"), OLD_SAVE);
    // Nothing to put right.
    EXPECT_EQ(saver_recover(&s, "a.rvs"), 0);
}

// ---- What lies in a save's way ---------------------------------------------------------------

struct in_way_case {
    const char* name;
    int kind;  // SAVER_FOLDER or SAVER_NOT_A_FILE
    void (*make)(const std::string& at, const std::string& outside);
};

const in_way_case IN_WAY_CASES[] = {
    {"a folder", SAVER_FOLDER, [](const std::string& at, const std::string&) { ::mkdir(at.c_str(), 0777); }},
    {"a named pipe", SAVER_NOT_A_FILE, [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0666); }},
    {"a link to nothing", SAVER_NOT_A_FILE,
     [](const std::string& at, const std::string&) { (void)!::symlink("/nowhere/at/all", at.c_str()); }},
    {"a link out of the card", SAVER_NOT_A_FILE,
     [](const std::string& at, const std::string& outside) { (void)!::symlink(outside.c_str(), at.c_str()); }},
};

struct entry_mark {
    bool there;
    ino_t inode;
    mode_t mode;
    bool operator==(const entry_mark& o) const { return there == o.there && inode == o.inode && mode == o.mode; }
};

entry_mark mark_of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {false, 0, 0};
    return {true, st.st_ino, st.st_mode};
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Anything that is no regular file at a save's name, its ".new" or its ".old" is left
// where it is, on the memory card's own device: the save fails before it starts and
// names it, and a restart's put-right leaves it too.
TEST_F(SaveStops, WhatLiesInTheWayIsLeftWhereItIs) {
    std::string outside = dir / "outside";
    ASSERT_TRUE(write_file(outside, {'x'}));
    mcIO card(0, 16);
    mcSaver s("/ROVA11", &card);
    for (const in_way_case& c : IN_WAY_CASES) {
        for (const char* suffix : {"", ".new", ".old"}) {
            SCOPED_TRACE(std::string(c.name) + " at a.rvs" + suffix);
            std::string file = std::string("a.rvs") + suffix;
            fresh_folder(*suffix != 0);
            c.make(folder + "/" + file, outside);
            entry_mark placed = mark_of(folder + "/" + file);
            ASSERT_TRUE(placed.there);
            std::vector<std::string> listed = names_in(folder);
            EXPECT_EQ(saver_write_file(&s, "a.rvs", NEW_SAVE.data(), int(NEW_SAVE.size())), -1);
            EXPECT_EQ(std::string(saver_failure.file), file);
            EXPECT_EQ(saver_failure.in_way, c.kind);
            EXPECT_EQ(saver_failure.left, *suffix ? SAVER_LEFT_BEFORE : SAVER_LEFT_IN_WAY);
            EXPECT_TRUE(mark_of(folder + "/" + file) == placed) << "left where it is";
            EXPECT_EQ(names_in(folder), listed) << "nothing made, moved or removed";
            if (*suffix) {
                EXPECT_EQ(read_file(folder + "/a.rvs"), OLD_SAVE);
            }
            // A save cut short beside it (the file at ".old" only) waits too.
            if (std::string(suffix) == ".new") {
                ASSERT_EQ(::rename((folder + "/a.rvs").c_str(), (folder + "/a.rvs.old").c_str()), 0);
                listed = names_in(folder);
                EXPECT_EQ(saver_recover(&s, "a.rvs"), 0);
                EXPECT_TRUE(mark_of(folder + "/" + file) == placed);
                EXPECT_EQ(names_in(folder), listed);
            }
            EXPECT_EQ(std::filesystem::remove_all(folder + "/" + file), 1u);
        }
    }
    EXPECT_EQ(read_file(outside), std::vector<uint8_t>({'x'}));
}

// A copy counts as whole here when it begins "whole".
bool begins_whole(const uint8_t* data, int n, const void*) {
    return n >= 5 && std::memcmp(data, "whole", 5) == 0;
}

const saver_check WHOLE_CHECK = {begins_whole, nullptr, 64};

std::vector<uint8_t> bytes_of(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

struct recover_case {
    const char* name;
    const char* file;      // what lies at each name before ("" for nothing)
    const char* fresh;
    const char* old;
    const char* damaged;   // at "a.rvs.damaged" before
    int result;
    const char* file_after;
    const char* kept_as;   // where the cut copy went, or ""
    const char* said;      // on stderr
};

const recover_case RECOVER_CASES[] = {
    {"a whole .new over a whole .old", "", "whole new", "whole old", "", 1, "whole new", "",
     "a.rvs was found as a.rvs.new"},
    {"a cut .new beside a whole .old", "", "cut", "whole old", "", 1, "whole old", "a.rvs.damaged",
     "the cut copy is kept as a.rvs.damaged"},
    {"a cut .new, .damaged taken", "", "cut", "whole old", "older", 1, "whole old", "a.rvs.damaged2",
     "the cut copy is kept as a.rvs.damaged2"},
    {"copies left beside a whole file", "whole", "whole new", "whole old", "", 0, "whole", "",
     "a.rvs.new, left beside a.rvs by a save that ended before it was finished, is removed"},
    {"copies beside a file that is not whole", "cut", "whole new", "whole old", "", 0, "cut", "", ""},
};

// At a restart a ".new" copy takes the name only when it reads whole; a cut one is kept
// aside. Copies beside a whole file are removed; beside one that is not, they stay.
TEST_F(SaveStops, ARestartTakesOnlyAWholeCopyAndTidiesTheRest) {
    folder_device dev(root + "/mc0");
    test_support::fake_saver s("/ROVA11", &dev);
    for (const recover_case& c : RECOVER_CASES) {
        SCOPED_TRACE(c.name);
        fresh_folder(false);
        const std::pair<const char*, const char*> laid[] = {
            {"a.rvs", c.file}, {"a.rvs.new", c.fresh}, {"a.rvs.old", c.old}, {"a.rvs.damaged", c.damaged}};
        for (const auto& [at, content] : laid) {
            if (*content) {
                ASSERT_TRUE(write_file(folder + "/" + at, bytes_of(content)));
            }
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(saver_recover(&s, "a.rvs", &WHOLE_CHECK), c.result);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(folder + "/a.rvs"), bytes_of(c.file_after));
        bool whole = begins_whole(reinterpret_cast<const uint8_t*>(c.file_after), int(std::strlen(c.file_after)), nullptr);
        EXPECT_EQ(exists(folder + "/a.rvs.new"), !whole) << "a copy beside the file stays only when it is not whole";
        EXPECT_EQ(exists(folder + "/a.rvs.old"), !whole);
        if (*c.kept_as) {
            EXPECT_EQ(read_file(folder + "/" + c.kept_as), bytes_of(c.fresh));
        }
        if (*c.damaged) {
            EXPECT_EQ(read_file(folder + "/a.rvs.damaged"), bytes_of(c.damaged));
        }
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

}  // namespace
