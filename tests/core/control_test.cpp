/*
 * Checks the core's start-up, reset and error report through the fakes. Init calls the six module
 * inits once each in a fixed order and goes on after a failure; reset calls mem68k_init, then the
 * device resets, and clears the halt and line state; emu_error shows one box per emulation run.
 * Each test starts from fakes_clear with the run mode at menus and emulation stopped, so reports
 * made outside emulation each show a box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_fakes.h"
#include "core/emu.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/io.h"
#include "vdp/vdp.h"

namespace {

using strings = std::vector<std::string>;

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_clear();
        system_run_mode = RUN_MODE_MENUS;
        emu_running = 0;
    }
};

TEST_F(ControlTest, InitRunsEveryModuleInOrderAndReportsFailures) {
    emu_init_modules();
    EXPECT_EQ(calls, (strings{"mem68k_init", "memz80_init", "vdp_init", "cpu68k_init", "cpuz80_init",
                              "sound_init"}));
    EXPECT_TRUE(error_boxes.empty());

    // Failures are each reported with their code and do not stop the inits after them.
    fakes_clear();
    // Codes 7, 1 and -2: any nonzero result counts as a failure, a negative one included, and the
    // code appears in parentheses in the box.
    fake_init_result[1] = 7;
    fake_init_result[3] = 1;
    fake_init_result[5] = -2;
    emu_init_modules();
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(error_boxes, (strings{"Failed to initialise memz80 module (7)",
                                    "Failed to initialise cpu68k module (1)",
                                    "Failed to initialise sound module (-2)"}));
}

TEST_F(ControlTest, ResetOrderAndItsEffects) {
    // State set before the reset so the checks show what reset clears (halt and line) and what it
    // leaves (six-button while SELECT is not held).
    cpu68k_halted = 1;
    io_six_button = 1;
    vdp_timing.line = 120;
    emu_reset();
    // The memory module is initialised again, not reset, and it comes before every device reset.
    EXPECT_EQ(calls, (strings{"mem68k_init", "vdp_reset", "cpu68k_reset", "cpuz80_reset", "sound_reset"}));
    EXPECT_EQ(cpu68k_halted, 0);
    EXPECT_EQ(vdp_timing.line, 0u);
    EXPECT_EQ(io_six_button, 1);
    EXPECT_TRUE(error_boxes.empty());

    // SELECT held on the menu pad forces 3-button pads; a failing sound reset is told.
    fakes_clear();
    fake_select_held = 1;
    // A nonzero sound_reset result is reported as the box "sound failure".
    fake_sound_reset_result = 1;
    emu_reset();
    EXPECT_EQ(io_six_button, 0);
    EXPECT_EQ(error_boxes, (strings{"sound failure"}));
}

TEST_F(ControlTest, ErrorShowsOneBoxPerEmulationRun) {
    // Outside emulation each report shows its box.
    emu_error("first %d", 1);
    emu_error("second");
    EXPECT_EQ(error_boxes, (strings{"first 1", "second"}));

    fakes_clear();
    // The first report in this run shows a box and stops emulation; the later one only replaces
    // the text emu_error_text returns.
    system_run_mode = RUN_MODE_EMULATING;
    emu_error_rearm();
    emu_running = 1;
    emu_error("Invalid instruction @ %08X", 0x1234u);
    EXPECT_EQ(emu_running, 0);
    emu_error("later report");
    EXPECT_EQ(error_boxes, (strings{"Invalid instruction @ 00001234"}));
    EXPECT_STREQ(emu_error_text(), "later report");

    // The next run shows its first error again.
    emu_error_rearm();
    emu_error("next run");
    EXPECT_EQ(error_boxes.back(), "next run");
}

TEST_F(ControlTest, ErrorTextIsCutAt4095Characters) {
    std::string long_text(5000, 'x');
    emu_error("%s", long_text.c_str());
    ASSERT_EQ(error_boxes.size(), 1u);
    // These boxes carry no prefix, so the formatted text itself holds exactly 4095 characters.
    EXPECT_EQ(error_boxes[0].size(), 4095u);
}

}  // namespace
