// The ROM browser: its device list and system folder, the listing's filter, names and
// order, the way through folders and back, its error boxes, and cartridges chosen and
// loaded from every medium of the console folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../storage/zip_builder.h"
#include "base/runtime.h"
#include "gui/gui.h"
#include "gui/guiRomlist.h"
#include "machine/machine.h"
#include "rom/romImage.h"
#include "gui_console.h"
#include "table_device.h"
#include "platform/fileio.h"
#include "platform/hdd.h"
#include "platform/pad.h"
#include "platform/script.h"
#include "storage/abstractIO.h"
#include "storage/hddIO.h"

namespace {

// The process id in the folder name keeps two test processes apart. The static makes every call in
// one process return the same path.
std::string console_root() {
    static const std::string root = gui_test_dir("romlist-" + std::to_string(getpid())) + "/console";
    return root;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, because the
// stream has nothing to hand the iterators.
std::vector<uint8_t> file_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or overwrites the file. Its folder must already exist, which is why the suite set-up
// makes every folder before writing any file.
void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RomBrowser : public ::testing::Test {
protected:
    // Builds the console tree once for the whole suite. The pen drive gets a plain cartridge, a
    // text file and a zip inside Games. Memory card 0 gets both cartridges in its American system
    // folder. The hard disk gets a GAMES partition folder holding an .smd, and the CD holds one
    // plain cartridge.
    static void SetUpTestSuite() {
        std::string root = console_root();
        std::string carts = ROVA_BINARY_DIR "/carts/";
        std::vector<uint8_t> demo = file_of(carts + "demo.bin"), colours = file_of(carts + "colours.bin");
        test_support::zip_archive zip;
        zip.entries.push_back(test_support::make_entry("colours.bin", colours, 8));
        // Parents come before their children because mkdir makes one level at a time. The empty
        // entry makes the root itself. An mkdir on a folder that already exists fails and is
        // ignored.
        for (const char* dir : {"", "/usb", "/usb/Games", "/usb/Games/More", "/mc0", "/mc0/BADATA-SYSTEM",
                                "/hdd", "/hdd/GAMES", "/cdfs"})
            mkdir((root + dir).c_str(), 0777);
        put(root + "/usb/demo.bin", demo);
        // A file that is no cartridge, so the folder test can check that it is filtered out of the
        // listing.
        put(root + "/usb/notes.txt", {1, 2, 3});
        put(root + "/usb/Games/colours.zip", zip.build());
        put(root + "/mc0/BADATA-SYSTEM/demo.bin", demo);
        put(root + "/mc0/BADATA-SYSTEM/colours.zip", zip.build());
        put(root + "/hdd/GAMES/colours.smd", colours);
        put(root + "/cdfs/demo.bin", demo);
    }

    // Each test starts from the menus, with no scripted presses left over and no buttons counted
    // as already held. Each test may run at most 20000 frames past the current one.
    void SetUp() override {
        ASSERT_TRUE(gui_console_up(console_root()));
        script_clear();
        gui_pad_previous = 0;
        system_set_run_mode(RUN_MODE_MENUS);
        gui_test_frame_limit = gui_frame_number() + 20000;
        // The console has a disk; each test says whether the browser sees it.
        system_set_hdd(system_config.hdd_present, 0);
    }
    void TearDown() override { script_clear(); }

    // The shown rows' names, in display order, so a whole listing can be compared in one check.
    static std::vector<std::string> names(guiRomlist& b) {
        std::vector<std::string> out;
        for (int i = 0; i < b.count; i++) out.push_back(b.shown[i]->name);
        return out;
    }
    static std::vector<std::string> paths(guiRomlist& b) {
        std::vector<std::string> out;
        for (int i = 0; i < b.count; i++) out.push_back(b.shown[i]->path);
        return out;
    }
    // Selects the row named `name` and presses CROSS.
    static void choose(guiRomlist& b, const std::string& name) {
        for (int i = 0; i < b.count; i++)
            if (name == b.shown[i]->name) {
                b.selected = i;
                b.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
                return;
            }
        // Reached only when no row matched. The failure does not stop the test, and nothing is
        // pressed.
        ADD_FAILURE() << "no row " << name;
    }
};

TEST_F(RomBrowser, DeviceListHoldsTheMediaAndCommonPartitions) {
    system_set_hdd(system_config.hdd_present, 0);
    guiRomlist plain(16, 80, 280, 136);
    EXPECT_EQ(names(plain), (std::vector<std::string>{"CD-ROM", "Memory Card 1", "Memory Card 2", "PenDrive"}));
    EXPECT_EQ(paths(plain), (std::vector<std::string>{"cdfs:", "mc0:", "mc1:", "x:"}));
    EXPECT_EQ(plain.depth, 0);
    // The constructor's rectangle comes back moved in by 3 on the left and 2 on the top, and
    // shrunk by 3 in width and 2 in height.
    EXPECT_EQ(plain.x, 19);
    EXPECT_EQ(plain.y, 82);
    EXPECT_EQ(plain.width, 277);
    EXPECT_EQ(plain.height, 134);

    // The browser keeps the rows it built with the disk present. The flag is dropped again at once
    // so that later browsers see no disk.
    system_set_hdd(system_config.hdd_present, 1);
    guiRomlist disk(16, 80, 280, 136);
    system_set_hdd(system_config.hdd_present, 0);
    // The media first, then every partition of the common group: the console's GAMES and
    // the save partition that start-up made.
    ASSERT_EQ(disk.count, 6);
    std::vector<std::string> rows = names(disk);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4), names(plain));
    int games = -1;
    for (int i = 4; i < disk.count; i++) {
        // Every row after the four media is a partition on hdd0, with flags set to 1.
        EXPECT_EQ(std::strncmp(disk.shown[i]->path, "hdd0:", 5), 0) << disk.shown[i]->path;
        EXPECT_EQ(disk.shown[i]->flags, 1);
        if (std::strcmp(disk.shown[i]->name, "GAMES") == 0) games = i;
    }
    ASSERT_GE(games, 4);
    EXPECT_STREQ(disk.shown[games]->path, "hdd0:GAMES");
}

// A disk of 127 partitions; with `other_group_every` set, every such one is in group 0.
int other_group_every = 0;
// Fills at most min(max, 127) records named P000 upward. With the setting at 3, indices 2, 5, 8 …
// 125 go to group 0, which is 42 records, and the other 85 stay in group 1.
int many_partitions(hdd_partition_record* records, int max) {
    int n = max < 127 ? max : 127;
    for (int i = 0; i < n; i++) {
        records[i] = hdd_partition_record{};
        std::snprintf(records[i].name, sizeof records[i].name, "P%03d", i);
        std::snprintf(records[i].path, sizeof records[i].path, "hdd0:P%03d", i);
        records[i].group = other_group_every && i % other_group_every == other_group_every - 1 ? 0 : 1;
    }
    return n;
}

TEST_F(RomBrowser, PartitionsFillTheDeviceRowsAtMost) {
    // The real disk service is put back before any check runs, so a failing check cannot leave the
    // fake listing in place for later tests.
    hdd_service_t saved = hdd_service;
    hdd_service.filesystem_list = many_partitions;
    system_set_hdd(system_config.hdd_present, 1);
    other_group_every = 3;
    guiRomlist some(16, 80, 280, 136);
    other_group_every = 0;
    guiRomlist all(16, 80, 280, 136);
    hdd_service = saved;
    system_set_hdd(system_config.hdd_present, 0);
    // 85 of the 127 are common partitions: all fit.
    ASSERT_EQ(some.count, 4 + 85);
    // P002 is in group 0, so row 5 is P001 and row 6 is P003.
    EXPECT_STREQ(some.shown[4]->name, "P000");
    EXPECT_STREQ(some.shown[6]->name, "P003") << "group 0 is left out";
    EXPECT_STREQ(some.shown[6]->path, "hdd0:P003");
    // All 127 common: the 128 device rows hold 124 of them.
    ASSERT_EQ(all.count, 128);
    EXPECT_STREQ(all.shown[127]->name, "P123");
}

TEST_F(RomBrowser, SystemFolderFollowsTheConsoleRegion) {
    struct region_case {
        const char* name;
        char region;
        const char* folder;
    };
    const region_case cases[] = {
        {"European console", 'E', "/BEDATA-SYSTEM"},
        {"Japanese console", 'J', "/BIDATA-SYSTEM"},
        {"American console", 'U', "/BADATA-SYSTEM"},
    };
    for (const region_case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_rom0_set_region(c.region);
        guiRomlist b(16, 80, 280, 136);
        EXPECT_STREQ(b.systemFolder, c.folder);
    }
    // The other tests expect the American folder that the suite set-up made on memory card 0, so
    // the region is put back.
    plat_rom0_set_region('U');
}

TEST_F(RomBrowser, ListingIsNamedFilteredAndSorted) {
    guiRomlist b(16, 80, 280, 136);
    auto* dev = new tableIO;
    dev->rows = {{"zeta.bin", 0},  {"Alpha.smd", 0}, {"beta", AIO_DIR_FOLDER}, {"..", AIO_DIR_FOLDER},
                 {"Gamma", AIO_DIR_FOLDER}, {"abc", 0}, {"Omega.zip", 0}, {"x.y.bin", 0}};
    b.device = dev;
    // Depth 1 and the path "/" make the browser act as if it were at the root of a mounted device,
    // without mounting anything.
    b.depth = 1;
    std::strcpy(b.currentPath, "/");
    b.readDirectory();
    EXPECT_EQ(dev->listed, "/");
    // ".." first, then folders, then files, by bytes: upper case before lower case.
    EXPECT_EQ(names(b), (std::vector<std::string>{"..", "Gamma", "beta", "", "Alpha", "Omega", "x.y", "zeta"}));
    EXPECT_EQ(paths(b), (std::vector<std::string>{"/..", "/Gamma", "/beta", "/abc", "/Alpha.smd", "/Omega.zip",
                                                  "/x.y.bin", "/zeta.bin"}));
    EXPECT_EQ(b.selected, 0);

    // Inside a folder the path joins with '/'; a path that does not fit is left out.
    std::strcpy(b.currentPath, "/Games");
    // "/Games/" plus 254 more characters is too long for the path, so that row is dropped while
    // ".." still comes first.
    dev->rows = {{"sonic.bin", 0}, {std::string(250, 'a') + ".bin", 0}, {"..", AIO_DIR_FOLDER}};
    b.readDirectory();
    EXPECT_EQ(paths(b), (std::vector<std::string>{"/Games/..", "/Games/sonic.bin"}));
}

TEST_F(RomBrowser, FoldersOpenAndCloseWithTheirDepth) {
    guiRomlist b(16, 80, 280, 136);
    choose(b, "PenDrive");
    ASSERT_NE(b.device, nullptr);
    // Opening a device mounts it and lists its root at depth 1. Each folder opened adds one to the
    // depth, and each ".." takes one away.
    EXPECT_EQ(b.depth, 1);
    EXPECT_STREQ(b.currentPath, "/");
    EXPECT_EQ(names(b), (std::vector<std::string>{"..", "Games", "demo"})) << "notes.txt is not a cartridge";

    choose(b, "Games");
    EXPECT_EQ(b.depth, 2);
    EXPECT_STREQ(b.currentPath, "/Games");
    EXPECT_EQ(names(b)[0], "..");
    choose(b, "More");
    EXPECT_EQ(b.depth, 3);
    EXPECT_STREQ(b.currentPath, "/Games/More");
    choose(b, "..");
    EXPECT_EQ(b.depth, 2);
    EXPECT_STREQ(b.currentPath, "/Games");
    choose(b, "..");
    EXPECT_EQ(b.depth, 1);
    EXPECT_STREQ(b.currentPath, "/");
    choose(b, "..");
    EXPECT_EQ(b.depth, 0);
    EXPECT_EQ(b.device, nullptr) << "leaving the root unmounts";
    // With no disk, going back leaves the four media rows.
    EXPECT_EQ(b.count, 4);

    // A memory card with the system folder opens inside it.
    choose(b, "Memory Card 1");
    // The system folder is opened directly, skipping a level, so the depth is 2. The ".." that
    // follows lands on the card's root at depth 1, not on the device list.
    EXPECT_EQ(b.depth, 2);
    EXPECT_STREQ(b.currentPath, "/BADATA-SYSTEM");
    EXPECT_EQ(names(b), (std::vector<std::string>{"..", "colours", "demo"}));
    choose(b, "..");
    EXPECT_EQ(b.depth, 1);
    EXPECT_STREQ(b.currentPath, "/");
    EXPECT_EQ(names(b), (std::vector<std::string>{"..", "BADATA-SYSTEM"}));
}

TEST_F(RomBrowser, FailuresShowTheirBoxesAndKeepTheDeviceList) {
    guiRomlist b(16, 80, 280, 136);
    // START pressed in the second frame of each of the two boxes.
    uint32_t f = gui_frame_number();
    // Each box gets a START press on one frame and a release ("-") on the next. Two boxes need
    // four lines.
    ASSERT_TRUE(gui_console_script(std::to_string(f + 1) + " 1 START\n" + std::to_string(f + 2) + " 1 -\n" +
                                   std::to_string(f + 3) + " 1 START\n" + std::to_string(f + 4) + " 1 -\n"));

    // A listing that fails unmounts and goes back to the devices.
    auto* dev = new tableIO;
    // A negative result makes the table device's listing fail.
    dev->result = -5;
    b.device = dev;
    b.depth = 2;
    std::strcpy(b.currentPath, "/Games");
    // The error text goes to stderr, so it is captured there and searched.
    testing::internal::CaptureStderr();
    b.readDirectory();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Failed to read from device"), std::string::npos) << err;
    EXPECT_EQ(b.device, nullptr);
    EXPECT_EQ(b.depth, 0);
    EXPECT_EQ(b.count, 4);

    // A partition that cannot be mounted: both mount points are taken.
    system_set_hdd(system_config.hdd_present, 1);
    b.buildDeviceList();
    system_set_hdd(system_config.hdd_present, 0);
    // Both objects stay alive until the end of the test, so the mount points stay taken while
    // GAMES is chosen.
    hddIO first("hdd0:GAMES"), second("hdd0:GAMES");
    testing::internal::CaptureStderr();
    choose(b, "GAMES");
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: Failed to mount device"), std::string::npos) << err;
    EXPECT_EQ(b.device, nullptr);
    EXPECT_EQ(b.depth, 0);
}

TEST_F(RomBrowser, ClosingAndLeaving) {
    guiRomlist b(16, 80, 280, 136);
    choose(b, "PenDrive");
    // The browser is made active so that it takes the TRIANGLE.
    b.state = GUI_STATE_ACTIVE;
    // TRIANGLE leaves for the main menu and keeps the device.
    b.handleInput(PAD_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE);
    EXPECT_EQ(b.state, GUI_STATE_CLOSING);
    EXPECT_EQ(b.fileChosen, 0);
    // Draws at most 100 frames, stopping as soon as the closing browser reports where to go next.
    for (int i = 0; i < 100 && b.status == GUI_STATUS_STAY; i++) b.draw();
    EXPECT_EQ(b.status, GUI_STATUS_MAIN_MENU);
    EXPECT_NE(b.device, nullptr);

    // A file closes with a game; CROSS while closing changes nothing.
    b.rearm();
    b.state = GUI_STATE_ACTIVE;
    choose(b, "demo");
    EXPECT_EQ(b.state, GUI_STATE_CLOSING);
    EXPECT_STREQ(b.getChosenPath(), "/demo.bin");
    // In the pen drive's root the rows are "..", "Games" and "demo", so row 1 is the folder.
    b.selected = 1;  // "Games"
    b.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    EXPECT_EQ(b.depth, 1) << "no folder opened while closing";
    EXPECT_STREQ(b.getChosenPath(), "/demo.bin");
    int frames = 0;
    while (b.status == GUI_STATUS_STAY && frames < 100) {
        b.draw();
        frames++;
    }
    // A close takes 35 frames, the same 35 as the opening that the medium test waits out.
    EXPECT_EQ(frames, 35) << "half-insets 143 and 67";
    EXPECT_EQ(b.status, GUI_STATUS_START_GAME);
}

struct medium_case {
    const char* name;
    int device_row;                  // DOWN presses from the top of the device list
    std::vector<int> rows;           // then, in each listing, DOWN presses before CROSS
    const char* path;                // the chosen file
    const char* game;                // the header's overseas name, in any case
};

TEST_F(RomBrowser, ScriptsChooseAndLoadFromEveryMedium) {
    system_set_hdd(system_config.hdd_present, 1);
    // The test drives the GUI's own browser, because the menu loop runs that screen.
    guiRomlist* browser = static_cast<guiRomlist*>(gui_romlist);
    browser->buildDeviceList();
    system_set_hdd(system_config.hdd_present, 0);
    // The pen drive's folders list "." and ".." as the drive itself does.
    const medium_case cases[] = {
        {"pen drive, plain", 3, {2}, "/demo.bin", "ROVA DEMO"},
        {"pen drive, zipped in a folder", 3, {1, 3}, "/Games/colours.zip", "ROVA COLOUR BARS"},
        {"memory card system folder, zipped", 1, {1}, "/BADATA-SYSTEM/colours.zip", "ROVA COLOUR BARS"},
        {"memory card system folder, plain", 1, {2}, "/BADATA-SYSTEM/demo.bin", "ROVA DEMO"},
        {"hard-disk partition", 4, {1}, "/colours.smd", "ROVA COLOUR BARS"},
        {"CD", 0, {1}, "/demo.bin", "ROVA DEMO"},
    };
    for (const medium_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a fresh device list, the browser opening.
        if (browser->device) {
            delete browser->device;
            browser->device = nullptr;
        }
        browser->depth = 0;
        browser->buildDeviceList();
        browser->setItems(browser->deviceRows, browser->deviceCount);
        system_set_hdd(system_config.hdd_present, 1);
        browser->buildDeviceList();
        system_set_hdd(system_config.hdd_present, 0);
        browser->rearm();
        gui_current_screen = browser;

        // The browser opens in 35 frames; presses 12 frames apart outlast the list's delay.
        std::string script;
        // The first press comes 40 frames ahead, after the 35-frame opening. Each press is a press
        // frame followed by a release frame. For the zipped pen-drive case, nine presses fall at
        // f, f+12 … f+96: three DOWNs and CROSS reach PenDrive, one DOWN and CROSS reach Games,
        // and three DOWNs and CROSS reach colours. In Games the rows are "..", ".", "More" and
        // "colours".
        uint32_t f = gui_frame_number() + 40;
        auto press = [&](const char* button) {
            script += std::to_string(f) + " 1 " + button + "\n" + std::to_string(f + 1) + " 1 -\n";
            f += 12;
        };
        for (int i = 0; i < c.device_row; i++) press("DOWN");
        press("CROSS");
        for (int downs : c.rows) {
            for (int i = 0; i < downs; i++) press("DOWN");
            press("CROSS");
        }
        ASSERT_TRUE(gui_console_script(script));
        // Runs the menus until a cartridge has been chosen and loaded. The test owns the returned
        // image and deletes it.
        romImage* rom = gui_run_menus(0);
        ASSERT_NE(rom, nullptr);
        EXPECT_STREQ(browser->getChosenPath(), c.path);
        EXPECT_TRUE(rom->isLoaded());
        EXPECT_STRCASEEQ(cart_header.name_overseas, c.game);
        EXPECT_EQ(gui_current_screen, gui_romlist) << "the browser stays current";
        delete rom;
    }
    // Leaves the shared browser unmounted and on a device list without the disk, so later tests
    // start clean.
    delete browser->device;
    browser->device = nullptr;
    browser->depth = 0;
    browser->buildDeviceList();
    browser->setItems(browser->deviceRows, browser->deviceCount);
}

}  // namespace
