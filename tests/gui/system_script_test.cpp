// The whole system driven headless by one script, the way the program runs it: start-up
// boxes, the menus, a cartridge from the pen drive, the in-game menu saving a state on
// memory card 1, the way back, and the save manager deleting that state. Two runs from
// fresh consoles give the same pictures, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/runtime.h"
#include "display/display.h"
#include "gui/gui.h"
#include "machine/machine.h"
#include "rom/romImage.h"
#include "system/system.h"
#include "tests/support/png_read.h"
#include "gui_console.h"
#include "host/video.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"

namespace {

const char* const PICTURES[] = {"browser.png", "game.png", "ingame.png", "saves-listed.png", "saves-empty.png"};

// The program's loop between the menus and emulation, with the script's screenshots
// and quit line taken after every emulated frame too.
[[noreturn]] void run_system(const std::string& dir) {
    if (chdir(dir.c_str()) != 0) std::exit(20);
    system_host.headless = 1;
    system_host.root = "console";
    system_host.script = ROVA_SOURCE_DIR "/tests/gui/system.script";
    if (system_init() != 0) std::exit(21);
    emu_init_modules();
    gui_test_frame_limit = 2000;
    gui_set_frame_hook(gui_test_frame_hook);
    gui_create_screens();
    gui_show_loading();
    gui_close_box();
    int fade = 0;
    for (;;) {
        romImage* rom = gui_run_menus(fade);
        fade = 0;
        if (!rom->isLoaded()) {
            delete rom;
            gui_show_error("Failed to load rom!");
            continue;
        }
        emu_rom = rom;
        emu_start();
        while (emu_running) {
            system_run_emulated_frame(gui_frame_number());
            int end = gui_test_frame_hook(video_frame_count());
            if (end >= 0) std::exit(end);
        }
        emu_stop();
        emu_rom = nullptr;
        delete rom;
        fade = 1;
    }
}

// Pixels of a band whose channels are all at least `level`.
int bright(const png_picture& p, int x0, int y0, int x1, int y1, int level) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* c = p.at(x, y);
            n += c[0] >= level && c[1] >= level && c[2] >= level;
        }
    return n;
}

TEST(WholeSystemScript, MenusGameSavedStateAndSaveManager) {
    std::string dirs[2];
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        dirs[run] = gui_test_dir("system-" + std::to_string(run));
        ASSERT_FALSE(dirs[run].empty());
        EXPECT_EXIT(run_system(dirs[run]), testing::ExitedWithCode(0), "");
        for (const char* p : PICTURES) {
            SCOPED_TRACE(p);
            EXPECT_TRUE(png_read(dirs[run] + "/" + p).ok);
        }
        // The state was written on the card and deleted again; the card's save folder
        // is there with its icon.
        struct stat st;
        EXPECT_EQ(stat((dirs[run] + "/console/mc0/ROVA11/icon.sys").c_str(), &st), 0);
        std::string cmd = "ls '" + dirs[run] + "/console/mc0/ROVA11' | grep -q '\\.rvs$'";
        EXPECT_NE(std::system(cmd.c_str()), 0) << "no saved state is left";
    }
    for (const char* p : PICTURES) {
        SCOPED_TRACE(p);
        EXPECT_EQ(file_bytes(dirs[0] + "/" + p), file_bytes(dirs[1] + "/" + p)) << "the runs differ";
    }

    png_picture game = png_read(dirs[0] + "/game.png");
    png_picture listed = png_read(dirs[0] + "/saves-listed.png"), empty = png_read(dirs[0] + "/saves-empty.png");
    ASSERT_TRUE(game.ok && listed.ok && empty.ok);
    // The demo's ball is green.
    int green = 0;
    for (int y = 0; y < game.height; y++)
        for (int x = 0; x < game.width; x++) {
            const uint8_t* c = game.at(x, y);
            green += c[1] >= 128 && c[0] < 100 && c[2] < 100;
        }
    EXPECT_GT(green, 20);
    // The saved state's row, then none; its size column too.
    EXPECT_GT(bright(listed, 18, 95, 258, 107, 0xC0), 10);
    EXPECT_EQ(bright(empty, 18, 95, 258, 107, 0xC0), 0);
    EXPECT_GT(bright(listed, 261, 95, 296, 107, 0xC0), 0);
}

}  // namespace
