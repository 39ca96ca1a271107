#include <gtest/gtest.h>

#include <vector>

#include "cpu68k/cpu68k.h"
#include "machine/event.h"
#include "event_fakes.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

namespace {

constexpr int CPL = 487;
constexpr int NTSC = 2;
constexpr int PAL = 3;

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { fake_machine_reset(NTSC); }

    // Puts the walk at the start of `line` with the 68000 exactly there.
    void place_at_line_start(int line) {
        vdp_timing.line = uint32_t(line);
        vdp_timing.line_clock = line * CPL;
        static const int32_t offsets[5] = {0, 38, 413, 449, 487};
        for (int i = 0; i < 5; i++) event_state.event_clocks[i] = line * CPL + offsets[i];
        event_state.event_index = EVENT_VINT;
        cpu68k_clocks = line * CPL;
        event_state.clocks_to_next = 38;
    }

    std::vector<trace_entry> entries(const std::string& what) {
        std::vector<trace_entry> out;
        for (const trace_entry& e : trace)
            if (e.what == what) out.push_back(e);
        return out;
    }

    // Clocks the fake 68000 ran in total.
    int32_t clocks_run() {
        int32_t sum = 0;
        for (size_t i = 0; i < trace.size(); i++)
            if (trace[i].what == "execute") sum += trace[i].value;
        return sum;
    }
};

TEST_F(EventTest, FrameLengthIs487ClocksPerLine) {
    struct { const char* name; int region; int32_t clocks; int lines; } cases[] = {
        {"NTSC", NTSC, 127594, 262},
        {"PAL", PAL, 151944, 312},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_machine_reset(c.region);
        event_run_frame();
        EXPECT_EQ(clocks_run(), c.clocks);
        auto takes = entries("cpu68k_take_clocks");
        ASSERT_EQ(takes.size(), 1u);
        EXPECT_EQ(takes[0].clocks, c.clocks);
        EXPECT_EQ(trace_count("render"), c.lines);
        EXPECT_EQ(event_state.frame_count, 1u);
        // The next frame's line start has run; its V-interrupt point is next.
        EXPECT_EQ(trace.back().what, "sound_start_frame");
        EXPECT_EQ(event_state.event_index, EVENT_VINT);
        EXPECT_EQ(event_state.clocks_to_next, 38);

        // A second frame runs the same number of clocks from where the first left off.
        trace.clear();
        event_run_frame();
        EXPECT_EQ(clocks_run(), c.clocks);
        EXPECT_EQ(event_state.frame_count, 2u);
    }
}

TEST_F(EventTest, EventsOfALineComeAtTheirClocksInOrder) {
    event_run_frame();
    // Line 100: render point at 100 * 487 + 449, line end (Z80 and sound) at + 487.
    std::vector<std::string> order;
    for (const trace_entry& e : trace) {
        if (e.what == "execute") continue;
        if (e.line == 100) order.push_back(e.what);
        if (e.what == "render" && e.line == 100) {
            EXPECT_EQ(e.clocks, 100 * CPL + 449);
            EXPECT_EQ(e.value, 100 - 19 + 1);
        }
        if (e.what == "cpuz80_sync" && e.line == 100) {
            EXPECT_EQ(e.clocks, 101 * CPL);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"render", "cpuz80_sync", "sound_update_line"}));
    // Budgets of a line's slices: 38 to the V point, 375 to the H point, 36 to the render
    // point, 38 to the line end.
    std::vector<int> budgets;
    for (const trace_entry& e : trace)
        if (e.what == "execute" && e.clocks >= 100 * CPL && e.clocks < 101 * CPL) budgets.push_back(e.value);
    EXPECT_EQ(budgets, (std::vector<int>{38, 375, 36, 38}));
}

TEST_F(EventTest, FrameEndCallsInOrder) {
    event_run_frame();
    std::vector<std::string> tail;
    for (size_t i = trace.size() - 8; i < trace.size(); i++) tail.push_back(trace[i].what);
    EXPECT_EQ(tail, (std::vector<std::string>{"cpuz80_sync", "sound_update_line", "sound_end_frame",
                                              "display_end_frame", "cpuz80_end_frame",
                                              "cpu68k_take_clocks", "io_take_clocks",
                                              "sound_start_frame"}));
    // The last line's sound update still sees the last line; the VDP's frame end comes
    // between the display's and the Z80's.
    EXPECT_EQ(trace[trace.size() - 7].line, 261);
    EXPECT_EQ(trace[trace.size() - 5].line, 262);
    EXPECT_EQ(trace[trace.size() - 4].line, 0);
    EXPECT_EQ(vdp_state.odd_frame, 1);
    // The pad timers get the frame's clocks.
    EXPECT_EQ(trace[trace.size() - 2].value, 262 * CPL);
}

TEST_F(EventTest, VerticalInterruptOnlyWhenEnabled) {
    for (int enabled = 0; enabled < 2; enabled++) {
        SCOPED_TRACE(enabled ? "register 1 bit 5 set" : "register 1 bit 5 clear");
        fake_machine_reset(NTSC);
        vdp_state.regs[1] = enabled ? 0x20 : 0;
        event_run_frame();
        auto irqs = entries("irq");
        if (enabled) {
            ASSERT_EQ(irqs.size(), 1u);
            EXPECT_EQ(irqs[0].value, 6);
            EXPECT_EQ(irqs[0].clocks, 243 * CPL + 38);
        } else {
            EXPECT_TRUE(irqs.empty());
        }
        EXPECT_EQ(vdp_state.vblank, 1);
        EXPECT_EQ(vdp_state.vint_pending, 1);
    }
}

TEST_F(EventTest, Z80InterruptComesAtTheEndOfTheLineBeforeVblank) {
    vdp_state.regs[1] = 0x20;
    event_run_frame();
    auto pulses = entries("cpuz80_pulse_irq");
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].clocks, 243 * CPL);
    EXPECT_EQ(entries("irq")[0].clocks - pulses[0].clocks, 38);
}

TEST_F(EventTest, HorizontalInterruptsEveryRegister10PlusOneLines) {
    for (int n : {0, 3, 100}) {
        SCOPED_TRACE(n);
        fake_machine_reset(NTSC);
        vdp_state.regs[0] = 0x10;
        vdp_state.regs[10] = uint8_t(n);
        event_run_frame();
        // Counted from the line before the first visible line; the last line that can
        // raise one is two lines before the vblank line.
        std::vector<int> expected;
        for (int line = 18 + n; line <= 241; line += n + 1) expected.push_back(line);
        std::vector<int> lines;
        for (const trace_entry& e : entries("irq")) {
            EXPECT_EQ(e.value, 4);
            EXPECT_EQ(e.clocks, e.line * CPL + 413);
            lines.push_back(e.line);
        }
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(EventTest, HorizontalInterruptPointDropsTheOvershoot) {
    // A 68000 that always runs 30 clocks past its budget.
    for (int enabled = 0; enabled < 2; enabled++) {
        SCOPED_TRACE(enabled ? "H interrupts on" : "H interrupts off");
        fake_machine_reset(NTSC);
        fake_cpu_run = [](int32_t budget) { return budget + 30; };
        vdp_state.regs[0] = enabled ? 0x10 : 0;
        event_run_frame();
        // The slice after line 100's H point: the render point is 36 clocks after it;
        // when the counter ran out the clocks went back to the H point.
        for (size_t i = 0; i < trace.size(); i++) {
            if (trace[i].what == "render" && trace[i].line == 100) {
                ASSERT_GE(i, 1u);
                EXPECT_EQ(trace[i - 1].what, "execute");
                EXPECT_EQ(trace[i - 1].value, enabled ? 36 : 6);
            }
        }
    }
}

TEST_F(EventTest, OvershootPastSeveralEventsRunsThemInOrder) {
    place_at_line_start(100);
    fake_cpu_run = [](int32_t budget) { return budget == 375 ? 375 + 80 : budget; };
    // One slice from the V point runs 455 clocks: past E2, E3 and E4 (413, 449, 487).
    event_state.clocks_to_next = 375;
    event_state.event_index = EVENT_HINT;
    cpu68k_clocks = 100 * CPL + 38;
    event_run_frame();
    std::vector<std::string> first;
    for (const trace_entry& e : trace) {
        first.push_back(e.what);
        if (first.size() == 5) break;
    }
    EXPECT_EQ(first, (std::vector<std::string>{"execute", "render", "cpuz80_sync", "sound_update_line",
                                               "execute"}));
    // The next slice runs from where the 68000 stopped to line 101's V point.
    EXPECT_EQ(trace[4].value, 32);
}

TEST_F(EventTest, DmaBytesDrainAtHorizontalPoints) {
    struct { const char* name; int line; std::vector<int> after; } cases[] = {
        // Active display, H40, display enabled: 18 a line.
        {"active", 100, {82, 64, 46, 28, 10, 0}},
        // Vertical blank: 205 a line.
        {"vblank", 250, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_machine_reset(NTSC);
        vdp_state.regs[1] = 0x40;
        vdp_state.regs[12] = 0x81;
        vdp_state.vblank = c.line >= 243;
        place_at_line_start(c.line);
        vdp_state.dma_bytes = 100;
        vdp_state.dma_busy = 1;
        std::vector<int> seen;
        for (size_t i = 0; i < c.after.size(); i++) {
            EXPECT_EQ(vdp_state.dma_busy, 1);
            event_advance_clocks(CPL);
            seen.push_back(entries("render").back().aux);
        }
        EXPECT_EQ(seen, c.after);
        EXPECT_EQ(vdp_state.dma_busy, 0);
    }
}

TEST_F(EventTest, DmaStallAdvancesTimeWithoutThe68000) {
    struct { const char* name; int32_t bytes; int32_t start_offset; int32_t advanced; } cases[] = {
        {"18 bytes from a line start", 18, 0, 487},
        {"9 bytes from a line start", 9, 0, 243},
        // 387 clocks left hold 14 bytes; the other 16 take 16 / 18 of the next line.
        {"30 bytes across a line end", 30, 100, 387 + 432},
        {"no bytes", 0, 100, 0},
        {"negative bytes", -5, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_machine_reset(NTSC);
        vdp_state.regs[1] = 0x40;
        vdp_state.regs[12] = 0x81;
        place_at_line_start(50);
        event_advance_clocks(c.start_offset);
        int32_t before = cpu68k_clocks;
        event_freeze_for_dma(c.bytes);
        EXPECT_EQ(cpu68k_clocks - before, c.advanced);
        EXPECT_EQ(cpu68k_hold_irq, 0);
        EXPECT_EQ(trace_count("execute"), 0);
    }
}

TEST_F(EventTest, DmaStallHoldsInterruptsAndCrossesTheFrameEnd) {
    vdp_state.regs[1] = 0x60;   // display on, V interrupt on
    vdp_state.regs[12] = 0x81;
    vdp_state.vblank = 1;
    // 87 clocks before the end of the last line: 36 bytes fit, then 205 a line in
    // vblank: line 0 takes 205 more and 59 bytes take 59 / 205 of line 1.
    place_at_line_start(261);
    event_advance_clocks(400);
    event_freeze_for_dma(300);
    EXPECT_EQ(event_state.frame_count, 1u);
    EXPECT_EQ(vdp_timing.line, 1u);
    EXPECT_EQ(cpu68k_clocks, 487 + 140);
    EXPECT_EQ(trace_count("sound_end_frame"), 1);
    EXPECT_EQ(cpu68k_hold_irq, 0);

    // An interrupt raised inside a stall is requested while the hold is set.
    fake_machine_reset(NTSC);
    vdp_state.regs[1] = 0x60;
    vdp_state.regs[12] = 0x81;
    place_at_line_start(243);
    event_freeze_for_dma(10);
    auto irqs = entries("irq");
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0].aux, 1);
}

// A DMA that the Z80 starts through its bank window runs inside the Z80's catch-up,
// itself inside a line end: the walk passes no time for it and runs no event.
TEST_F(EventTest, DmaStallInsideTheZ80sRunPassesNoTime) {
    vdp_state.regs[1] = 0x60;
    vdp_state.regs[12] = 0x81;
    place_at_line_start(261);
    event_advance_clocks(400);
    int32_t before = cpu68k_clocks;
    cpuz80_in_run = 1;
    event_freeze_for_dma(300);
    cpuz80_in_run = 0;
    EXPECT_EQ(cpu68k_clocks, before);
    EXPECT_EQ(vdp_timing.line, 261u);
    EXPECT_EQ(event_state.frame_count, 0u);
    EXPECT_EQ(cpu68k_hold_irq, 0);
    // The same stall from the 68000 crosses the frame end.
    event_freeze_for_dma(300);
    EXPECT_EQ(event_state.frame_count, 1u);
}

TEST_F(EventTest, StallThatRunsOutTheHCounterRestartsFromTheHPoint) {
    vdp_state.regs[0] = 0x10;
    vdp_state.regs[1] = 0x40;
    vdp_state.regs[12] = 0x81;
    place_at_line_start(100);
    vdp_state.hint_counter = 0;
    event_advance_clocks(400);       // 13 clocks before the H point
    // The 87 clocks left hold 3 bytes. On the way the H point puts the clocks back to
    // itself, so the last byte is measured against the 74 clocks from there, which
    // hold 2 bytes: it takes half of them.
    event_freeze_for_dma(4);
    EXPECT_EQ(entries("irq").size(), 1u);
    EXPECT_EQ(cpu68k_clocks, 100 * CPL + 413 + 37);
    EXPECT_EQ(vdp_timing.line, 100u);
}

TEST_F(EventTest, HaltMidFrameReturnsAtOnce) {
    fake_cpu_run = [](int32_t budget) {
        if (cpu68k_clocks + budget > 50 * CPL + 100 && cpu68k_clocks < 50 * CPL + 100) {
            cpu68k_halted = 1;
            return int32_t(50 * CPL + 100 - cpu68k_clocks);
        }
        return budget;
    };
    event_run_frame();
    EXPECT_EQ(vdp_timing.line, 50u);
    EXPECT_EQ(event_state.event_index, EVENT_HINT);
    EXPECT_EQ(event_state.frame_count, 0u);
    EXPECT_EQ(trace.back().what, "execute");
    // The budget left is kept as the value of the next slice.
    EXPECT_EQ(event_state.clocks_to_next, 50 * CPL + 413 - (50 * CPL + 100));
}

}  // namespace
