// The in-game menu over a running cartridge: its items and cycles, the saved states in
// memory and on memory card 1 with their messages, the way back to the main menu, the
// loop that SELECT opens with the game's sound paused under it, and the fade-out when
// emulation stops.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/emu.h"
#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "gui/gui.h"
#include "gui/guiIngameMenu.h"
#include "rom/cartridge_host.h"
#include "rom/romImage.h"
#include "system/system.h"
#include "gui_console.h"
#include "display/display.h"
#include "tests/support/png_read.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "platform/script.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"

namespace {

std::string console_root() {
    static const std::string root = gui_test_dir("ingame-" + std::to_string(getpid())) + "/console";
    return root;
}

class IngameMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string root = console_root();
        for (const char* dir : {"", "/mc0"}) mkdir((root + dir).c_str(), 0777);
    }
    void SetUp() override {
        ASSERT_TRUE(gui_console_up(console_root()));
        if (!saver_mc) {
            static mcIO card(0, 2048);
            ASSERT_EQ(saver_start(&card, 0, nullptr), 0);
        }
        saver_current = saver_mc;
        saved = system_config.settings;
        system_edit_settings([&](settings_record& s) { s.save_device = 0; });
        script_clear();
        gui_pad_previous = 0;
        ASSERT_EQ(host_cartridge_load(ROVA_BINARY_DIR "/carts/demo.bin", &cart), 0);
        emu_rom = cart.rom;
        emu_start();
        for (uint32_t f = 1; f <= 5; f++) system_run_emulated_frame(gui_frame_number());
        settings_set_dirty(0);
        gui_test_frame_limit = gui_frame_number() + 5000;
    }
    void TearDown() override {
        script_clear();
        emu_set_running(0);
        system_set_run_mode(RUN_MODE_MENUS);
        emu_rom = nullptr;
        host_cartridge_free(&cart);
        system_set_settings(saved);
    }
    // An open menu with `item` chosen by CROSS.
    static void choose(guiIngameMenu& m, int item) {
        m.state = GUI_STATE_ACTIVE;
        m.selected = item;
        m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
    }
    std::string state_path() const {
        return console_root() + "/mc0/ROVA11/" + emu_rom->state->stateFile;
    }
    // The picture on the screen now, read back from its screenshot.
    static png_picture shot_now(const std::string& name) {
        std::string path = test_output_path("gui", name + ".png");
        EXPECT_EQ(display_save_screenshot(path.c_str()), 0);
        return png_read(path);
    }
    host_cartridge cart;
    settings_record saved;
};

TEST_F(IngameMenu, ItemsAndWrap) {
    guiIngameMenu m;
    const char* texts[INGAME_ITEMS] = {"Return to Game", "Quick Save State", "Quick Load State", "MC Save State",
                                       "MC Load State", "Reposition Screen", "Renderer: Line", "Region: Europe",
                                       "Soft Reset", "Return to Main Menu"};
    system_edit_settings([&](settings_record& s) {
        s.renderer = 0;
        s.video_filter = 0;
        s.region = 3;
        s.region_auto = 0;
    });
    m.updateItems();
    for (int i = 0; i < INGAME_ITEMS; i++) EXPECT_STREQ(m.items[i], texts[i]);
    system_edit_settings([&](settings_record& s) { s.save_device = 1; });
    m.updateItems();
    EXPECT_STREQ(m.items[3], "HDD Save State");
    EXPECT_STREQ(m.items[4], "HDD Load State");

    m.state = GUI_STATE_ACTIVE;
    m.selected = 0;
    m.handleInput(PAD_BUTTON_UP, PAD_BUTTON_UP);
    EXPECT_EQ(m.selected, 9) << "UP on the first item";
    m.handleInput(PAD_BUTTON_DOWN, PAD_BUTTON_DOWN);
    EXPECT_EQ(m.selected, 0) << "DOWN on the last item";
    m.handleInput(PAD_BUTTON_DOWN | PAD_BUTTON_CROSS, PAD_BUTTON_DOWN | PAD_BUTTON_CROSS);
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(m.state, GUI_STATE_ACTIVE) << "CROSS with a move is ignored";
}

TEST_F(IngameMenu, RendererSteps) {
    const char* steps[] = {"Renderer: Cell", "Renderer: Line, Filter", "Renderer: Cell, Filter", "Renderer: Line"};
    const int renderer[] = {1, 0, 1, 0}, filter[] = {0, 1, 1, 0};
    system_edit_settings([&](settings_record& s) {
        s.renderer = 0;
        s.video_filter = 0;
    });
    guiIngameMenu m;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(steps[i]);
        settings_set_dirty(0);
        choose(m, 6);
        EXPECT_STREQ(m.items[6], steps[i]);
        EXPECT_EQ(system_config.settings.renderer, renderer[i]);
        EXPECT_EQ(system_config.settings.video_filter, filter[i]);
        EXPECT_EQ(m.state, GUI_STATE_ACTIVE) << "the menu stays open";
        EXPECT_EQ(settings_dirty, 1);
    }
}

TEST_F(IngameMenu, RegionCycleTakesEffectAtOnce) {
    struct step {
        const char* text;
        int emulated;  // emu_region afterwards
    };
    // From Europe: Auto picks from the header's countries (the demo's are J, U, E: the
    // default region Europe is among them), then JAP, USA and Europe.
    system_edit_settings([&](settings_record& s) {
        s.region = 3;
        s.region_auto = 0;
        s.default_region = 3;
    });
    const step steps[] = {{"Region: Auto", 3}, {"Region: JAP", 0}, {"Region: USA", 2}, {"Region: Europe", 3}};
    guiIngameMenu m;
    for (const step& s : steps) {
        SCOPED_TRACE(s.text);
        settings_set_dirty(0);
        choose(m, 7);
        EXPECT_STREQ(m.items[7], s.text);
        EXPECT_EQ(emu_region, s.emulated);
        EXPECT_EQ(m.state, GUI_STATE_ACTIVE);
        EXPECT_EQ(settings_dirty, 1);
    }
}

TEST_F(IngameMenu, OnlyTheStayingItemsMarkTheSettings) {
    struct dirty_case {
        int item;
        int dirty;
        int state;
    };
    const dirty_case cases[] = {
        {0, 0, GUI_STATE_CLOSING}, {1, 0, GUI_STATE_CLOSING}, {2, 0, GUI_STATE_CLOSING},
        {3, 0, GUI_STATE_CLOSING}, {6, 1, GUI_STATE_ACTIVE},   {7, 1, GUI_STATE_ACTIVE},
        {8, 0, GUI_STATE_CLOSING}, {9, 0, GUI_STATE_CLOSING},
    };
    for (const dirty_case& c : cases) {
        SCOPED_TRACE(c.item);
        guiIngameMenu m;
        settings_set_dirty(0);
        choose(m, c.item);
        EXPECT_EQ(settings_dirty, c.dirty);
        EXPECT_EQ(m.state, c.state);
    }
}

TEST_F(IngameMenu, StatesInMemoryAndOnTheCard) {
    guiIngameMenu m;
    // Quick save, then the machine moves on, then quick load brings it back.
    choose(m, 1);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    uint8_t ram = cpu68k_ram[0x100];
    cpu68k_ram[0x100] = uint8_t(ram ^ 0xFF);
    choose(m, 2);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    EXPECT_EQ(cpu68k_ram[0x100], ram);

    std::remove(state_path().c_str());
    choose(m, 3);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    struct stat st;
    EXPECT_EQ(stat(state_path().c_str(), &st), 0) << "written on memory card 1";
    cpu68k_ram[0x100] = uint8_t(ram ^ 0xFF);
    choose(m, 4);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
    EXPECT_EQ(cpu68k_ram[0x100], ram);
}

TEST_F(IngameMenu, LoadErrorsShowTheirMessages) {
    struct load_case {
        const char* name;
        std::string file;  // the state file's bytes; "-" for no file
        const char* message;
    };
    const load_case cases[] = {
        {"no file", "-", "Saved state not found"},
        {"another signature", std::string("XOVA") + std::string(200, '\0'), "Incompatible saved state"},
        {"a short file", "RO", "Failed to load saved state"},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(state_path().c_str());
        if (c.file != "-") std::ofstream(state_path(), std::ios::binary) << c.file;
        guiIngameMenu m;
        choose(m, 4);
        EXPECT_EQ(m.state, INGAME_STATE_MESSAGE);
        EXPECT_STREQ(m.message, c.message);
        m.handleInput(PAD_BUTTON_DOWN, PAD_BUTTON_DOWN);
        EXPECT_EQ(m.selected, 4) << "only CROSS is read under a message";
        m.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
        EXPECT_EQ(m.state, GUI_STATE_CLOSING) << "back to the game";
        EXPECT_EQ(m.returnToMain, 0);
    }
}

TEST_F(IngameMenu, NoSlotGetsTheMenusMessages) {
    emu_rom = nullptr;
    guiIngameMenu m;
    choose(m, 3);
    EXPECT_STREQ(m.message, "Failed to create save");
    choose(m, 4);
    EXPECT_STREQ(m.message, "Saved state not found");
    choose(m, 2);
    EXPECT_EQ(m.state, GUI_STATE_CLOSING);
}

TEST_F(IngameMenu, ReturnToMainEndsEmulationOnceClosed) {
    guiIngameMenu m;
    choose(m, 9);
    EXPECT_EQ(m.returnToMain, 1);
    EXPECT_EQ(emu_running.load(), 1);
    int frames = 0;
    while (m.status == GUI_STATUS_STAY && frames < 100) {
        EXPECT_EQ(emu_running.load(), 1) << "not before the box has closed";
        m.draw();
        frames++;
    }
    // The box (72,30)-(250,214): half-insets 88 and 91, 19 steps down and 13 across.
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(emu_running.load(), 0);
    EXPECT_EQ(m.returnToMain, 0);
}

// Sound frames the game's stream takes while the menu's frames are shown.
int menu_sound_taken = 0;
int16_t menu_samples[4] = {100, 200, 300, 400};
int sound_probing_hook(uint32_t frame) {
    menu_sound_taken += pcm_enqueue(menu_samples, menu_samples, 4, 0);
    return gui_test_frame_hook(frame);
}

TEST_F(IngameMenu, TheGamesSoundPausesWhileItShows) {
    ASSERT_EQ(system_config.settings.sound, 1);
    ASSERT_EQ(pcm_enqueue(menu_samples, menu_samples, 4, 0), 4) << "the game's stream plays";
    // SELECT opens the menu, CROSS on "Return to Game" closes it again.
    uint32_t f = gui_frame_number();
    ASSERT_TRUE(gui_console_script(std::to_string(f) + " 1 SELECT\n" + std::to_string(f + 1) + " 1 -\n" +
                                   std::to_string(f + 40) + " 1 CROSS\n" + std::to_string(f + 41) + " 1 -\n"));
    menu_sound_taken = 0;
    gui_set_frame_hook(sound_probing_hook);
    system_run_emulated_frame(f);
    gui_set_frame_hook(gui_test_frame_hook);
    EXPECT_GT(gui_frame_number(), f + 40) << "the menu was shown";
    EXPECT_EQ(menu_sound_taken, 0) << "the stream takes nothing under the menu";
    EXPECT_EQ(pcm_enqueue(menu_samples, menu_samples, 4, 0), 4) << "and plays on after it";
}

TEST_F(IngameMenu, LeavingEmulationFadesThePictureOutOver64Frames) {
    // The demo's last picture on the screen, then the stop as the main loop makes it.
    png_picture game = shot_now("fade-game");
    uint32_t start = gui_frame_number();
    emu_stop();
    EXPECT_EQ(gui_frame_number() - start, 64u);
    png_picture last = shot_now("fade-last");
    // The white reaches alpha 126 of 128 in the last frame: every channel is near white.
    int dark_before = 0, dark_after = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            dark_before += game.at(x, y)[0] < 200;
            dark_after += last.at(x, y)[0] < 240 || last.at(x, y)[1] < 240 || last.at(x, y)[2] < 240;
        }
    EXPECT_GT(dark_before, 1000) << "the game's picture was on the screen";
    EXPECT_EQ(dark_after, 0);
}

TEST_F(IngameMenu, SelectOpensItAndHeldButtonsDoNotChoose) {
    auto* m = static_cast<guiIngameMenu*>(gui_ingame_menu);
    m->rearm();
    m->selected = 9;  // last left on "Return to Main Menu"
    // SELECT and CROSS held as the menu opens, CROSS still held through the opening:
    // nothing is chosen until CROSS is pressed again, on "Return to Game".
    uint32_t f = gui_frame_number();
    std::string script = std::to_string(f) + " 1 SELECT CROSS\n" + std::to_string(f + 1) + " 1 CROSS\n" +
                         std::to_string(f + 40) + " 1 -\n" + std::to_string(f + 45) + " 1 CROSS\n" +
                         std::to_string(f + 46) + " 1 -\n";
    ASSERT_TRUE(gui_console_script(script));
    system_run_emulated_frame(f);
    EXPECT_EQ(system_run_mode.load(), RUN_MODE_EMULATING) << "back in emulation";
    EXPECT_EQ(emu_running.load(), 1) << "the held CROSS did not choose the main menu";
    // Menu frames f to f + 45, where CROSS closes it, then 32 closing frames to f + 77;
    // then the emulated frame that SELECT interrupted is shown as f + 78.
    EXPECT_EQ(gui_frame_number(), f + 79);
    EXPECT_EQ(m->state, GUI_STATE_OPENING) << "re-armed for the next SELECT";
}

}  // namespace
