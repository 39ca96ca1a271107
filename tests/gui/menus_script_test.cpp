// The menus as a player meets them, headless and scripted: each run starts a fresh
// console in a child process, which ends the way the program would. The screenshots are
// compared with the pictures kept in tests/gui/golden, one folder per case.
//
// To make the pictures again after an intended change of the menus' look:
//   cmake --build build --target rebaseline-gui
// (it runs this test with ROVA_REBASELINE=1, which writes the new pictures into the
// source tree instead of comparing), then look at them and commit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gui/gui.h"
#include "host/video.h"
#include "machine/machine.h"
#include "rom/cartridge_host.h"
#include "rom/demo_cart.h"
#include "rom/romImage.h"
#include "system/system.h"
#include "tests/support/png_read.h"
#include "gui_console.h"
#include "host/storage_root.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"

namespace {

const std::string GOLDEN = ROVA_SOURCE_DIR "/tests/gui/golden/";

bool rebaselining() {
    const char* v = std::getenv("ROVA_REBASELINE");
    return v && std::string(v) == "1";
}

// Brings a console up in `dir` with the script `script` and the test's frame hook.
void console_in(const std::string& dir, const std::string& script) {
    if (chdir(dir.c_str()) != 0) std::exit(20);
    system_host.headless = 1;
    system_host.root = "console";
    system_host.script = script.empty() ? nullptr : script.c_str();
    if (system_init() != 0) std::exit(21);
    // A new console: memory card 1 and the pen drive with the demo.
    if (plat_storage_prepare(rova_demo_cart, rova_demo_cart_size, ROVA_DEMO_CART_NAME) < 0) std::exit(22);
    emu_init_modules();
    gui_set_frame_hook(gui_test_frame_hook);
}

// A saved-state file of `size` bytes whose header names `game`.
void put_state(const std::string& path, const char* game, size_t size) {
    state_file_header h{};
    std::memcpy(h.signature, "ROVA", 4);
    h.version = STATE_VERSION;
    h.type = STATE_TYPE_SNAPSHOT;
    std::snprintf(h.name, sizeof h.name, "%s", game);
    h.length = STATE_BODY_BYTES;
    std::vector<uint8_t> bytes(size, 0x5A);
    state_write_header(h, bytes.data());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
}

// Compares a screenshot with its golden picture in the case's folder, or replaces the
// golden one.
void check_picture(const std::string& dir, const std::string& golden_case, const std::string& name) {
    SCOPED_TRACE(name);
    std::string shot = dir + "/" + name, golden = GOLDEN + golden_case + "/" + name;
    png_picture got = png_read(shot);
    ASSERT_TRUE(got.ok) << "no screenshot " << shot;
    if (rebaselining()) {
        std::ifstream in(shot, std::ios::binary);
        std::ofstream out(golden, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.good()) << "cannot write " << golden;
        std::printf("rebaselined %s\n", golden.c_str());
        return;
    }
    png_picture want = png_read(golden);
    ASSERT_TRUE(want.ok) << "no golden picture " << golden;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int differ = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++)
            if (std::memcmp(got.at(x, y), want.at(x, y), 3) != 0) {
                if (!differ++) first_x = x, first_y = y;
            }
    EXPECT_EQ(differ, 0) << "pixels differ, the first at (" << first_x << ", " << first_y << ")";
}

// How many pixels of a picture differ from another's.
int pixels_apart(const png_picture& a, const png_picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
    return n;
}

TEST(GuiMenusScript, LoadingErrorMainMenuAndItsScreens) {
    std::string dir = gui_test_dir("menus");
    ASSERT_FALSE(dir.empty());
    std::string script = ROVA_SOURCE_DIR "/tests/gui/menus.script";
    EXPECT_EXIT(
        {
            console_in(dir, script);
            gui_test_frame_limit = 3000;
            // Start-up made memory card 1 the save device; it holds one saved state.
            put_state("console/mc0/ROVA11/1234-ABCD.rvs", "Kestrel Racer", 3000);
            gui_create_screens();
            gui_show_loading();
            gui_close_box();
            gui_show_error("Failed to read from device");
            gui_run_menus(1);
            std::exit(30);
        },
        testing::ExitedWithCode(0), "Error: Failed to read from device");

    const char* pictures[] = {"loading.png",         "error.png",          "fade-in.png",
                              "main-menu.png",       "romlist-opening.png", "romlist.png",
                              "romlist-pendrive.png", "main-menu-info.png", "credits-opening.png",
                              "credits.png",         "credits-scrolled.png", "main-menu-again.png",
                              "scroller.png",        "saves.png",           "saves-confirm.png",
                              "saves-deleting.png",  "saves-deleted.png",   "options.png",
                              "main-menu-last.png"};
    for (const char* p : pictures) check_picture(dir, "menus", p);

    // The save manager deleted the state, and the options wrote the settings.
    struct stat st;
    EXPECT_NE(stat((dir + "/console/mc0/ROVA11/1234-ABCD.rvs").c_str(), &st), 0);
    EXPECT_EQ(stat((dir + "/console/mc0/ROVA11/settings.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16);

    // The credits moved between their two pictures, and the main menu kept its choice.
    png_picture early = png_read(dir + "/credits.png"), later = png_read(dir + "/credits-scrolled.png");
    ASSERT_TRUE(early.ok && later.ok);
    EXPECT_GT(pixels_apart(early, later), 100);
    png_picture info = png_read(dir + "/main-menu-info.png"), again = png_read(dir + "/main-menu-again.png");
    ASSERT_TRUE(info.ok && again.ok);
    EXPECT_LT(pixels_apart(info, again), 400) << "the same items, the same choice; only the pulse differs";
}

TEST(GuiMenusScript, InGameMenuOverTheDemo) {
    std::string dir = gui_test_dir("ingame");
    ASSERT_FALSE(dir.empty());
    std::string script = dir + "/ingame.script";
    // SELECT in the demo's 60th frame: the menu opens over the darkened picture in 60-91
    // and is active from 92.
    std::ofstream(script) << "60 1 SELECT\n61 1 -\nshot 100 ingame-menu.png\nquit 100\n";
    EXPECT_EXIT(
        {
            console_in(dir, script);
            gui_create_screens();
            host_cartridge cart;
            if (host_cartridge_load(ROVA_BINARY_DIR "/carts/demo.bin", &cart) != 0) std::exit(31);
            emu_rom = cart.rom;
            emu_start();
            while (emu_running) {
                system_run_emulated_frame(gui_frame_number());
                int end = gui_test_frame_hook(video_frame_count());
                if (end >= 0) std::exit(end);
            }
            std::exit(32);
        },
        testing::ExitedWithCode(0), "");
    check_picture(dir, "ingame", "ingame-menu.png");
}

struct fatal_case {
    const char* name;
    bool screens;        // the screens exist when the box comes
    std::string script;  // written to the run's folder
    const char* shot;    // a picture the box leaves, or null
};

TEST(GuiMenusScript, FatalBoxEndsTheProgramWithAFailure) {
    const fatal_case cases[] = {
        {"before the screens exist", false, "", nullptr},
        {"shown until the headless run gives up", true, "shot 10 fatal.png\n", "fatal.png"},
        {"a quit line still ends with a failure", true, "quit 5\n", nullptr},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = gui_test_dir("fatal");
        ASSERT_FALSE(dir.empty());
        std::string script;
        if (!c.script.empty()) {
            script = dir + "/fatal.script";
            std::ofstream(script) << c.script;
        }
        EXPECT_EXIT(
            {
                console_in(dir, script);
                if (c.screens) gui_create_screens();
                gui_fatal_error("Failed to open pad port!");
            },
            testing::ExitedWithCode(GUI_FATAL_STATUS), "Fatal Error: Failed to open pad port!");
        if (c.shot) check_picture(dir, "fatal", c.shot);
    }
}

}  // namespace
