// The options screen: every item's text and cycle, the save device that can only be
// chosen with a hard-disk save device, and "settings.cfg" written on the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/runtime.h"
#include "display/display.h"
#include "gui/gui.h"
#include "gui/guiOptionsMenu.h"
#include "storage/settings.h"
#include "gui_console.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"

namespace {

// One fresh folder per process, named by its process id; the static keeps every test on the same
// root, as gui_console_up only uses the root of its first call.
std::string console_root() {
    static const std::string root = gui_test_dir("options-" + std::to_string(getpid())) + "/console";
    return root;
}

// Passed to saver_start as the callback that opens a hard-disk partition by name, returning a new
// hddIO for it.
abstractIO* mount_partition(const char* partition) {
    return new hddIO(partition);
}

class Options : public ::testing::Test {
protected:
    // Makes the root and its mc0 and hdd folders before any console exists; mkdir results are
    // ignored.
    static void SetUpTestSuite() {
        std::string root = console_root();
        for (const char* dir : {"", "/mc0", "/hdd"}) mkdir((root + dir).c_str(), 0777);
    }
    void SetUp() override {
        ASSERT_TRUE(gui_console_up(console_root()));
        // saver_mc stays set after the first start, so the saver starts once per process; the card
        // is static so it outlives the test that created it.
        if (!saver_mc) {
            static mcIO card(0, 2048);
            // Marks the hard disk usable before the start, so that saver_start, given the
            // partition callback, can find a hard-disk save device.
            system_set_hdd(system_config.hdd_present, 1);
            ASSERT_EQ(saver_start(&card, 1, mount_partition), 0);
        }
        // Every test here relies on that hard-disk save device.
        ASSERT_NE(saver_hdd_device, nullptr);
        saver_current = saver_mc;
        // The options write straight into system_config, so the settings are kept for TearDown.
        saved = system_config.settings;
        // A test that made the disk unusable leaves it usable for the next one.
        system_set_hdd(system_config.hdd_present, 1);
    }
    void TearDown() override {
        // Also puts back the memory-card saver, since item 8 switches saver_current.
        system_set_settings(saved);
        saver_current = saver_mc;
    }
    // Presses CROSS on `item`.
    static void choose(guiOptionsMenu& m, int item) {
        // The first mask is the buttons held and the second the ones newly pressed, as the
        // TRIANGLE loops below show.
        m.selected = item;
        m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    }
    settings_record saved;
};

// Starting region and auto flag, the values after one CROSS on item 0, and that item's text.
struct region_case {
    const char* name;
    uint8_t region, region_auto;
    uint8_t to_region, to_auto;
    const char* text;  // item 0 afterwards
};

// Auto keeps the region byte and only sets the flag; leaving Auto gives JAP. A byte of 1 acts like
// JAP (1 goes to USA), and 7 keeps its byte when Auto is switched on.
const region_case REGION_CASES[] = {
    {"Auto to JAP", 3, 1, 0, 0, "Region: JAP"},
    {"JAP to USA", 0, 0, 2, 0, "Region: USA"},
    {"USA to Europe", 2, 0, 3, 0, "Region: Europe"},
    {"Europe to Auto", 3, 0, 3, 1, "Region: Auto"},
    {"a byte of 1 to USA", 1, 0, 2, 0, "Region: USA"},
    {"a byte past Europe to Auto", 7, 0, 7, 1, "Region: Auto"},
};

TEST_F(Options, RegionCycle) {
    for (const region_case& c : REGION_CASES) {
        SCOPED_TRACE(c.name);
        system_edit_settings([&](settings_record& s) {
            s.region = c.region;
            s.region_auto = c.region_auto;
        });
        guiOptionsMenu m;
        choose(m, 0);
        EXPECT_EQ(system_config.settings.region, c.to_region);
        EXPECT_EQ(system_config.settings.region_auto, c.to_auto);
        EXPECT_STREQ(m.items[0], c.text);
    }
}

struct default_case {
    uint8_t from, to;
    const char* text;
};

// The default region has no Auto: 0, 2, 3 cycle, 1 goes to 2 and any larger byte such as 9 back to
// 0.
TEST_F(Options, DefaultRegionCycle) {
    const default_case cases[] = {
        {0, 2, "Default Region: USA"}, {2, 3, "Default Region: Europe"}, {3, 0, "Default Region: JAP"},
        {1, 2, "Default Region: USA"}, {9, 0, "Default Region: JAP"},
    };
    for (const default_case& c : cases) {
        SCOPED_TRACE(int(c.from));
        system_edit_settings([&](settings_record& s) { s.default_region = c.from; });
        guiOptionsMenu m;
        choose(m, 1);
        EXPECT_EQ(system_config.settings.default_region, c.to);
        EXPECT_STREQ(m.items[1], c.text);
    }
}

// A pointer to member lets one loop cover each uint8_t toggle.
struct toggle_case {
    int item;
    uint8_t settings_record::*field;
    const char* off;
    const char* on;
};

TEST_F(Options, TogglesShowTheirValues) {
    const toggle_case cases[] = {
        {2, &settings_record::renderer, "Renderer: Line", "Renderer: Cell"},
        {3, &settings_record::video_filter, "Video Filter: Off", "Video Filter: On"},
        {4, &settings_record::sound, "Sound: Off", "Sound: On"},
        {5, &settings_record::multimode_tv, "MultiMode TV: No", "MultiMode TV: Yes"},
        {7, &settings_record::frame_counter, "Frame Counter: Off", "Frame Counter: On"},
    };
    for (const toggle_case& c : cases) {
        SCOPED_TRACE(c.off);
        // Each toggle starts at 0, so two presses bring it back to its off text.
        system_edit_settings([&](settings_record& s) { s.*c.field = 0; });
        guiOptionsMenu m;
        EXPECT_STREQ(m.items[c.item], c.off);
        choose(m, c.item);
        EXPECT_EQ(system_config.settings.*c.field, 1);
        EXPECT_STREQ(m.items[c.item], c.on);
        choose(m, c.item);
        EXPECT_EQ(system_config.settings.*c.field, 0);
        EXPECT_STREQ(m.items[c.item], c.off);
    }
    guiOptionsMenu m;
    // Item 6 is not a toggle, and its text does not change.
    EXPECT_STREQ(m.items[6], "Reposition Screen");
}

// Bright pixels (every channel at least 0xC0) in the band of item `item` on the screen
// just drawn.
int bright_pixels(int item) {
    int n = 0;
    // Items are 13 rows apart from row 96, each 12 rows high, over columns 70 to 249; item 7
    // covers rows 187 to 198.
    for (int y = 96 + 13 * item; y < 96 + 13 * item + 12; y++)
        for (int x = 70; x < 250; x++) {
            uint16_t p = display_gs->pixel(x, y);
            // Pixels are 5 bits per channel, so 24 of 31 matches 0xC0 of 0xFF (24 × 8 = 192).
            if ((p & 31) >= 24 && (p >> 5 & 31) >= 24 && (p >> 10 & 31) >= 24) n++;
        }
    return n;
}

TEST_F(Options, SaveDeviceOnlyWithAHardDiskSaveDevice) {
    struct device_case {
        const char* name;
        int hdd_usable;
        int last;       // the last item DOWN reaches
        bool greyed;
    };
    const device_case cases[] = {
        {"no hard disk", 0, 7, true},
        {"hard-disk save device", 1, 8, false},
    };
    for (const device_case& c : cases) {
        SCOPED_TRACE(c.name);
        system_set_hdd(system_config.hdd_present, c.hdd_usable);
        guiOptionsMenu m;
        m.state = GUI_STATE_ACTIVE;
        // Twelve DOWN presses are more than the items, so the selection ends on the last reachable
        // one.
        for (int i = 0; i < 12; i++) m.handleInput(PAD_BUTTON_DOWN, PAD_BUTTON_DOWN);
        EXPECT_EQ(m.selected, c.last) << "no wrap";
        m.selected = 0;
        // Depth testing is off for the clear so nothing drawn earlier survives and counts as
        // bright.
        display_gs->setZTestEnable(false);
        display_gs->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
        display_gs->setZTestEnable(true);
        m.draw();
        EXPECT_GT(bright_pixels(7), 0) << "an item in its own colour";
        // Without a usable disk, item 8 is drawn with no bright pixel.
        if (c.greyed) EXPECT_EQ(bright_pixels(8), 0);
        else EXPECT_GT(bright_pixels(8), 0);
    }

    // With it, the item switches the save device at once.
    system_set_hdd(system_config.hdd_present, 1);
    // Starting from the memory card, each CROSS on item 8 switches saver_current at once.
    system_edit_settings([&](settings_record& s) { s.save_device = 0; });
    guiOptionsMenu m;
    EXPECT_STREQ(m.items[8], "Save device: Memory Card");
    choose(m, 8);
    EXPECT_EQ(system_config.settings.save_device, 1);
    EXPECT_EQ(saver_current, saver_hdd);
    EXPECT_STREQ(m.items[8], "Save device: HDD");
    choose(m, 8);
    EXPECT_EQ(saver_current, saver_mc);
    EXPECT_STREQ(m.items[8], "Save device: Memory Card");
}

TEST_F(Options, TriangleWritesSettingsInEveryFrameItIsHeld) {
    // Start-up found the hard-disk save device, which keeps "settings.cfg".
    std::string file = console_root() + "/hdd/ROVA 1.1/Saves/settings.cfg";
    // Removed so the checks read only what this test writes.
    std::remove(file.c_str());
    settings_set_dirty(0);
    guiOptionsMenu m;
    m.state = GUI_STATE_ACTIVE;
    system_edit_settings([&](settings_record& s) { s.frame_counter = 1; });
    m.handleInput(PAD_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is read whole; it is 16 bytes with the frame counter at byte 9.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(uint8_t(bytes[9]), 1) << "the frame counter byte";

    // Held through the closing animation: written again in each frame.
    system_edit_settings([&](settings_record& s) { s.frame_counter = 0; });
    // Capped at 100 frames so a menu that never closes fails the test instead of hanging it.
    int frames = 0;
    while (m.status == GUI_STATUS_STAY && frames < 100) {
        m.draw();
        // TRIANGLE held with nothing newly pressed, one closing frame at a time.
        m.handleInput(PAD_BUTTON_TRIANGLE, 0);
        frames++;
    }
    EXPECT_EQ(m.status, GUI_STATUS_MAIN_MENU);
    std::ifstream again(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(uint8_t(after[9]), 0);
    // The screen writes the file itself, so nothing is left marked for a later save.
    EXPECT_EQ(settings_dirty, 0) << "the options save their changes themselves";
}

// Counts how often the failure hook is called.
int failures_told = 0;

void count_failure() {
    failures_told++;
}

// A "settings.cfg" that cannot be written (a folder in the way at its temporary name) is
// told once for each leaving, however long TRIANGLE stays held; the screen closes all the
// same.
TEST_F(Options, AFailedWriteIsToldOnceForEachLeaving) {
    std::string saves = console_root() + "/hdd/ROVA 1.1/Saves";
    std::string blocker = saves + "/settings.cfg.new";
    // A folder at the temporary name makes each write of settings.cfg fail.
    ASSERT_EQ(mkdir(blocker.c_str(), 0777), 0);
    gui_set_settings_failure_hook(count_failure);
    failures_told = 0;
    for (int leaving = 1; leaving <= 2; leaving++) {
        SCOPED_TRACE(leaving);
        guiOptionsMenu m;
        m.state = GUI_STATE_ACTIVE;
        int frames = 0;
        while (m.status == GUI_STATUS_STAY && frames < 100) {
            // TRIANGLE is newly pressed only in the first frame and held after it.
            m.handleInput(PAD_BUTTON_TRIANGLE, frames == 0 ? PAD_BUTTON_TRIANGLE : 0);
            m.draw();
            frames++;
        }
        EXPECT_EQ(m.status, GUI_STATUS_MAIN_MENU);
        EXPECT_GT(frames, 2) << "held through the closing";
        EXPECT_EQ(failures_told, leaving);
        // saver_failure names the file that failed and what stood in its way.
        EXPECT_EQ(std::string(saver_failure.file), "settings.cfg.new");
        EXPECT_EQ(saver_failure.in_way, SAVER_FOLDER) << "left where it is";
    }
    // Once it can be written, nothing is told.
    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    // With the folder gone, a leaving writes the file and the count stays at 2.
    guiOptionsMenu m;
    m.state = GUI_STATE_ACTIVE;
    m.handleInput(PAD_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE);
    EXPECT_EQ(failures_told, 2);
    // Unhooked so no later test calls count_failure.
    gui_set_settings_failure_hook(nullptr);
}

}  // namespace
