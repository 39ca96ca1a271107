/*
 * Checks that machine start-up and reset call each module in a fixed order, show every failing
 * step in an error box, and let a held SELECT on the menu pad force 3-button pads. The recording
 * fakes collect calls and box texts in shared vectors. SetUp therefore clears them before every
 * test and puts the system in menu run mode with emulation stopped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_fakes.h"
#include "base/emu.h"
#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "vdp/vdp.h"

namespace {

using strings = std::vector<std::string>;

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_clear();
        system_set_run_mode(RUN_MODE_MENUS);
        emu_set_running(0);
    }
};

TEST_F(ControlTest, InitRunsEveryModuleInOrderAndReportsFailures) {
    emu_init_modules();
    EXPECT_EQ(calls, (strings{"vdp_set_machine", "mem68k_init", "memz80_init", "vdp_init",
                              "event_restart_line", "cpu68k_init", "cpuz80_init", "sound_init"}));
    EXPECT_TRUE(error_boxes.empty());

    // Failures are each reported with their code and do not stop the inits after them.
    fakes_clear();
    // Indexes follow the list in control_fakes.h: 1 is memz80, 3 is cpu68k and 5 is sound. Each
    // box text carries the returned code, negative codes included.
    fake_init_result[1] = 7;
    fake_init_result[3] = 1;
    fake_init_result[5] = -2;
    emu_init_modules();
    EXPECT_EQ(calls.size(), 8u);
    EXPECT_EQ(error_boxes, (strings{"Failed to initialise memz80 module (7)",
                                    "Failed to initialise cpu68k module (1)",
                                    "Failed to initialise sound module (-2)"}));
}

TEST_F(ControlTest, ResetOrderAndItsEffects) {
    io_six_button = 1;
    emu_reset();
    // The 68000 memory module is set up again through its init call, while the other modules get
    // reset calls.
    EXPECT_EQ(calls, (strings{"mem68k_init", "vdp_reset", "event_restart_line", "cpu68k_reset",
                              "io_reset_timers", "event_reset_frame_count", "cpuz80_reset",
                              "sound_reset"}));
    EXPECT_EQ(io_six_button, 1);
    EXPECT_TRUE(error_boxes.empty());

    // SELECT held on the menu pad forces 3-button pads; a failing sound reset is told.
    fakes_clear();
    emu_set_menu_select_query(fake_menu_select_held);
    fake_select_held = 1;
    // A nonzero sound reset result gives a fixed box text that carries no code.
    fake_sound_reset_result = 1;
    emu_reset();
    EXPECT_EQ(io_six_button, 0);
    EXPECT_EQ(error_boxes, (strings{"sound failure"}));
}

}  // namespace
