// The error report, the message-box hooks and the run-time values' setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"

namespace {

using strings = std::vector<std::string>;

// Every box the recording hooks receive, as "error:text" for errors and "title:text" for messages;
// SetUp empties it.
strings boxes;

void error_box(const char* text) { boxes.push_back(std::string("error:") + text); }
void message_box(const char* title, const char* text) { boxes.push_back(std::string(title) + ":" + text); }
// Exits with status 3 after its line on stderr, so EXPECT_EXIT can tell the hook's exit from the
// hookless one by code and message.
[[noreturn]] void fatal_box(const char* text) {
    std::fprintf(stderr, "fatal hook: %s\n", text);
    std::exit(3);
}

// Positional initialiser: the members of emu_box_hooks take these three functions in declaration
// order.
const emu_box_hooks RECORDING = {error_box, message_box, fatal_box};

class EmuTest : public ::testing::Test {
protected:
    // Every test starts outside emulation with the recording hooks, so each emu_error report shows
    // its box.
    void SetUp() override {
        boxes.clear();
        emu_set_box_hooks(&RECORDING);
        system_set_run_mode(RUN_MODE_MENUS);
        emu_set_running(0);
    }
    // Hooks are removed so later tests fall back to stderr.
    void TearDown() override { emu_set_box_hooks(nullptr); }
};

TEST_F(EmuTest, ErrorShowsOneBoxPerEmulationRun) {
    // Outside emulation each report shows its box.
    emu_error("first %d", 1);
    emu_error("second");
    EXPECT_EQ(boxes, (strings{"error:first 1", "error:second"}));

    boxes.clear();
    // While emulating, the first report after a rearm shows its box and clears emu_running; later
    // ones only replace the text and add to the count.
    system_set_run_mode(RUN_MODE_EMULATING);
    emu_error_rearm();
    emu_set_running(1);
    // Taken here so the check below counts only this run's two reports.
    uint32_t before = emu_error_count();
    emu_error("Invalid instruction @ %08X", 0x1234u);
    EXPECT_EQ(emu_running, 0);
    emu_error("later report");
    EXPECT_EQ(boxes, (strings{"error:Invalid instruction @ 00001234"}));
    EXPECT_STREQ(emu_error_text(), "later report");
    // The count grows with every report, the one that showed no box included.
    EXPECT_EQ(emu_error_count(), before + 2);

    // The next run shows its first error again.
    emu_error_rearm();
    emu_error("next run");
    EXPECT_EQ(boxes.back(), "error:next run");
}

TEST_F(EmuTest, ErrorTextIsCutAt4095Characters) {
    std::string long_text(5000, 'x');
    // 5000 characters formatted; the box holds the prefix and the first 4095 of them.
    emu_error("%s", long_text.c_str());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].size(), std::string("error:").size() + 4095u);
}

TEST_F(EmuTest, BoxesGoThroughTheInstalledHooksElseToStderr) {
    emu_show_error("disk full");
    emu_show_message("Battery RAM", "kept as X.damaged");
    EXPECT_EQ(boxes, (strings{"error:disk full", "Battery RAM:kept as X.damaged"}));
    // The death test runs in a child process, so the hook's exit does not end this test run; the
    // pattern is matched against stderr.
    EXPECT_EXIT(emu_fatal_error("no memory"), testing::ExitedWithCode(3), "fatal hook: no memory");

    // Without hooks the boxes are their lines on stderr, and a fatal error ends the
    // program with the fatal status.
    emu_set_box_hooks(nullptr);
    testing::internal::CaptureStderr();
    emu_show_error("disk full");
    emu_show_message("Battery RAM", "kept");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: disk full\nBattery RAM: kept\n");
    // Still two: without hooks the recording functions are not reached.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EXIT(emu_fatal_error("no memory"), testing::ExitedWithCode(EMU_FATAL_STATUS),
                "Fatal Error: no memory");
}

// Not in the fixture, so it puts the defaults, run mode, running flag and dirty flag back at its
// end for the tests after it.
TEST(Runtime, SettersChangeWhatEveryReaderSees) {
    settings_record s = SETTINGS_DEFAULTS;
    s.renderer = 1;
    system_set_settings(s);
    EXPECT_EQ(system_config.settings.renderer, 1);
    // The lambda edits the current record in place; only sound changes.
    system_edit_settings([](settings_record& e) { e.sound = 0; });
    EXPECT_EQ(system_config.settings.sound, 0);
    EXPECT_EQ(system_config.settings.renderer, 1) << "an edit keeps the other fields";

    system_set_emu_video_mode(3);
    system_set_menu_video_mode(2);
    system_set_fps(50);
    system_set_multitap(1);
    system_set_hdd(1, 0);
    system_set_run_mode(RUN_MODE_INGAME_MENU);
    emu_set_running(1);
    settings_set_dirty(1);
    EXPECT_EQ(system_config.emu_video_mode, 3);
    EXPECT_EQ(system_config.menu_video_mode, 2);
    EXPECT_EQ(system_config.fps, 50);
    EXPECT_EQ(system_config.multitap, 1);
    EXPECT_EQ(system_config.hdd_present, 1);
    EXPECT_EQ(system_config.hdd_usable, 0);
    EXPECT_EQ(system_run_mode.load(), RUN_MODE_INGAME_MENU);
    EXPECT_EQ(emu_running.load(), 1);
    EXPECT_EQ(settings_dirty, 1);
    system_set_settings(SETTINGS_DEFAULTS);
    system_set_run_mode(RUN_MODE_MENUS);
    emu_set_running(0);
    settings_set_dirty(0);
}

}  // namespace
