// The save manager over memory card 1's save folder: the listing with its names, sizes
// and totals, the confirmation and the delete with their frames, the keys read while it
// opens and reads the card, and the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/runtime.h"
#include "gui/gui.h"
#include "gui/guiSaveManager.h"
#include "gui_console.h"
#include "platform/pad.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"
#include "table_device.h"

namespace {

// The same per-process root as the ROM browser's, under its own name.
std::string console_root() {
    static const std::string root = gui_test_dir("saves-" + std::to_string(getpid())) + "/console";
    return root;
}

std::string save_folder() {
    return console_root() + "/mc0/ROVA11";
}

// A save file: the 76-byte header naming `game`, then filler up to `size` bytes.
void put_save(const std::string& name, const std::string& game, size_t size, uint8_t type = STATE_TYPE_SNAPSHOT) {
    // A name as long as the header's name field is copied without a terminator.
    state_file_header h{};
    std::memcpy(h.signature, "ROVA", 4);
    h.version = STATE_VERSION;
    h.type = type;
    std::memcpy(h.name, game.data(), std::min(game.size(), sizeof h.name));
    h.length = STATE_BODY_BYTES;
    // The buffer is at least a header long, so the header can always be written. It is then cut to
    // `size`, which can drop part of the header.
    std::vector<uint8_t> bytes(std::max(size, STATE_HEADER_BYTES), 0x5A);
    state_write_header(h, bytes.data());
    bytes.resize(size);
    std::ofstream(save_folder() + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void empty_folder() {
    // A shell glob deletes the folder's contents but keeps the folder. The glob skips dot-files.
    std::string cmd = "rm -rf '" + save_folder() + "'/*";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

class SaveManager : public ::testing::Test {
protected:
    // Only the root and mc0 are made here. The save folder is made and emptied before each test.
    static void SetUpTestSuite() {
        std::string root = console_root();
        mkdir(root.c_str(), 0777);
        mkdir((root + "/mc0").c_str(), 0777);
    }
    void SetUp() override {
        ASSERT_TRUE(gui_console_up(console_root()));
        // The saver is started once per process, on a static card that outlives every test.
        if (!saver_mc) {
            static mcIO card(0, 2048);
            ASSERT_EQ(saver_start(&card, 0, nullptr), 0);
        }
        saver_current = saver_mc;
        ASSERT_NE(saver_current, nullptr);
        mkdir(save_folder().c_str(), 0777);
        empty_folder();
        // Save device 0 is the memory card. The failure test uses 1 for the hard disk.
        system_edit_settings([&](settings_record& s) { s.save_device = 0; });
    }

    static std::vector<std::string> names(guiSaveManager& m) {
        std::vector<std::string> out;
        for (int i = 0; i < m.entryCount; i++) out.push_back(m.entries[i].name);
        return out;
    }
    // Frames until the state leaves `from`, at most 100.
    static int frames_in(guiSaveManager& m, int from) {
        int n = 0;
        while (m.state == from && n < 100) {
            m.draw();
            n++;
        }
        // Gives 100 when the state never left `from`.
        return n;
    }
};

TEST_F(SaveManager, ListsNamesSizesAndTotals) {
    // Sizes are shown in whole kilobytes, rounded down, with 1 as the least. 3077 bytes shows 3,
    // and 300 bytes shows 1.
    put_save("1111-2222.rvs", "Sonic", 3 * 1024 + 5);
    put_save("1111-2222.rvb", "Sonic", 8 * 1024, STATE_TYPE_BATTERY);
    put_save("3333-4444.rvs", "Tiny", 300);
    // 64 characters with no terminator show as 63.
    put_save("5555-6666.rvs", std::string(64, 'N'), 1024);   // a name without terminator
    // Battery saves get "(SR) " in front, and the row's name is capped at 63 characters. The
    // prefix's 5 characters leave room for 58 of the 62 B's.
    put_save("7777-8888.rvb", std::string(62, 'B'), 2048, STATE_TYPE_BATTERY);
    // The 64-character file name plus "/ROVA11/" does not fit the row's path, so the file is not
    // listed.
    put_save(std::string(60, 'L') + ".rvs", "Too long", 2048);  // its path does not fit
    mkdir((save_folder() + "/Old.rvs").c_str(), 0777);           // a folder is no save
    guiSaveManager m;
    ASSERT_GE(m.populate(), 0);

    struct row_case {
        const char* file;
        std::string name;
        int kb;
    };
    const row_case rows[] = {
        {"1111-2222.rvs", "Sonic", 3},
        {"1111-2222.rvb", "(SR) Sonic", 8},
        {"3333-4444.rvs", "Tiny", 1},
        {"5555-6666.rvs", std::string(63, 'N'), 1},
        {"7777-8888.rvb", "(SR) " + std::string(58, 'B'), 2},
    };
    ASSERT_EQ(m.entryCount, 5) << "the folder, icon.sys and the long path are left out";
    EXPECT_EQ(m.count, 5);
    for (const row_case& r : rows) {
        SCOPED_TRACE(r.file);
        int found = -1;
        for (int i = 0; i < m.entryCount; i++)
            if (std::string(m.entries[i].path) == std::string("/ROVA11/") + r.file) found = i;
        ASSERT_GE(found, 0);
        EXPECT_EQ(m.entries[found].name, r.name);
        EXPECT_EQ(m.entries[found].sizeKb, r.kb);
    }
    // 3 + 8 + 1 + 1 + 2: the sizes shown, a file under 1 KB counting as the 1 it shows.
    EXPECT_EQ(m.usedKb, 15);
    // Free space comes from the card, and a working query gives more than 0.
    EXPECT_GT(m.freeKb, 0);
}

TEST_F(SaveManager, SizesShowInKilobytesUpToOneMegabyte) {
    struct size_case {
        int kb;
        const char* text;
    };
    // Up to 1024 the size is shown in kb. Above that it is shown in mb, rounded down: 1025 and
    // 2047 both show 1 mb, and 2048 shows 2 mb.
    const size_case cases[] = {{0, "ROVA Usage: 0 kb"},    {1024, "ROVA Usage: 1024 kb"},
                               {1025, "ROVA Usage: 1 mb"}, {2047, "ROVA Usage: 1 mb"},
                               {2048, "ROVA Usage: 2 mb"}, {8192, "ROVA Usage: 8 mb"}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.kb);
        char text[48];
        guiSaveManager::formatSize(text, sizeof text, "ROVA Usage", c.kb);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(SaveManager, OpensPopulatesConfirmsAndDeletes) {
    put_save("AAAA-0001.rvs", "First", 2048);
    put_save("AAAA-0002.rvs", "Second", 2048);
    guiSaveManager m;
    // Half-insets 143 and 67: 21 and 14 steps; then the list is read in the third frame
    // of "Populating list...".
    EXPECT_EQ(frames_in(m, GUI_STATE_OPENING), 35);
    EXPECT_EQ(m.state, SAVES_STATE_POPULATING);
    EXPECT_EQ(frames_in(m, SAVES_STATE_POPULATING), 3);
    EXPECT_EQ(m.state, GUI_STATE_ACTIVE);
    ASSERT_EQ(m.entryCount, 2);

    // CROSS asks, with "No" chosen; "No" goes back.
    m.selected = 1;
    std::string victim = m.entries[1].path;
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    EXPECT_EQ(m.state, SAVES_STATE_CONFIRM);
    EXPECT_EQ(m.confirmChoice, 1);
    EXPECT_EQ(m.confirmedRow, 1);
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    EXPECT_EQ(m.state, GUI_STATE_ACTIVE);

    // "Yes": three frames of "Deleting...", three of "Populating list...", then the new list.
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    m.handleInput(PAD_BUTTON_LEFT, PAD_BUTTON_LEFT);
    EXPECT_EQ(m.confirmChoice, 0);
    m.handleInput(PAD_BUTTON_RIGHT, PAD_BUTTON_RIGHT);
    EXPECT_EQ(m.confirmChoice, 1);
    // In one press LEFT is handled before CROSS, so "Yes" is chosen and then confirmed.
    m.handleInput(PAD_BUTTON_LEFT | PAD_BUTTON_CROSS, PAD_BUTTON_LEFT | PAD_BUTTON_CROSS);
    EXPECT_EQ(m.state, SAVES_STATE_DELETING);
    EXPECT_EQ(frames_in(m, SAVES_STATE_DELETING), 3);
    EXPECT_EQ(m.state, SAVES_STATE_POPULATING);
    EXPECT_EQ(frames_in(m, SAVES_STATE_POPULATING), 3);
    ASSERT_EQ(m.state, GUI_STATE_ACTIVE);
    EXPECT_EQ(m.entryCount, 1);
    // With one row left, the selection comes back to row 0.
    EXPECT_EQ(m.selected, 0);
    EXPECT_NE(std::string(m.entries[0].path), victim);
    struct stat st;
    EXPECT_NE(stat((console_root() + "/mc0" + victim).c_str(), &st), 0) << "the file is gone";
    // Only the 2048-byte save is left, shown as 2 kb.
    EXPECT_EQ(m.usedKb, 2);

    // A file that went away behind the list cannot be deleted: the list stays.
    std::remove((console_root() + "/mc0" + m.entries[0].path).c_str());
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    m.handleInput(PAD_BUTTON_LEFT | PAD_BUTTON_CROSS, PAD_BUTTON_LEFT | PAD_BUTTON_CROSS);
    EXPECT_EQ(frames_in(m, SAVES_STATE_DELETING), 3);
    EXPECT_EQ(m.state, SAVES_STATE_ERROR);
    EXPECT_STREQ(m.errorText, "Error deleting save!");
    // A CROSS that is not pressed is not acted on.
    m.handleInput(0, PAD_BUTTON_TRIANGLE);
    EXPECT_EQ(m.state, SAVES_STATE_ERROR) << "only CROSS leaves the message";
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    EXPECT_EQ(m.state, GUI_STATE_ACTIVE);
    EXPECT_EQ(m.entryCount, 1) << "not read again";

    // TRIANGLE closes to the main menu.
    m.handleInput(PAD_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE);
    // Closing takes the same 35 frames as opening, and it ends on the main menu.
    EXPECT_EQ(frames_in(m, GUI_STATE_CLOSING), 35);
    EXPECT_EQ(m.status, GUI_STATUS_MAIN_MENU);
}

// The usage shown after a delete is less by the size the deleted row showed, whatever
// the file's size; the file kept shows 2.
TEST_F(SaveManager, UsageDropsByTheDeletedRowsSize) {
    struct delete_case {
        const char* name;
        size_t bytes;
        int row_kb;
    };
    const delete_case cases[] = {
        {"a battery file under 1 KB", 300, 1},
        {"a state of 1.5 KB", 1546, 1},
        {"exactly 1 KB", 1024, 1},
        {"5 KB and a little", 5 * 1024 + 7, 5},
    };
    for (const delete_case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_folder();
        put_save("BBBB-0001.rvs", "Kept", 2048);
        put_save("BBBB-0002.rvb", "Gone", c.bytes, STATE_TYPE_BATTERY);
        guiSaveManager m;
        // Rows are not assumed to come in any order, so the deleted one is found by its name. For
        // example, 1546 bytes shows 1 kb, rounded down.
        ASSERT_EQ(m.populate(), 2);
        int gone = std::string(m.entries[0].name) == "(SR) Gone" ? 0 : 1;
        ASSERT_EQ(std::string(m.entries[gone].name), "(SR) Gone");
        EXPECT_EQ(m.entries[gone].sizeKb, c.row_kb);
        EXPECT_EQ(m.usedKb, 2 + c.row_kb);
        // The row is set directly, so the delete runs without the confirmation box.
        m.confirmedRow = gone;
        ASSERT_GE(m.deleteSelected(), 0);
        ASSERT_EQ(m.populate(), 1);
        EXPECT_EQ(m.usedKb, 2);
    }
}

TEST_F(SaveManager, KeysActWhileItOpensAndReadsOnTheLastShowingsRows) {
    struct key_case {
        const char* name;
        int state;       // opening, or the frames before the listing
        uint16_t keys;   // held and pressed
        int after;
    };
    const key_case cases[] = {
        {"CROSS while opening", GUI_STATE_OPENING, PAD_BUTTON_CROSS, SAVES_STATE_CONFIRM},
        {"CROSS while populating", SAVES_STATE_POPULATING, PAD_BUTTON_CROSS, SAVES_STATE_CONFIRM},
        {"TRIANGLE while opening", GUI_STATE_OPENING, PAD_BUTTON_TRIANGLE, GUI_STATE_CLOSING},
        {"TRIANGLE while populating", SAVES_STATE_POPULATING, PAD_BUTTON_TRIANGLE, GUI_STATE_CLOSING},
    };
    put_save("AAAA-0001.rvs", "First", 2048);
    put_save("AAAA-0002.rvs", "Second", 2048);
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        guiSaveManager m;
        // The last showing listed both files and was left on the second.
        ASSERT_EQ(m.populate(), 2);
        m.selected = 1;
        // With the frame counter at 0, the keys arrive before the frames of this state have run.
        m.state = c.state;
        m.frameCounter = 0;
        m.handleInput(c.keys, c.keys);
        EXPECT_EQ(m.state, c.after);
        if (c.after == SAVES_STATE_CONFIRM) {
            EXPECT_EQ(m.confirmedRow, 1) << "the row chosen at the last showing";
            EXPECT_EQ(m.confirmChoice, 1) << "\"No\" chosen";
        }
    }
}

TEST_F(SaveManager, EmptyFolderHasNothingToDelete) {
    guiSaveManager m;
    ASSERT_EQ(m.populate(), 0);
    // Made active directly, skipping the opening frames.
    m.state = GUI_STATE_ACTIVE;
    EXPECT_EQ(m.entryCount, 0);
    EXPECT_EQ(m.usedKb, 0);
    // With no rows, CROSS opens no confirmation.
    m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    EXPECT_EQ(m.state, GUI_STATE_ACTIVE);
}

TEST_F(SaveManager, FailedListingsShowTheirMessageAndClearTheList) {
    struct fail_case {
        const char* name;
        int save_device;
        int listing;      // the listing's result
        bool unopenable;  // the listing names a file that cannot be opened
        const char* text;
    };
    const fail_case cases[] = {
        {"memory card listing fails", 0, -5, false, "Failed to read from memory card!"},
        {"hard-disk listing fails", 1, -5, false, "Failed to read from HDD!"},
        {"a listed file cannot be opened", 0, 0, true, "Failed to read from memory card!"},
    };
    put_save("AAAA-0001.rvs", "First", 2048);
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.name);
        guiSaveManager m;
        ASSERT_EQ(m.populate(), 1);
        tableIO failing;
        failing.result = c.listing;
        // A negative free space stands for a failed query.
        failing.free_kb = -3;
        if (c.unopenable) failing.rows = {{"gone.rvs", 0}};
        abstractIO* card = saver_mc->device;
        // The failing device stays only for the populating frames and the card is put back right
        // after, so the next case lists the real folder again.
        saver_mc->device = &failing;
        // The message follows the setting even though the memory card's device is the one
        // replaced. Setting 1 gives the HDD text.
        system_edit_settings([&](settings_record& s) { s.save_device = uint8_t(c.save_device); });
        m.state = SAVES_STATE_POPULATING;
        m.frameCounter = 0;
        frames_in(m, SAVES_STATE_POPULATING);
        saver_mc->device = card;
        EXPECT_EQ(m.state, SAVES_STATE_ERROR);
        EXPECT_STREQ(m.errorText, c.text);
        EXPECT_EQ(m.entryCount, 0) << "no rows of the last listing stay";
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.freeKb, 0) << "a failed free-space query shows 0";
        m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
        // Leaving a failed listing closes the manager, where leaving a failed delete goes back to
        // the list.
        EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    }
    // Later tests expect the memory card setting.
    system_edit_settings([&](settings_record& s) { s.save_device = 0; });
}

}  // namespace
