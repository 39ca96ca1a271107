// "settings.cfg" on a save device over a test folder: the stored form, what a load
// takes and refuses, and saves that create the folder and never lose the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "storage/settings.h"
#include "tests/storage/folder_device.h"
#include "tests/storage/saver_fakes.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::fake_saver;
using test_support::folder_device;
using test_support::read_file;
using test_support::saver_scope;
using test_support::temp_folder;
using test_support::write_file;

// The built-in record as the player's file holds it.
const std::vector<uint8_t> BUILT_IN = {0xD0, 0x07, 0x03, 0x03, 0x01, 0x00, 0x00, 0x01,
                                       0x00, 0x00, 0x00, 0x55, 0x32, 0x55, 0x1A, 0x00};

class SettingsFile : public ::testing::Test {
protected:
    // The saver's folder must exist before any save, since some cases test folder creation
    // separately. The global record is kept for TearDown and reset to the defaults, so every test
    // starts from the built-in record.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
        kept = system_config.settings;
        system_set_settings(SETTINGS_DEFAULTS);
    }
    // system_config is global and shared by every test, so the record found at SetUp is put back
    // here.
    void TearDown() override { system_set_settings(kept); }

    std::string file() const { return dir.path + "/ROVA11/settings.cfg"; }
    // Encodes the in-memory record, so a test can compare the stored form of what was loaded
    // against the file bytes.
    std::vector<uint8_t> record_bytes() const {
        uint8_t b[SETTINGS_BYTES];
        settings_encode(system_config.settings, b);
        return std::vector<uint8_t>(b, b + SETTINGS_BYTES);
    }

    // Members are built in declaration order and destroyed in reverse. dev uses dir.path, saver
    // uses &dev, and scope uses &saver, so this order must stay.
    temp_folder dir{"settings"};
    folder_device dev{dir.path};
    fake_saver saver{"/ROVA11", &dev};
    saver_scope scope{&saver};
    settings_record kept;
};

// A save of the defaults writes exactly the 16 bytes of BUILT_IN.
TEST_F(SettingsFile, BuiltInRecordIsStoredByteForByte) {
    ASSERT_EQ(settings_save(), 0);
    EXPECT_EQ(read_file(file()), BUILT_IN);
}

// Every byte, the last one included, must survive a load and a later save unchanged.
TEST_F(SettingsFile, RoundTripIsByteExact) {
    std::vector<uint8_t> bytes = {0xD0, 0x07, 0x00, 0x02, 0x00, 0x01, 0x01, 0x00,
                                  0x01, 0x01, 0x00, 0x10, 0x20, 0x30, 0x40, 0x5A};
    ASSERT_TRUE(write_file(file(), bytes));
    ASSERT_EQ(settings_load(), 0);
    EXPECT_EQ(record_bytes(), bytes);
    // These checks tie byte 14 to ntsc_y and byte 15 to spare.
    EXPECT_EQ(system_config.settings.ntsc_y, 0x40);
    EXPECT_EQ(system_config.settings.spare, 0x5A);
    // Overwriting the file first means the final compare can only pass if the save wrote the
    // loaded record from memory.
    ASSERT_TRUE(write_file(file(), BUILT_IN));
    ASSERT_EQ(settings_save(), 0);
    EXPECT_EQ(read_file(file()), bytes);
}

struct load_case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
};

// Takes its vector by value and changes one byte. Nested calls change two; with(with(CUSTOM, 0,
// 0xCF), 1, 0x07) gives the little-endian version 0x07CF, which is 1999.
std::vector<uint8_t> with(std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// Appends one zero, so a 16-byte record becomes 17 bytes.
std::vector<uint8_t> extended(std::vector<uint8_t> b) {
    b.push_back(0);
    return b;
}

// Differs from BUILT_IN, so an accepted load shows up in the record.
const std::vector<uint8_t> CUSTOM = {0xD0, 0x07, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
                                     0x01, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x00};

// Only exactly 16 bytes are taken. Versions 1999 and 0 are refused, yet 0xFFFF is taken. Field
// values such as renderer 7, or all bytes 0xFF, are taken and kept as they are.
const load_case LOAD_CASES[] = {
    {"a valid file", CUSTOM, true},
    {"17 bytes, the first 16 valid", extended(CUSTOM), false},
    {"15 bytes", std::vector<uint8_t>(CUSTOM.begin(), CUSTOM.end() - 1), false},
    {"empty", {}, false},
    {"version 1999", with(with(CUSTOM, 0, 0xCF), 1, 0x07), false},
    {"version 0", with(with(CUSTOM, 0, 0), 1, 0), false},
    {"version 0xFFFF", with(with(CUSTOM, 0, 0xFF), 1, 0xFF), true},
    {"region 1 and renderer 7", with(with(CUSTOM, 2, 1), 5, 7), true},
    {"every byte 0xFF", std::vector<uint8_t>(16, 0xFF), true},
};

TEST_F(SettingsFile, LoadTakesOnlyWholeFilesOfThisVersion) {
    for (const load_case& c : LOAD_CASES) {
        SCOPED_TRACE(c.name);
        // The reset before each case means a refused load must leave the record at BUILT_IN, not
        // at the previous case's bytes.
        system_set_settings(SETTINGS_DEFAULTS);
        ASSERT_TRUE(write_file(file(), c.bytes));
        EXPECT_EQ(settings_load(), c.accepted ? 0 : -1);
        EXPECT_EQ(record_bytes(), c.accepted ? c.bytes : BUILT_IN);
    }
}

// With no file the load returns -1 and leaves the edited renderer alone.
TEST_F(SettingsFile, MissingFileKeepsTheRecord) {
    system_edit_settings([&](settings_record& s) { s.renderer = 1; });
    EXPECT_EQ(settings_load(), -1);
    EXPECT_EQ(system_config.settings.renderer, 1);
}

// The old 40-byte file must shrink to 16 bytes. The in-memory version 0xFFFF is not written; bytes
// 0 and 1 hold 2000 (0x07D0, little-endian) and byte 5 holds the renderer.
TEST_F(SettingsFile, SaveWritesVersion2000AndTruncates) {
    ASSERT_TRUE(write_file(file(), std::vector<uint8_t>(40, 0x77)));
    system_edit_settings([&](settings_record& s) {
        s.version = 0xFFFF;
        s.renderer = 1;
    });
    ASSERT_EQ(settings_save(), 0);
    std::vector<uint8_t> b = read_file(file());
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(b[0], 0xD0);
    EXPECT_EQ(b[1], 0x07);
    EXPECT_EQ(b[5], 1);
}

struct save_case {
    const char* name;
    bool folder_missing, fail_create, short_write, fail_open;
    int result;
};

// Only the first case succeeds. The missing-folder cases start with no old file, the others with
// CUSTOM on disk.
const save_case SAVE_CASES[] = {
    {"folder made on the way", true, false, false, false, 0},
    {"folder cannot be made", true, true, false, false, -1},
    {"a short write", false, false, true, false, -1},
    {"the file cannot be opened", false, false, false, true, -1},
};

TEST_F(SettingsFile, SaveFailuresKeepTheOldFile) {
    for (const save_case& c : SAVE_CASES) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts from a removed folder, so leftovers from the previous case cannot
        // affect it.
        std::filesystem::remove_all(dir.path + "/ROVA11", ec);
        if (!c.folder_missing) {
            ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
            ASSERT_TRUE(write_file(file(), CUSTOM));
        }
        saver.fail_create = c.fail_create;
        dev.short_write = c.short_write;
        dev.fail_write_open = c.fail_open;
        system_set_settings(SETTINGS_DEFAULTS);
        EXPECT_EQ(settings_save(), c.result);
        // A failure with a folder already there must leave CUSTOM untouched. A failure without the
        // folder has no old file to check.
        if (c.result == 0) {
            EXPECT_EQ(read_file(file()), BUILT_IN);
        } else if (!c.folder_missing) {
            EXPECT_EQ(read_file(file()), CUSTOM);
        }
        // The fault flags live on the fixture's saver and device, so they are cleared before the
        // next case.
        saver.fail_create = dev.short_write = dev.fail_write_open = false;
    }
}

TEST_F(SettingsFile, SettingsStayOnTheStartUpDevice) {
    // The player moved saves to another device: the settings still go where start-up
    // looks for them.
    temp_folder other_dir("settings-other");
    ASSERT_EQ(::mkdir((other_dir.path + "/Saves").c_str(), 0777), 0);
    folder_device other_dev(other_dir.path);
    fake_saver other("/Saves", &other_dev);
    // saver_current points at the other device and saver_settings at the fixture's one. The save
    // must go to the fixture's folder and leave "/Saves" without a settings file.
    saver_current = &other;
    saver_settings = &saver;
    system_edit_settings([&](settings_record& s) { s.save_device = 0; });
    ASSERT_EQ(settings_save(), 0);
    EXPECT_EQ(read_file(file()), BUILT_IN);
    EXPECT_FALSE(test_support::exists(other_dir.path + "/Saves/settings.cfg"));
    // The file just written holds renderer 0 at byte 5, so reading 0 after setting 1 shows the
    // load read the start-up device too.
    system_edit_settings([&](settings_record& s) { s.renderer = 1; });
    ASSERT_EQ(settings_load(), 0);
    EXPECT_EQ(system_config.settings.renderer, 0);
}

TEST_F(SettingsFile, NoSaveDeviceFailsCleanly) {
    // With no current saver, both calls return -1.
    saver_current = nullptr;
    EXPECT_EQ(settings_save(), -1);
    EXPECT_EQ(settings_load(), -1);
}

struct copies_case {
    const char* name;
    std::vector<uint8_t> file, fresh, old;  // empty: nothing there
    std::vector<uint8_t> loaded;            // the record afterwards
    bool kept_aside;                        // the ".new" copy is kept as "settings.cfg.damaged"
};

// The first two cases keep the damaged ".new" aside and restore CUSTOM from ".old". The third
// promotes the whole ".new". The fourth keeps the whole file and drops both copies, the 3-byte one
// included.
const copies_case COPIES_CASES[] = {
    {"a cut .new beside a whole .old", {}, std::vector<uint8_t>(CUSTOM.begin(), CUSTOM.end() - 1), CUSTOM, CUSTOM, true},
    {"a .new of an older version beside a whole .old", {}, with(with(CUSTOM, 0, 0xCF), 1, 0x07), CUSTOM, CUSTOM,
     true},
    {"a whole .new beside a whole .old", {}, CUSTOM, BUILT_IN, CUSTOM, false},
    {"copies left beside a whole file", CUSTOM, {1, 2, 3}, BUILT_IN, CUSTOM, false},
};

// A load puts a save that was cut short right: a ".new" copy takes the name only when it
// reads as a settings file, else the ".old" one comes back and the cut copy is kept
// aside; copies left beside a whole file are removed.
TEST_F(SettingsFile, LoadTakesOnlyAWholeCopyAndTidiesTheRest) {
    for (const copies_case& c : COPIES_CASES) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove_all(dir.path + "/ROVA11", ec);
        ASSERT_EQ(::mkdir((dir.path + "/ROVA11").c_str(), 0777), 0);
        if (!c.file.empty()) {
            ASSERT_TRUE(write_file(file(), c.file));
        }
        // Both copies are written in every case, after the optional main file.
        ASSERT_TRUE(write_file(file() + ".new", c.fresh));
        ASSERT_TRUE(write_file(file() + ".old", c.old));
        system_set_settings(SETTINGS_DEFAULTS);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(settings_load(), 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(record_bytes(), c.loaded);
        // The record and the file on disk must agree, and no ".new" or ".old" may be left.
        EXPECT_EQ(read_file(file()), c.loaded);
        EXPECT_FALSE(test_support::exists(file() + ".new"));
        EXPECT_FALSE(test_support::exists(file() + ".old"));
        EXPECT_EQ(test_support::exists(file() + ".damaged"), c.kept_aside);
        if (c.kept_aside) {
            EXPECT_EQ(read_file(file() + ".damaged"), c.fresh);
        }
    }
}

}  // namespace
