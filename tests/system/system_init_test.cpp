/*
 * Tests that starting a game from the menus and stopping it again handles the menu music by the
 * sound setting, brings back the menu video mode and frame rate, drops any finished frame still
 * queued, and saves changed settings at the stop, naming failures and retrying at the next stop.
 * The fixture brings up a headless display and the emulator's modules once for the whole suite.
 * Each test then begins from the built-in settings, video mode 2 and freshly opened music. Tests
 * that need a game call load_cartridge, which points emu_rom at the loaded image. TearDown frees
 * the image, clears emu_rom, marks emulation stopped and quits the music player, so each test
 * starts from the same state.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/runtime.h"
#include "display/display.h"
#include "host/video.h"
#include "machine/machine.h"
#include "platform/gsScreen.h"
#include "platform/modplayer.h"
#include "rom/cartridge_host.h"
#include "rom/romImage.h"
#include "system/music.h"
#include "system/system.h"
#include "tests/storage/folder_device.h"
#include "tests/storage/saver_fakes.h"
#include "tests/storage/test_support.h"

namespace {

std::string playing_title() {
    modplayer_status_t st;
    modplayer_status(&st);
    // The tests compare against "(nothing)" to tell silence from any song title.
    return st.playing ? st.title : "(nothing)";
}

// A headless display and the machine's modules, made once; the music from its first
// song and the settings' built-in values for each test.
class EmulationStartStopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The headless mode is requested before display_init so that the display starts up in it.
        video_request_mode(VIDEO_MODE_HEADLESS);
        ASSERT_EQ(display_init('U'), 0);
        emu_init_modules();
    }
    static void TearDownTestSuite() { display_shutdown(); }

    void SetUp() override {
        system_set_settings(SETTINGS_DEFAULTS);
        display_set_video_mode(2);
        // Quitting the player before music_open means every test opens the music from a stopped
        // player rather than from the last test's song.
        amigaModQuit();
        music_open();
        music_play_next();
    }
    void TearDown() override {
        // cart.rom is set only by a successful load, so tests that never load a cartridge skip the
        // free.
        if (cart.rom) host_cartridge_free(&cart);
        cart = host_cartridge{};
        emu_rom = nullptr;
        emu_set_running(0);
        amigaModQuit();
    }

    // Loads our colour-bar cartridge, which runs in every region.
    void load_cartridge() {
        std::string path = std::string(ROVA_BINARY_DIR) + "/carts/colours.bin";
        ASSERT_EQ(host_cartridge_load(path.c_str(), &cart), 0);
        emu_rom = cart.rom;
    }

    host_cartridge cart;
};

TEST_F(EmulationStartStopTest, SoundOnStopsTheMusicAndEachReturnPlaysTheNextSong) {
    system_edit_settings([&](settings_record& s) { s.sound = 1; });
    // heard[0] is the start-up song; each of the five start and stop rounds adds the song heard on
    // returning to the menus.
    std::vector<std::string> heard = {playing_title()};
    for (int i = 0; i < 5; i++) {
        emu_start();
        EXPECT_EQ(system_run_mode, RUN_MODE_EMULATING);
        EXPECT_EQ(emu_running, 1);
        EXPECT_EQ(playing_title(), "(nothing)") << "the music stops while the game sounds";
        emu_stop();
        EXPECT_EQ(system_run_mode, RUN_MODE_MENUS);
        heard.push_back(playing_title());
    }
    // Start-up's song, then one more at each return: all five, then the first again.
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[5], heard[0]);
    // Checked in pairs among the first five only, since the sixth must repeat the first.
    for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++) EXPECT_NE(heard[size_t(i)], heard[size_t(j)]);
}

TEST_F(EmulationStartStopTest, SoundOffKeepsTheSongPlaying) {
    system_edit_settings([&](settings_record& s) { s.sound = 0; });
    std::string before = playing_title();
    // Without a song playing, both later checks would compare "(nothing)" with itself and pass.
    ASSERT_NE(before, "(nothing)");
    emu_start();
    EXPECT_EQ(playing_title(), before);
    emu_stop();
    EXPECT_EQ(playing_title(), before);
}

TEST_F(EmulationStartStopTest, MultiModeTvLeavesTheMenuRateBehind) {
    struct tv_case {
        const char* name;
        int menu_mode;     // 2 NTSC, 3 PAL
        uint8_t region;    // the cartridge's region under MultiMode TV
        int emu_fps;
    };
    const tv_case cases[] = {
        {"NTSC menus, European game", 2, 3, 50},
        {"PAL menus, American game", 3, 2, 60},
        {"NTSC menus, American game", 2, 2, 60},
    };
    for (const tv_case& c : cases) {
        SCOPED_TRACE(c.name);
        int menu_fps = c.menu_mode == 3 ? 50 : 60;
        display_set_video_mode(c.menu_mode);
        system_edit_settings([&](settings_record& s) {
            s.multimode_tv = 1;
            s.region_auto = 0;
            s.region = c.region;
        });
        load_cartridge();
        // The rate follows the cartridge's region as soon as the game is loaded, before emu_start:
        // an NTSC menu with a European game gives 50.
        EXPECT_EQ(system_config.fps, c.emu_fps);
        emu_start();
        emu_stop();
        // After the stop, the menu's mode and rate return: for "PAL menus, American game", mode 3
        // and 50 again.
        EXPECT_EQ(system_config.emu_video_mode, c.menu_mode);
        EXPECT_EQ(system_config.fps, menu_fps);
        EXPECT_EQ(display_gs->tvMode() == GS_TV_PAL, c.menu_mode == 3);
        // The cartridge is freed and emu_rom cleared so that the second half of the case reloads
        // it under the new setting.
        host_cartridge_free(&cart);
        cart = host_cartridge{};
        emu_rom = nullptr;

        // MultiMode TV off: the game runs in the menu mode and the rate stays.
        system_edit_settings([&](settings_record& s) { s.multimode_tv = 0; });
        load_cartridge();
        EXPECT_EQ(system_config.fps, menu_fps);
        emu_start();
        emu_stop();
        EXPECT_EQ(system_config.fps, menu_fps);
        EXPECT_EQ(system_config.emu_video_mode, c.menu_mode);
        host_cartridge_free(&cart);
        cart = host_cartridge{};
    }
}

TEST_F(EmulationStartStopTest, StopLeavesNoFrameQueued) {
    load_cartridge();
    emu_start();
    // Three emulated frames, numbered 1 to 3, are run.
    for (uint32_t f = 1; f <= 3; f++) system_run_emulated_frame(f);
    // A finished frame that no vertical blank has shown yet.
    display_gs->finishFrame();
    // ASSERT makes sure there is a queued buffer for emu_stop to clear, so the final check proves
    // something.
    ASSERT_GT(display_gs->buffersWaiting(), 0);
    emu_stop();
    EXPECT_EQ(display_gs->buffersWaiting(), 0);
}

// Settings changed in the game that cannot be written at its end are named with the
// reason, and tried again at the next end, where they are written.
TEST_F(EmulationStartStopTest, SettingsThatCannotBeSavedAreNamedAndTriedAgain) {
    test_support::temp_folder dir{"settings-stop"};
    ASSERT_TRUE(dir.ok());
    // The saver writes under "/ROVA11" on the folder device, so that folder has to exist inside
    // the temporary one.
    ASSERT_EQ(::mkdir((dir / "ROVA11").c_str(), 0777), 0);
    test_support::folder_device dev(dir.path);
    test_support::fake_saver saver("/ROVA11", &dev);
    test_support::saver_scope scope(&saver);
    // Every open for writing on the device now fails, which makes the first save at the stop fail.
    dev.fail_write_open = true;
    load_cartridge();
    emu_start();
    // Marking the settings dirty is what makes emu_stop try to save them.
    settings_set_dirty(1);
    ::testing::internal::CaptureStderr();
    emu_stop();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("rova: the settings could not be saved: open test:/ROVA11/settings.cfg.new"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Input/output error"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was saved before"), std::string::npos) << err;
    EXPECT_NE(err.find("Error: The settings could not be saved:\nsettings.cfg: Input/output error"),
              std::string::npos)
        << "the error box names the player's file: " << err;
    // The flag stays set and no file was written, which is what lets the next stop try again.
    EXPECT_EQ(settings_dirty, 1);
    EXPECT_FALSE(test_support::exists(dir / "ROVA11/settings.cfg"));

    dev.fail_write_open = false;
    emu_start();
    emu_stop();
    EXPECT_EQ(settings_dirty, 0);
    // With writes allowed again, the retry clears the flag and leaves a settings file of 16 bytes.
    EXPECT_EQ(test_support::read_file(dir / "ROVA11/settings.cfg").size(), 16u);
}

}  // namespace
