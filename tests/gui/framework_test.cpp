// The menu framework: box animations, the highlight pulse, status routing, the TV-mode
// chord, the screen position (and the picture it moves), the main menu, the credits and
// the error box, on a headless console driven by input scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/runtime.h"
#include "display/bfntFont.h"
#include "display/display.h"
#include "gui/gui.h"
#include "gui/guiComponentIf.h"
#include "gui/guiCredits.h"
#include "gui/guiMainMenu.h"
#include "gui/zoomBox.h"
#include "gui_console.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "platform/script.h"
#include "tests/support/png_read.h"

namespace {

// Each test starts on a console brought up in its own directory, with the script emptied, no
// buttons counted as held in the previous menu frame, the menus as run mode and a frame limit 5000
// frames past the current frame.
class GuiFramework : public ::testing::Test {
protected:
    void SetUp() override {
        // Function-local static, so the directory name is built once per process; the pid in it
        // keeps two test processes from sharing one directory.
        static const std::string root = gui_test_dir("framework-" + std::to_string(getpid()));
        ASSERT_TRUE(gui_console_up(root));
        script_clear();
        // Tests that need buttons already held in the last menu frame set this themselves, as the
        // error box cases do.
        gui_pad_previous = 0;
        system_set_run_mode(RUN_MODE_MENUS);
        gui_test_frame_limit = gui_frame_number() + 5000;
    }
    // Clears script lines that were never reached, so they cannot fire in the next test.
    void TearDown() override { script_clear(); }

    // The script line "<frame> 1 <buttons>" for `after` frames from now.
    static std::string at(uint32_t after, const std::string& buttons) {
        // Frames are absolute in the script, so this adds the current frame: at frame 100, at(3,
        // "START") gives "103 1 START\n".
        return std::to_string(gui_frame_number() + after) + " 1 " + buttons + "\n";
    }
};

// Steps a box until it is done; the number of steps, or -1 past 1000.
int steps_to_done(zoomBox& box) {
    // The step that returns true is counted, so a box done on its first step gives 1.
    for (int n = 1; n <= 1000; n++)
        if (box.step()) return n;
    return -1;
}

struct box_case {
    const char* name;
    int x0, y0, x1, y1;
    int opening, closing;  // steps, from insets moving 7 and 5 pixels a step
};

// Each expected count is the width steps plus the height steps, each rounded up: for the main
// menu, width 148 gives half-inset 148/2-1 = 73 and ceil(73/7) = 11, height 76 gives 37 and
// ceil(37/5) = 8, so 19.
const box_case BOX_CASES[] = {
    // Half-insets 73 and 37: 11 steps across, 8 down.
    {"main menu", 86, 110, 234, 186, 19, 19},
    // 139 and 67: 20 and 14.
    {"credits", 20, 80, 300, 216, 34, 34},
    // 119 and 17: 17 and 4.
    {"loading box", 40, 130, 280, 166, 21, 21},
    // 118 and 17: 17 and 4.
    {"closing loading box", 40, 130, 279, 166, 21, 21},
    // 49 and 0: an opening box still takes its step in height; a closing one has none.
    {"flat strip", 0, 0, 100, 2, 8, 7},
    // -1 and 19: one step clears the width.
    {"no width", 10, 10, 10, 50, 5, 5},
};

// An opening box must end with no inset; a closing one must end with each inset at half its side
// minus one.
TEST_F(GuiFramework, BoxAnimationsTakeTheirFrames) {
    for (const box_case& c : BOX_CASES) {
        SCOPED_TRACE(c.name);
        zoomBox opening(c.x0, c.y0, c.x1, c.y1, GUI_COLOUR_BODY, ZOOM_OPENING);
        EXPECT_EQ(steps_to_done(opening), c.opening);
        EXPECT_EQ(opening.insetX, 0);
        EXPECT_EQ(opening.insetY, 0);
        zoomBox closing(c.x0, c.y0, c.x1, c.y1, GUI_COLOUR_BODY, ZOOM_CLOSING);
        EXPECT_EQ(steps_to_done(closing), c.closing);
        // Integer division: the "no width" case gives 0/2-1 = -1 here.
        EXPECT_EQ(closing.insetX, (c.x1 - c.x0) / 2 - 1);
        EXPECT_EQ(closing.insetY, (c.y1 - c.y0) / 2 - 1);
    }
}

// After 5 opening steps the width inset is 73 - 5*7 = 38, while the height inset is untouched at
// 37 because height steps only start once the width is done.
TEST_F(GuiFramework, OpeningBoxWidensBeforeItGrows) {
    // The main menu's box after 5 steps: insets 38 across and still 37 down, a bar of
    // rows 147-148 from column 124 to 195.
    gsScreen& gs = *display_gs;
    // Depth testing is off only for the background fill and back on before the box draws, so the
    // box is drawn with its usual depth test.
    gs.setZTestEnable(false);
    gs.drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
    gs.setZTestEnable(true);
    zoomBox box(86, 110, 234, 186, 0x80FFFFFF, ZOOM_OPENING);
    for (int i = 0; i < 5; i++) box.step();
    // Only the low 15 bits are compared, so the top bit of the pixel never decides a check.
    EXPECT_EQ(gs.pixel(86 + 38, 110 + 37) & 0x7FFF, 0x7FFF) << "inside the bar";
    EXPECT_EQ(gs.pixel(86 + 37, 110 + 37) & 0x7FFF, 0) << "left of the bar";
    EXPECT_EQ(gs.pixel(86 + 38, 110 + 36) & 0x7FFF, 0) << "above the bar";
    // 234-39 = 195 and 186-38 = 148 are the bar's last column and row; one further on each side
    // must stay dark.
    EXPECT_EQ(gs.pixel(234 - 39, 186 - 38) & 0x7FFF, 0x7FFF) << "last row and column of the bar";
    EXPECT_EQ(gs.pixel(234 - 39, 186 - 37) & 0x7FFF, 0) << "below the bar";
}

struct pulse_case {
    const char* name;
    int steps;
    int alpha;
};

// The alpha drops 8 a step from 128 to 0 in 16 steps, then rises 8 a step back to 128 at step 32:
// 8 steps give 128 - 64 = 64, 17 steps give 0 + 8 = 8.
const pulse_case PULSE_CASES[] = {
    {"first step", 1, 120},  {"half way down", 8, 64},   {"at the bottom", 16, 0},
    {"rising", 17, 8},       {"back at the top", 32, 128}, {"second cycle", 33, 120},
    {"second bottom", 48, 0},
};

TEST_F(GuiFramework, HighlightPulsesOver32Frames) {
    for (const pulse_case& c : PULSE_CASES) {
        SCOPED_TRACE(c.name);
        // A fresh menu per case, so each count of steps starts from alpha 128.
        guiMainMenu menu;
        EXPECT_EQ(menu.highlightAlpha, 128);
        for (int i = 0; i < c.steps; i++) menu.pulse();
        EXPECT_EQ(menu.highlightAlpha, c.alpha);
        // The alpha sits in the top byte over 0x808080: alpha 64 gives 0x40808080.
        EXPECT_EQ(menu.highlightColour(), uint32_t(c.alpha) << 24 | 0x808080);
    }
}

struct route_case {
    const char* name;
    int status;
    guiComponentIf** next;  // null: the menus are left
};

TEST_F(GuiFramework, StatusRoutesAndRearms) {
    // 3, 6 and 7 all carry the bit that 3 holds beside 1, which the names call the start bit, and
    // leave the menus whatever else is set; 5 and 64 carry no such bit and fall back to the main
    // menu.
    const route_case cases[] = {
        {"credits", GUI_STATUS_CREDITS, &gui_credits},
        {"rom list", GUI_STATUS_ROMLIST, &gui_romlist},
        {"main menu", GUI_STATUS_MAIN_MENU, &gui_main_menu},
        {"a value without a name", 5, &gui_main_menu},
        {"a high value", 64, &gui_main_menu},
        {"start a game", GUI_STATUS_START_GAME, nullptr},
        {"start bit with 1", 3, nullptr},
        {"start bit with 4", 6, nullptr},
        {"start bit with 1 and 4", 7, nullptr},
    };
    for (const route_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the credits as the active current screen, so a failed route shows
        // as the credits staying current.
        guiComponentIf* from = gui_credits;
        gui_current_screen = from;
        from->state = GUI_STATE_ACTIVE;
        from->status = c.status;
        bool left = gui_follow_status(c.status);
        // The return value is true exactly when the menus are left.
        EXPECT_EQ(left, c.next == nullptr);
        // Leaving the menus does not change the current screen.
        EXPECT_EQ(gui_current_screen, c.next ? *c.next : from);
        // Re-arming happens on every route, including the ones that leave the menus.
        EXPECT_EQ(from->status, GUI_STATUS_STAY) << "re-armed";
        EXPECT_EQ(from->state, GUI_STATE_OPENING) << "re-armed";
    }

    // Status 1 keeps the screen as it is.
    gui_current_screen = gui_main_menu;
    gui_main_menu->state = GUI_STATE_ACTIVE;
    gui_main_menu->status = GUI_STATUS_STAY;
    // STAY is the one status that neither moves nor re-arms, so the state stays ACTIVE.
    EXPECT_FALSE(gui_follow_status(GUI_STATUS_STAY));
    EXPECT_EQ(gui_current_screen, gui_main_menu);
    EXPECT_EQ(gui_main_menu->state, GUI_STATE_ACTIVE);
}

struct chord_case {
    const char* name;
    uint16_t held;
    int from, to;
};

// All four shoulders must be held; the case with three shows that fewer is not the chord.
constexpr uint16_t SHOULDERS = PAD_BUTTON_L1 | PAD_BUTTON_L2 | PAD_BUTTON_R1 | PAD_BUTTON_R2;

// Cases with equal from and to check that nothing happens; with SELECT and START both held, PAL is
// chosen.
const chord_case CHORD_CASES[] = {
    {"shoulders and SELECT choose PAL", SHOULDERS | PAD_BUTTON_SELECT, GS_TV_NTSC, GS_TV_PAL},
    {"shoulders and START choose NTSC", SHOULDERS | PAD_BUTTON_START, GS_TV_PAL, GS_TV_NTSC},
    {"SELECT wins over START", SHOULDERS | PAD_BUTTON_SELECT | PAD_BUTTON_START, GS_TV_NTSC, GS_TV_PAL},
    {"PAL held again stays PAL", SHOULDERS | PAD_BUTTON_SELECT, GS_TV_PAL, GS_TV_PAL},
    {"three shoulders are not the chord", PAD_BUTTON_L1 | PAD_BUTTON_L2 | PAD_BUTTON_R1 | PAD_BUTTON_SELECT,
     GS_TV_NTSC, GS_TV_NTSC},
    {"shoulders alone", SHOULDERS, GS_TV_PAL, GS_TV_PAL},
    {"SELECT alone", PAD_BUTTON_SELECT, GS_TV_NTSC, GS_TV_NTSC},
};

TEST_F(GuiFramework, TvModeChord) {
    for (const chord_case& c : CHORD_CASES) {
        SCOPED_TRACE(c.name);
        // Sets the starting mode before each case, so every case begins from a known mode.
        display_set_video_mode(c.from);
        gui_tv_chord(c.held);
        // The chord sets both configured modes and the screen's TV mode.
        EXPECT_EQ(system_config.menu_video_mode, c.to);
        EXPECT_EQ(system_config.emu_video_mode, c.to);
        EXPECT_EQ(display_gs->tvMode(), c.to);
    }
    // Leaves NTSC in place for the tests that follow.
    display_set_video_mode(GS_TV_NTSC);
}

TEST_F(GuiFramework, ChordActsInTheMenuLoop) {
    display_set_video_mode(GS_TV_NTSC);
    gui_current_screen = gui_main_menu;
    // The chord for PAL is held on the first frame and released on the second, then the chord for
    // NTSC is held on the third and released on the fourth.
    ASSERT_TRUE(gui_console_script(at(0, "L1 L2 R1 R2 SELECT") + at(1, "-") +
                                   at(2, "L1 L2 R1 R2 START") + at(3, "-")));
    int modes[4];
    for (int& m : modes) {
        gui_menu_frame();
        m = system_config.menu_video_mode;
    }
    // A mode takes effect in the frame its chord is held and stays after the release.
    EXPECT_EQ(modes[0], GS_TV_PAL);
    EXPECT_EQ(modes[1], GS_TV_PAL);
    EXPECT_EQ(modes[2], GS_TV_NTSC);
    EXPECT_EQ(modes[3], GS_TV_NTSC);
    // Following the main menu status re-arms the current screen, so later tests find the main menu
    // as it was.
    gui_follow_status(GUI_STATUS_MAIN_MENU);
}

struct position_case {
    const char* name;
    int mode;
    int x, y;
    const char* buttons;
    int frames;  // frames the buttons are held
    int to_x, to_y;
};

// Offsets are bytes and wrap, one pixel per held frame: 2-5 = -3 gives 253, and 254+3 = 257 gives
// 1; with both directions of an axis held, right or down wins.
const position_case POSITION_CASES[] = {
    {"left and up wrap below 0", GS_TV_NTSC, 2, 1, "LEFT UP", 5, 253, 252},
    {"right and down wrap past 255", GS_TV_PAL, 254, 255, "RIGHT DOWN", 3, 1, 2},
    {"right wins over left", GS_TV_NTSC, 10, 10, "LEFT RIGHT", 4, 14, 10},
    {"down wins over up", GS_TV_PAL, 10, 10, "UP DOWN", 2, 10, 12},
    {"nothing held", GS_TV_NTSC, 30, 40, "-", 6, 30, 40},
};

TEST_F(GuiFramework, RepositionMovesAndWraps) {
    for (const position_case& c : POSITION_CASES) {
        SCOPED_TRACE(c.name);
        display_set_video_mode(c.mode);
        // Copied by value, so it holds the other mode's offsets for comparison and for the restore
        // at the end of the case.
        const settings_record before = system_config.settings;
        bool ntsc = c.mode == GS_TV_NTSC;
        // Only the offsets of the mode under test are set; the other mode's pair must come through
        // untouched.
        system_edit_settings([&](settings_record& s) {
            (ntsc ? s.ntsc_x : s.pal_x) = uint8_t(c.x);
            (ntsc ? s.ntsc_y : s.pal_y) = uint8_t(c.y);
        });
        // A reference to the live settings, so reads after the reposition see what it wrote.
        const settings_record& s = system_config.settings;
        uint32_t start = gui_frame_number();
        // The buttons are held from frame 0 to frames-1 and CROSS comes at frames, so the
        // reposition should return after exactly that many frames.
        ASSERT_TRUE(gui_console_script(at(0, c.buttons) + at(c.frames, "CROSS") + at(c.frames + 1, "-")));
        gui_reposition_screen();
        EXPECT_EQ(gui_frame_number() - start, uint32_t(c.frames)) << "frames shown before CROSS";
        EXPECT_EQ(ntsc ? s.ntsc_x : s.pal_x, c.to_x);
        EXPECT_EQ(ntsc ? s.ntsc_y : s.pal_y, c.to_y);
        // The display position is only compared when something was held for at least one frame.
        if (c.frames && std::string(c.buttons) != "-") {
            EXPECT_EQ(display_gs->displayX(), c.to_x);
            EXPECT_EQ(display_gs->displayY(), c.to_y);
        }
        // The other mode's offsets stay.
        if (c.mode == GS_TV_NTSC) {
            EXPECT_EQ(s.pal_x, before.pal_x);
            EXPECT_EQ(s.pal_y, before.pal_y);
        } else {
            EXPECT_EQ(s.ntsc_x, before.ntsc_x);
            EXPECT_EQ(s.ntsc_y, before.ntsc_y);
        }
        // Restores the settings before the next case sets its own.
        system_set_settings(before);
    }
    display_set_video_mode(GS_TV_NTSC);
}

TEST_F(GuiFramework, RepositionMovesThePictureInTheScreenshot) {
    struct move_case {
        const char* name;
        const char* first;  // held for `first_frames`, then `second` for `second_frames`
        int first_frames;
        const char* second;
        int second_frames;
        int dx, dy;         // how far the picture moves
    };
    // The second case moves the picture 20 pixels up and left, so its top and left edges leave the
    // screen and black must come in from the other side.
    const move_case cases[] = {
        {"right, then down", "RIGHT", 12, "DOWN", 5, 12, 5},
        {"left and up, past the edges", "LEFT UP", 20, nullptr, 0, -20, -20},
    };
    const settings_record before = system_config.settings;
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        display_set_video_mode(GS_TV_NTSC);
        // Defaults are set and applied first, so the still shot shows the default position.
        system_set_settings(SETTINGS_DEFAULTS);
        gui_apply_screen_position();
        std::string still = test_output_path("gui", "reposition-still.png");
        std::string moved = test_output_path("gui", "reposition-moved.png");
        // The still picture, the arrows held, the moved picture, then CROSS.
        uint32_t held = uint32_t(c.first_frames + c.second_frames);
        std::string script = "shot " + std::to_string(gui_frame_number() + 1) + " " + still + "\n" + at(2, c.first);
        if (c.second_frames) script += at(2 + uint32_t(c.first_frames), c.second);
        script += at(2 + held, "-") + "shot " + std::to_string(gui_frame_number() + 3 + held) + " " + moved + "\n" +
                  at(4 + held, "CROSS") + at(5 + held, "-");
        ASSERT_TRUE(gui_console_script(script));
        gui_reposition_screen();
        png_picture a = png_read(still), b = png_read(moved);
        ASSERT_TRUE(a.ok && b.ok);
        // Both pictures are 320 by 240.
        ASSERT_EQ(b.width, 320);
        ASSERT_EQ(b.height, 240);
        // Each pixel shows what was dx, dy pixels away; what comes in from outside is black.
        int wrong = 0, first_x = -1, first_y = -1, lit = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                // The source pixel lies dx, dy back: with dx 12, column 12 of the moved shot must
                // equal column 0 of the still one.
                int sx = x - c.dx, sy = y - c.dy;
                static const uint8_t black[3] = {0, 0, 0};
                const uint8_t* want = sx >= 0 && sx < 320 && sy >= 0 && sy < 240 ? a.at(sx, sy) : black;
                // !wrong++ is true only for the first mismatch, so first_x and first_y keep that
                // pixel.
                if (std::memcmp(b.at(x, y), want, 3) != 0 && !wrong++) first_x = x, first_y = y;
                lit += b.at(x, y)[0] != 0;
            }
        EXPECT_EQ(wrong, 0) << "pixels out of place, the first at (" << first_x << ", " << first_y << ")";
        // An all-black picture would match its shifted self everywhere, so lit pixels in the first
        // channel are counted too.
        EXPECT_GT(lit, 500) << "the corner lines and the text are still on the screen";
    }
    system_set_settings(before);
    display_set_video_mode(GS_TV_NTSC);
}

// The offsets come from the menu mode in the menus, but from the emulation mode during emulation
// and in the in-game menu: the in-game case has the menu mode PAL yet expects NTSC's 11, 12.
TEST_F(GuiFramework, ScreenPositionFollowsTheModeInUse) {
    struct apply_case {
        const char* name;
        int run_mode, menu_mode, emu_mode;
        int x, y;
    };
    const settings_record before = system_config.settings;
    // A different value for each offset, so the displayed position shows which pair was applied.
    system_edit_settings([](settings_record& s) {
        s.ntsc_x = 11;
        s.ntsc_y = 12;
        s.pal_x = 21;
        s.pal_y = 22;
    });
    const apply_case cases[] = {
        {"menus in NTSC", RUN_MODE_MENUS, GS_TV_NTSC, GS_TV_PAL, 11, 12},
        {"menus in PAL", RUN_MODE_MENUS, GS_TV_PAL, GS_TV_NTSC, 21, 22},
        {"emulation in PAL", RUN_MODE_EMULATING, GS_TV_NTSC, GS_TV_PAL, 21, 22},
        {"in-game menu in NTSC", RUN_MODE_INGAME_MENU, GS_TV_PAL, GS_TV_NTSC, 11, 12},
    };
    for (const apply_case& c : cases) {
        SCOPED_TRACE(c.name);
        system_set_run_mode(c.run_mode);
        system_set_menu_video_mode(c.menu_mode);
        system_set_emu_video_mode(c.emu_mode);
        // Reset to 0, 0 before each case, so a position left by an earlier case cannot pass.
        display_gs->setDisplayPosition(0, 0);
        gui_apply_screen_position();
        EXPECT_EQ(display_gs->displayX(), c.x);
        EXPECT_EQ(display_gs->displayY(), c.y);
    }
    // Another mode moves nothing.
    system_set_run_mode(RUN_MODE_MENUS);
    system_set_menu_video_mode(1);
    display_gs->setDisplayPosition(5, 6);
    gui_apply_screen_position();
    // Only X is compared here; it must still be the 5 set above.
    EXPECT_EQ(display_gs->displayX(), 5);
    system_set_settings(before);
    display_set_video_mode(GS_TV_NTSC);
}

TEST_F(GuiFramework, ScrollerMovesOnlyInPalAndKeepsItsPlace) {
    display_set_video_mode(GS_TV_NTSC);
    int start = gui_scroller_position();
    // Ten draws in NTSC leave the position where it was.
    for (int i = 0; i < 10; i++) gui_draw_scroller();
    EXPECT_EQ(gui_scroller_position(), start) << "absent in NTSC";
    display_set_video_mode(GS_TV_PAL);
    for (int i = 0; i < 10; i++) gui_draw_scroller();
    // Ten PAL draws move it 5 pixels left.
    EXPECT_EQ(gui_scroller_position(), start - 5) << "1 pixel every 2 frames";
    display_set_video_mode(GS_TV_NTSC);
    // The NTSC draw between PAL draws neither moves nor resets the scroller: the two PAL draws
    // after it move it one more pixel, to start-6.
    gui_draw_scroller();
    display_set_video_mode(GS_TV_PAL);
    gui_draw_scroller();
    gui_draw_scroller();
    EXPECT_EQ(gui_scroller_position(), start - 6) << "resumes where it was";
    // Once the whole text has left the screen it starts again at x 310.
    int width = 0;
    // The text's width is the sum of the title font's advances; the uint8_t cast keeps a byte
    // above 127 from indexing below the table.
    for (const char* p = GUI_SCROLLER_TEXT; *p; p++) width += bfnt_title.advance[uint8_t(*p)];
    ASSERT_GT(width, 320);
    bool wrapped = false;
    // At one pixel every two frames, 2*(width+320) frames are enough to take the text from its
    // start past minus its width, so a missing wrap fails instead of looping on; a rise in
    // position marks the wrap.
    for (int i = 0; i < 2 * (width + 320) && !wrapped; i++) {
        int before = gui_scroller_position();
        gui_draw_scroller();
        if (gui_scroller_position() > before) {
            wrapped = true;
            EXPECT_EQ(before, -width) << "left once past minus its width";
            EXPECT_EQ(gui_scroller_position(), 310);
        }
    }
    EXPECT_TRUE(wrapped);
    display_set_video_mode(GS_TV_NTSC);
}

TEST_F(GuiFramework, CreditsTextHasItsLines) {
    int breaks = 0;
    // The text must hold exactly 20 line breaks.
    for (const char* p = GUI_CREDITS_TEXT; *p; p++) breaks += *p == '\n';
    EXPECT_EQ(breaks, 20);
    std::string text = GUI_CREDITS_TEXT;
    // Ten leading empty lines are ten newlines, so "ROVA" starts at index 10.
    EXPECT_EQ(text.find("ROVA\n"), 10u) << "after ten empty lines";
    EXPECT_NE(text.find("\nProduced for "), std::string::npos);
    EXPECT_NE(text.find("\nfor the PS2\n\n"), std::string::npos);
    size_t address = text.find(".example\n");
    ASSERT_NE(address, std::string::npos);
    // ".example" is 8 characters, so the substring starts at the newline after it and must be
    // exactly six newlines to the end.
    EXPECT_EQ(text.substr(address + 8), "\n\n\n\n\n\n") << "six line breaks at the end";
}

TEST_F(GuiFramework, CreditsCycleIs615Frames) {
    guiCredits credits;
    // textHeight is 17 cells of the body font.
    EXPECT_EQ(credits.textHeight, 17 * bfnt_body.cellHeight);
    credits.state = GUI_STATE_ACTIVE;
    std::set<int> seen;
    // scrollY starts at 96; first_move stays 0 until the first frame where it differs from that.
    int first_move = 0, lowest = credits.scrollY;
    // One cycle: 96 down to -108 is 204 moves at one every 3 frames, 612 frames, giving 205
    // distinct positions; the return to 96 falls on frame 615.
    for (int frame = 1; frame <= 615; frame++) {
        credits.draw();
        if (!first_move && credits.scrollY != 96) first_move = frame;
        lowest = std::min(lowest, credits.scrollY);
        seen.insert(credits.scrollY);
        // The credits never leave by themselves: the status stays STAY for the whole cycle.
        EXPECT_EQ(credits.status, GUI_STATUS_STAY);
    }
    EXPECT_EQ(first_move, 3) << "1 pixel every 3 frames";
    EXPECT_EQ(lowest, -108);
    EXPECT_EQ(seen.size(), 205u);
    EXPECT_EQ(credits.scrollY, 96) << "starts again after 615 frames";
    credits.draw();
    credits.draw();
    // After the restart the 3-frame rhythm begins again: two draws keep 96 and the third moves to
    // 95.
    EXPECT_EQ(credits.scrollY, 96);
    credits.draw();
    EXPECT_EQ(credits.scrollY, 95);
}

struct menu_case {
    const char* name;
    int selected;
    uint16_t pressed;
    int to_selected;
    int to_state;
};

// The selection stays within 0 to 3; a press with a move and CROSS moves and ignores CROSS, unless
// the move does nothing, as UP at the top.
const menu_case MENU_CASES[] = {
    {"UP at the top does nothing", 0, PAD_BUTTON_UP, 0, GUI_STATE_ACTIVE},
    {"DOWN at the bottom does nothing", 3, PAD_BUTTON_DOWN, 3, GUI_STATE_ACTIVE},
    {"DOWN moves", 1, PAD_BUTTON_DOWN, 2, GUI_STATE_ACTIVE},
    {"UP moves", 2, PAD_BUTTON_UP, 1, GUI_STATE_ACTIVE},
    {"CROSS with a move is ignored", 2, PAD_BUTTON_UP | PAD_BUTTON_CROSS, 1, GUI_STATE_ACTIVE},
    {"CROSS with UP at the top closes", 0, PAD_BUTTON_UP | PAD_BUTTON_CROSS, 0, GUI_STATE_CLOSING},
    {"CROSS closes", 3, PAD_BUTTON_CROSS, 3, GUI_STATE_CLOSING},
    {"held buttons are not presses", 1, 0, 1, GUI_STATE_ACTIVE},
};

TEST_F(GuiFramework, MainMenuKeys) {
    for (const menu_case& c : MENU_CASES) {
        SCOPED_TRACE(c.name);
        guiMainMenu menu;
        menu.state = GUI_STATE_ACTIVE;
        menu.selected = c.selected;
        // All three buttons are passed as held in every case; only the second argument, the new
        // presses, acts.
        menu.handleInput(PAD_BUTTON_UP | PAD_BUTTON_DOWN | PAD_BUTTON_CROSS, c.pressed);
        EXPECT_EQ(menu.selected, c.to_selected);
        EXPECT_EQ(menu.state, c.to_state);
    }
}

TEST_F(GuiFramework, MainMenuLeavesWithTheItemsStatus) {
    // Each item leaves with its own bit: 4, 8, 16 and 32.
    const int expected[MAIN_MENU_ITEMS] = {4, 8, 16, 32};
    for (int item = 0; item < MAIN_MENU_ITEMS; item++) {
        SCOPED_TRACE(guiMainMenu::ITEMS[item]);
        guiMainMenu menu;
        int opening = 0;
        // Bounded at 100 draws, so a box that never finishes fails the count instead of hanging.
        while (menu.state == GUI_STATE_OPENING && opening < 100) {
            menu.draw();
            opening++;
        }
        // 19 draws, the opening steps of the main menu's box in the box cases.
        EXPECT_EQ(opening, 19);
        menu.selected = item;
        menu.handleInput(PAD_BUTTON_CROSS, PAD_BUTTON_CROSS);
        int closing = 0;
        while (menu.status == GUI_STATUS_STAY && closing < 100) {
            menu.draw();
            closing++;
        }
        EXPECT_EQ(closing, 19);
        EXPECT_EQ(menu.status, expected[item]);
        // The box is released once the closing is over.
        EXPECT_EQ(menu.box, nullptr);
    }
}

TEST_F(GuiFramework, ClosingDuringTheOpeningFinishesItFirst) {
    guiCredits credits;
    credits.draw();
    credits.draw();
    // The close comes after 2 of the credits box's 34 opening steps.
    credits.handleInput(PAD_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE);
    EXPECT_EQ(credits.state, GUI_STATE_CLOSING);
    // Starts at 2 for the two draws already made.
    int frames = 2;
    while (credits.status == GUI_STATUS_STAY && frames < 200) {
        credits.draw();
        frames++;
    }
    // 34 is the credits box's opening step count, so the opening finishes and no closing steps
    // follow.
    EXPECT_EQ(frames, 34) << "the opening's frames, with no closing animation";
    EXPECT_EQ(credits.status, GUI_STATUS_MAIN_MENU);
    EXPECT_EQ(credits.state, GUI_STATE_ACTIVE);
}

struct script_step {
    uint32_t after;  // frames from the start of the case
    const char* buttons;
};

TEST_F(GuiFramework, ErrorBoxWaitsForStart) {
    struct wait_case {
        const char* name;
        uint16_t previous;  // held in the last menu frame
        std::vector<script_step> script;
        uint32_t frames;
    };
    // The box returns one frame after the press it accepts: START at frame 3 gives 4 frames; a
    // START held from before must be released and pressed again, so a press at frame 32 gives 33.
    const wait_case cases[] = {
        {"START pressed in the fourth frame", 0, {{3, "START"}, {4, "-"}}, 4},
        {"a START already held in the menus must be pressed again", PAD_BUTTON_START,
         {{0, "START"}, {3, "-"}, {5, "START"}, {6, "-"}}, 6},
        // The press that brought the box (a game that stops on START) is not a press
        // the box has seen: it waits for the next one, however long the first lasts.
        {"a START held only in the frame the box comes must be pressed again", 0,
         {{0, "START"}, {1, "-"}, {3, "START"}, {4, "-"}}, 4},
        {"a START held when the box comes must be pressed again", 0,
         {{0, "START"}, {2, "-"}, {4, "START"}, {5, "-"}}, 5},
        {"a START held 30 frames into the box must be pressed again", 0,
         {{0, "START"}, {30, "-"}, {32, "START"}, {33, "-"}}, 33},
        {"other buttons held when the box comes do not matter", 0,
         {{0, "CROSS SELECT"}, {1, "START"}, {2, "-"}}, 2},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Buttons held in the last menu frame before the box comes.
        gui_pad_previous = c.previous;
        std::string script;
        for (const script_step& s : c.script) script += at(s.after, s.buttons);
        ASSERT_TRUE(gui_console_script(script));
        uint32_t start = gui_frame_number();
        // The message is checked on stderr, written after "Error: ".
        testing::internal::CaptureStderr();
        gui_show_error("The disk is on fire");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gui_frame_number() - start, c.frames);
        EXPECT_NE(err.find("Error: The disk is on fire"), std::string::npos) << err;
    }
}

// Run modes seen by the frame hook during a box, and the sound frames the PCM stream
// took meanwhile.
int hook_lowest_mode = 99, hook_highest_mode = -1;
int hook_sound_taken = 0;
// Four samples for each channel, offered to the PCM stream on every frame of the box.
int16_t hook_samples[4] = {100, 200, 300, 400};
// Records the lowest and highest run mode seen in any frame and adds up the samples the PCM stream
// takes, then returns what gui_test_frame_hook returns for the frame.
int recording_hook(uint32_t frame) {
    hook_lowest_mode = std::min(hook_lowest_mode, int(system_run_mode.load()));
    hook_highest_mode = std::max(hook_highest_mode, int(system_run_mode.load()));
    hook_sound_taken += pcm_enqueue(hook_samples, hook_samples, 4, 0);
    return gui_test_frame_hook(frame);
}

TEST_F(GuiFramework, ErrorBoxDuringEmulationTakesTheScreen) {
    // Emulation left finished frames waiting for the vertical blank.
    system_set_run_mode(RUN_MODE_EMULATING);
    // One finished frame is left waiting for the vertical blank, as emulation leaves it.
    display_gs->finishFrame();
    display_gs->nextDrawBuffer();
    ASSERT_EQ(display_gs->buffersWaiting(), 1);
    ASSERT_TRUE(gui_console_script(at(2, "START") + at(3, "-")));
    // The records are reset, so only the frames of this box count.
    hook_lowest_mode = 99;
    hook_highest_mode = -1;
    hook_sound_taken = 0;
    ASSERT_EQ(pcm_init(1), 0);
    gui_set_frame_hook(recording_hook);
    gui_show_error("Bus error");
    // The usual hook is put back before the checks.
    gui_set_frame_hook(gui_test_frame_hook);
    // pcm_enqueue took nothing in any frame of the box.
    EXPECT_EQ(hook_sound_taken, 0) << "the game's sound pauses under the box";
    // After the box the stream takes all 4 samples again.
    EXPECT_EQ(pcm_enqueue(hook_samples, hook_samples, 4, 0), 4) << "and plays on after it";
    pcm_quit();
    // Every frame under the box ran in the menus mode, and the emulation mode is back once it
    // returns.
    EXPECT_EQ(hook_lowest_mode, RUN_MODE_MENUS) << "the handler shows no frame under the box";
    EXPECT_EQ(hook_highest_mode, RUN_MODE_MENUS);
    EXPECT_EQ(system_run_mode.load(), RUN_MODE_EMULATING);
    // The waiting frame was dropped: none waits, and the free count is two below the buffer count.
    EXPECT_EQ(display_gs->buffersWaiting(), 0);
    EXPECT_EQ(display_gs->buffersFree(), display_gs->bufferCount() - 2);
    // Back to the menus, the run mode that SetUp gives every test.
    system_set_run_mode(RUN_MODE_MENUS);
}

}  // namespace
