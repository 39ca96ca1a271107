// The version register, the controller ports, the 3- and 6-button protocols and the
// 4-way adapter.
#include <cstring>
#include <sstream>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/io.h"
#include "machine/mem68k_map.h"
#include "tests/machine/mem68k_fakes.h"

namespace {

using strings = std::vector<std::string>;

// I/O registers sit on odd addresses: the version byte at 0xA10001, then one data and one control
// register per port, two bytes apart.
constexpr uint32_t VERSION = 0xA10001;
constexpr uint32_t DATA_A = 0xA10003, DATA_B = 0xA10005, DATA_C = 0xA10007;
constexpr uint32_t CTRL_A = 0xA10009, CTRL_B = 0xA1000B, CTRL_C = 0xA1000D;

// A pad holding the buttons named in `held`, e.g. "a start up".
pad_record pad(const char* held) {
    pad_record p{};
    std::istringstream in(held);
    std::string b;
    while (in >> b) {
        int* field = b == "a"       ? &p.a
                   : b == "b"       ? &p.b
                   : b == "c"       ? &p.c
                   : b == "x"       ? &p.x
                   : b == "y"       ? &p.y
                   : b == "z"       ? &p.z
                   : b == "up"      ? &p.up
                   : b == "down"    ? &p.down
                   : b == "left"    ? &p.left
                   : b == "right"   ? &p.right
                   : b == "start"   ? &p.start
                   : b == "mode"    ? &p.mode
                                    : nullptr;
        // An unknown name fails the test but still lets the other names be set.
        if (!field) ADD_FAILURE() << "no button " << b;
        else *field = 1;
    }
    return p;
}

class IoTest : public MemTest {
protected:
    // mem68k_init resets the ports, and fakes_clear empties the recorded warnings, so every test
    // starts from idle ports and no warnings.
    void SetUp() override {
        MemTest::SetUp();
        mem68k_init();
        fakes_clear();
    }
    // TH as an output, as games set the port up.
    void th_output(uint32_t ctrl = CTRL_A) { mem68k_store_byte(ctrl, 0x40); }
    // Only bit 6 is written, so every other latch bit is 0.
    void th(int level, uint32_t data = DATA_A) { mem68k_store_byte(data, level ? 0x40 : 0x00); }
};

}  // namespace

// The byte is 0x20 plus 0x40 times the region: bit 6 follows region bit 0 and bit 7 follows region
// bit 1. A word read at the even address returns it in the low byte.
TEST_F(IoTest, VersionRegisterFollowsTheRegion) {
    struct version_case {
        const char* name;
        int32_t region;
        uint8_t expect;
    };
    const version_case cases[] = {
        {"Japan", 0, 0x20}, {"Japan PAL", 1, 0x60}, {"USA", 2, 0xA0}, {"Europe", 3, 0xE0},
    };
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.name);
        emu_region = c.region;
        EXPECT_EQ(mem68k_fetch_byte(VERSION), c.expect);
        EXPECT_EQ(mem68k_fetch_word(0xA10000), c.expect);
    }
    EXPECT_TRUE(warnings.empty());
}

// Buttons read active low. With TH high, bits 0 to 5 are up, down, left, right, B and C. With TH
// low, bits 0 and 1 stay up and down, bits 2 and 3 read 0, and bits 4 and 5 become A and Start.
// Output pins read the latch, and input pins read the pad. For control 0x4F, latch 0x4A and B
// held: latch bits 0-3 give 0xA, TH gives 0x40, B held clears bit 4, and C gives 0x20, so 0x6A. TH
// as an input reads 0 but its latch still picks the phase.
TEST_F(IoTest, ThreeButtonPadBytes) {
    struct pad_case {
        const char* name;
        uint8_t control, latch;
        const char* held;
        uint8_t expect;
    };
    const pad_case cases[] = {
        {"nothing held, TH high", 0x40, 0x40, "", 0x7F},
        {"nothing held, TH low", 0x40, 0x00, "", 0x33},
        {"TH high: up and b", 0x40, 0x40, "up b", 0x6E},
        {"TH high: down left right c", 0x40, 0x40, "down left right c", 0x51},
        {"TH high hides a and start", 0x40, 0x40, "a start", 0x7F},
        {"TH low: a and start", 0x40, 0x00, "a start", 0x03},
        {"TH low: up down", 0x40, 0x00, "up down", 0x30},
        {"TH low hides left right b c", 0x40, 0x00, "left right b c", 0x33},
        {"extra buttons never show", 0x40, 0x40, "x y z mode", 0x7F},
        {"TH an input still selects, reads 0", 0x00, 0x40, "", 0x3F},
        {"TH an input, low", 0x00, 0x00, "a", 0x23},
        {"every pin an output", 0xFF, 0x95, "up a b", 0x95},
        {"outputs on the low pins", 0x4F, 0x4A, "b", 0x6A},
    };
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.name);
        io_port[IO_PORT_A] = io_port_t{};
        io_port[IO_PORT_A].control = c.control;
        io_port[IO_PORT_A].data = c.latch;
        io_block.pads[0] = pad(c.held);
        EXPECT_EQ(mem68k_fetch_byte(DATA_A), c.expect);
    }
}

// Port A reads pads[port_a_select], so 0x7E means up on pads[0] and 0x7D means down on pads[2].
// Port B reads pads[4] here, as the left-only byte 0x7B shows.
TEST_F(IoTest, PortsReadTheirOwnPads) {
    io_block.pads[0] = pad("up");
    io_block.pads[2] = pad("down");
    io_block.pads[4] = pad("left");
    io_block.pads[5] = pad("right");
    th_output(CTRL_A);
    th_output(CTRL_B);
    th(1, DATA_A);
    th(1, DATA_B);
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x7E);
    EXPECT_EQ(mem68k_fetch_byte(DATA_B), 0x7B);
    io_block.port_a_select = 2;
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x7D);
}

// The pad holds a, z, mode and right, so each phase of the sequence reads differently.
TEST_F(IoTest, SixButtonSequence) {
    // Each phase clears different bits: right gives 0x77 in the normal high phase, and A gives
    // 0x23 in the normal low phase. The third high phase has bit 0 Z, bit 1 Y, bit 2 X, bit 3
    // MODE, bit 4 B and bit 5 C, so Z and MODE give 0x76. Count 2 low reads the directions as 0
    // (0x20), and count 3 low reads them as 1 (0x2F).
    io_six_button = 1;
    io_block.pads[0] = pad("a z mode right");
    th_output();
    struct step {
        const char* name;
        int th;          // level written before the read
        uint32_t edges;  // count after the write
        uint8_t expect;
    };
    const step steps[] = {
        {"first pulse", 1, 1, 0x77},
        {"first low", 0, 1, 0x23},
        {"second pulse", 1, 2, 0x77},
        {"second low: direction bits 0", 0, 2, 0x20},
        {"third pulse: C B MODE X Y Z", 1, 3, 0x76},
        {"third low: direction bits 1", 0, 3, 0x2F},
        {"fourth pulse: 3-button again", 1, 4, 0x77},
        {"fourth low", 0, 4, 0x23},
        {"fifth pulse", 1, 5, 0x77},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        th(s.th);
        EXPECT_EQ(io_port[IO_PORT_A].edges, s.edges);
        EXPECT_EQ(mem68k_fetch_byte(DATA_A), s.expect);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(IoTest, SixButtonTimeOut) {
    struct timeout_case {
        const char* name;
        int32_t armed_at;
        std::vector<int32_t> frame_ends;  // frame lengths handed over after arming
        int32_t read_at;
        bool keeps_count;
    };
    // The third rising edge arms an 8192-clock timer, and a read 8193 or more clocks later drops
    // the count to 0. Across a frame end the elapsed time is the handed-over frame length minus
    // the arming clock plus the current clock: 127594 - 126000 + 6598 is 8192.
    const timeout_case cases[] = {
        {"8192 clocks on", 1000, {}, 9192, true},
        {"8193 clocks on", 1000, {}, 9193, false},
        {"long after", 1000, {}, 120000, false},
        {"across a frame end, 8192", 126000, {127594}, 6598, true},
        {"across a frame end, 8193", 126000, {127594}, 6599, false},
        // Only the last frame's clocks count: after two frame ends without a read the
        // earlier frame is forgotten.
        {"two frame ends", 126000, {127000, 127594}, 6598, true},
    };
    io_six_button = 1;
    for (const timeout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from reset ports with zeroed timer bases, so no case inherits the
        // previous one's count.
        mem68k_init();
        io_reset_timers();
        io_block.pads[0] = pad("a z mode right");
        th_output();
        cpu68k_clocks = c.armed_at;
        th(1);
        th(0);
        th(1);
        th(0);
        th(1);
        ASSERT_EQ(io_port[IO_PORT_A].edges, 3u);
        ASSERT_TRUE(io_port[IO_PORT_A].armed);
        for (int32_t frame : c.frame_ends) {
            io_take_clocks(frame);
            // Restarting the clock mirrors the 68000 count being taken at each frame end.
            cpu68k_clocks = 0;
        }
        // The base holds only the last frame's length, not a sum, which is why two frame ends
        // behave like one.
        if (!c.frame_ends.empty()) { EXPECT_EQ(io_port[IO_PORT_A].timer_base, uint32_t(c.frame_ends.back())); }
        cpu68k_clocks = c.read_at;
        // Count 3 with TH high gives the extra buttons; count 0 the 3-button byte.
        EXPECT_EQ(mem68k_fetch_byte(DATA_A), c.keeps_count ? 0x76 : 0x77);
        EXPECT_EQ(io_port[IO_PORT_A].edges, c.keeps_count ? 3u : 0u);
        EXPECT_EQ(bool(io_port[IO_PORT_A].armed), c.keeps_count);
        // A timeout also clears the base.
        if (!c.keeps_count) { EXPECT_EQ(io_port[IO_PORT_A].timer_base, 0u); }
    }
}

// The armed count 3 starts at clock 1000. The repeated high write at 5000 restarts the timer, so
// the read at 13192 is exactly 8192 on and still shows the extra buttons.
TEST_F(IoTest, WritesAtCountThreeMoveTheTimerStart) {
    io_six_button = 1;
    io_block.pads[0] = pad("z");
    th_output();
    cpu68k_clocks = 1000;
    th(1);
    th(0);
    th(1);
    th(0);
    th(1);
    cpu68k_clocks = 5000;
    th(1);  // no rising edge: the count stays 3 and the timer starts again
    EXPECT_EQ(io_port[IO_PORT_A].timer_start, 5000u);
    cpu68k_clocks = 5000 + 8192;
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x7E);  // still the extra buttons: Z held
    EXPECT_EQ(io_port[IO_PORT_A].edges, 3u);
}

// Pulses after the third do not restart the timer: it still runs out 8192 clocks
// after the third, and the next two pulses give the second phase again.
TEST_F(IoTest, SequenceStartsOverAfterTheTimeOut) {
    // Here the timer is last restarted at 1000 by the low write at count 3. The edge to count 4 at
    // 5000 does not restart it, so the read at 9193 times out and returns the normal high byte, in
    // which A is not shown.
    io_six_button = 1;
    io_block.pads[0] = pad("a");
    th_output();
    cpu68k_clocks = 1000;
    th(1);
    th(0);
    th(1);
    th(0);
    th(1);
    th(0);  // still count 3: the timer starts again, at the same clock
    cpu68k_clocks = 5000;
    th(1);
    ASSERT_EQ(io_port[IO_PORT_A].edges, 4u);
    cpu68k_clocks = 1000 + 8193;
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x7F);
    EXPECT_EQ(io_port[IO_PORT_A].edges, 0u);
    // From count 0 these writes give two rising edges and end with TH low. That is the count 2 low
    // phase: the directions read 0 and A held clears bit 4.
    th(0);
    th(1);
    th(0);
    th(1);
    th(0);
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x20);  // count 2, TH low: START A 0 0 0 0, A held
}

TEST_F(IoTest, ThreeButtonPadsCountWithoutTimeOut) {
    th_output();
    for (int i = 0; i < 10; i++) {
        th(1);
        th(0);
    }
    // Ten pulses plus this one give 11 edges, and a read a million clocks later still finds them,
    // so no timeout reset them.
    cpu68k_clocks = 1000000;
    th(1);
    EXPECT_EQ(mem68k_fetch_byte(DATA_A), 0x7F);
    EXPECT_EQ(io_port[IO_PORT_A].edges, 11u);
}

TEST_F(IoTest, EdgesCountWhateverTheDirection) {
    // TH an input: the latch still moves and its rising edges still count.
    mem68k_store_byte(CTRL_B, 0x00);
    // With the port all inputs the latch still stores the writes. Edges 0 to 1 and 0 to 1 count,
    // and the repeated 1 does not, giving 2.
    th(1, DATA_B);
    th(0, DATA_B);
    th(1, DATA_B);
    th(1, DATA_B);
    EXPECT_EQ(io_port[IO_PORT_B].edges, 2u);
    EXPECT_EQ(io_port[IO_PORT_A].edges, 0u);
}

TEST_F(IoTest, FrameEndAndResetTouchOnlyWhatTheyShould) {
    io_port[IO_PORT_A].armed = 1;
    io_port[IO_PORT_B].armed = 0;
    io_port[IO_PORT_B].timer_base = 77;
    // Only ports whose timer is armed get the frame length as their base; port B keeps its 77.
    io_take_clocks(127594);
    EXPECT_EQ(io_port[IO_PORT_A].timer_base, 127594u);
    EXPECT_EQ(io_port[IO_PORT_B].timer_base, 77u);

    io_port[IO_PORT_A].timer_start = 55;
    io_port[IO_PORT_A].edges = 9;
    io_port[IO_PORT_A].data = 0x40;
    io_port[IO_PORT_C].control = 0x12;
    io_block.port_a_select = 3;
    io_block.pads[7].start = 1;
    // The machine-side init clears latches, controls, edge counts, arming, pad selection and pad
    // states, but leaves timer_start and timer_base for io_reset_timers.
    mem68k_init();
    EXPECT_EQ(io_port[IO_PORT_A].edges, 0u);
    EXPECT_EQ(io_port[IO_PORT_A].armed, 0);
    EXPECT_EQ(io_port[IO_PORT_A].data, 0);
    EXPECT_EQ(io_port[IO_PORT_C].control, 0);
    EXPECT_EQ(io_block.port_a_select, 0);
    EXPECT_EQ(io_block.pads[7].start, 0);
    // The machine reset keeps the timers' clocks; the 68000 reset zeroes the bases.
    EXPECT_EQ(io_port[IO_PORT_A].timer_start, 55u);
    EXPECT_EQ(io_port[IO_PORT_A].timer_base, 127594u);
    io_reset_timers();
    EXPECT_EQ(io_port[IO_PORT_A].timer_base, 0u);
    EXPECT_EQ(io_port[IO_PORT_B].timer_base, 0u);
}

TEST_F(IoTest, FourWayAdapterSelection) {
    for (int i = 0; i < 4; i++) io_block.pads[i].start = 0;
    io_block.pads[1] = pad("up");
    io_block.pads[2] = pad("b");
    io_block.pads[3] = pad("c");
    th_output(CTRL_A);
    th(1, DATA_A);
    struct select_case {
        const char* name;
        int four_way;
        uint8_t port_b;
        int select;      // port A's selection afterwards
        uint8_t port_a;  // port A's data read
    };
    // Only the four values 0x0C, 0x1C, 0x2C and 0x3C picked a pad, with bits 4 and 5 giving its
    // number. 0x4C and 0x7C make port A read 0x70. The other values tried leave the selection as
    // it was. Port B's latch stores the byte in every case, and without the adapter nothing is
    // selected or identified.
    const select_case cases[] = {
        {"pad 2", 1, 0x2C, 2, 0x6F},
        {"pad 1", 1, 0x1C, 1, 0x7E},
        {"pad 3", 1, 0x3C, 3, 0x5F},
        {"pad 0", 1, 0x0C, 0, 0x7F},
        {"0x1C again", 1, 0x1C, 1, 0x7E},
        {"other value with both bits keeps it", 1, 0x8C, 1, 0x7E},
        {"one bit only keeps it", 1, 0x28, 1, 0x7E},
        {"identification", 1, 0x7C, 1, 0x70},
        {"identification at 0x4C", 1, 0x4C, 1, 0x70},
        {"without the adapter: no selection", 0, 0x2C, 1, 0x7E},
        {"without the adapter: no identification", 0, 0x7C, 1, 0x7E},
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(c.name);
        io_four_way = c.four_way;
        mem68k_store_byte(DATA_B, c.port_b);
        EXPECT_EQ(io_block.port_a_select, c.select);
        EXPECT_EQ(io_port[IO_PORT_B].data, c.port_b);
        EXPECT_EQ(mem68k_fetch_byte(DATA_A), c.port_a);
    }
    // Port B keeps reading its own first pad.
    EXPECT_EQ(io_block.port_b_select, 0);
}

TEST_F(IoTest, ControlRegisters) {
    struct control_case {
        const char* name;
        uint32_t address;
        uint8_t value;
        const char* warning;
    };
    // Port A and port B accept 0x40 without a warning, port C accepts any value without one, and
    // every value written reads back unchanged.
    const control_case cases[] = {
        {"port A, TH output", CTRL_A, 0x40, nullptr},
        {"port A, all inputs", CTRL_A, 0x00, "00012344 [IO] Unknown controller 1 setting (0x0)"},
        {"port B, TH output", CTRL_B, 0x40, nullptr},
        {"port B, other", CTRL_B, 0x7F, "00012344 [IO] Unknown controller 2 setting (0x7F)"},
        {"port C, anything", CTRL_C, 0x12, nullptr},
    };
    for (const control_case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        mem68k_store_byte(c.address, c.value);
        EXPECT_EQ(mem68k_fetch_byte(c.address), c.value);
        if (c.warning) EXPECT_EQ(warnings, strings{c.warning});
        else EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(IoTest, PortCHasNothingAttached) {
    struct c_case {
        uint8_t control, latch, expect;
    };
    // Nothing is attached to port C: input pins read 0 and output pins read the latch, so control
    // 0xF0 with latch 0x3C gives 0x30.
    const c_case cases[] = {{0x00, 0xFF, 0x00}, {0x0F, 0xFF, 0x0F}, {0xFF, 0x5A, 0x5A}, {0xF0, 0x3C, 0x30}};
    for (const c_case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.control) << " " << int(c.latch));
        mem68k_store_byte(CTRL_C, c.control);
        mem68k_store_byte(DATA_C, c.latch);
        EXPECT_EQ(mem68k_fetch_byte(DATA_C), c.expect);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(IoTest, InvalidAddressesAreReported) {
    struct invalid_case {
        const char* name;
        bool store;
        uint32_t address;
        const char* warning;
    };
    // Fetches return 0, and the warning gives the offset within the I/O area, as 0xA10FFF gives
    // 0xFFF. Writes to the version byte, even bytes and the serial registers are reported without
    // changing any port.
    const invalid_case cases[] = {
        {"even byte read", false, 0xA10000, "00012344 [IO] Invalid memory fetch (byte) 0x0"},
        {"even data byte read", false, 0xA10002, "00012344 [IO] Invalid memory fetch (byte) 0x2"},
        {"past the registers", false, 0xA1000F, "00012344 [IO] Invalid memory fetch (byte) 0xF"},
        {"top of the area", false, 0xA10FFF, "00012344 [IO] Invalid memory fetch (byte) 0xFFF"},
        {"version write", true, VERSION, "00012344 [IO] Invalid memory store (byte) 0x1"},
        {"even byte write", true, 0xA10008, "00012344 [IO] Invalid memory store (byte) 0x8"},
        {"serial registers", true, 0xA10013, "00012344 [IO] Invalid memory store (byte) 0x13"},
    };
    for (const invalid_case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        io_port_t before[3];
        std::memcpy(before, io_port, sizeof before);
        if (c.store) mem68k_store_byte(c.address, 0xFF);
        else EXPECT_EQ(mem68k_fetch_byte(c.address), 0);
        EXPECT_EQ(warnings, strings{c.warning});
        EXPECT_EQ(std::memcmp(before, io_port, sizeof before), 0);
    }
}

TEST_F(IoTest, WordAndLongAccessesUseTheOddBytes) {
    emu_region = 2;
    th_output(CTRL_A);
    th_output(CTRL_B);
    // A word store at an even address goes to the odd register above it, taking the low byte.
    mem68k_store_word(0xA10002, 0x0040);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(io_port[IO_PORT_A].data, 0x40);

    // A nonzero high byte is reported along with the whole word.
    mem68k_store_word(0xA10002, 0x0140);
    EXPECT_EQ(warnings, strings{"00012344 [IO] Word store to A10002 of 140"});
    EXPECT_EQ(io_port[IO_PORT_A].data, 0x40);

    warnings.clear();
    // A long store is split into two word stores on consecutive registers.
    mem68k_store_long(0xA10002, 0x00000000);  // port A data, then port B data
    EXPECT_EQ(io_port[IO_PORT_A].data, 0x00);
    mem68k_store_long(0xA10004, 0x00400040);  // port B data, then port C data
    EXPECT_EQ(io_port[IO_PORT_B].data, 0x40);
    EXPECT_EQ(io_port[IO_PORT_C].data, 0x40);
    EXPECT_TRUE(warnings.empty());

    // Region 2 puts 0xA0 in the version byte. Port A reads 0x33 because TH is low with nothing
    // held, and port B reads 0x7F because TH is high. The long reads join the two words in address
    // order.
    EXPECT_EQ(mem68k_fetch_word(0xA10000), 0x00A0);
    EXPECT_EQ(mem68k_fetch_word(0xA10002), 0x0033);
    EXPECT_EQ(mem68k_fetch_long(0xA10000), 0x00A00033u);
    EXPECT_EQ(mem68k_fetch_long(0xA10002), 0x0033007Fu);
    EXPECT_TRUE(warnings.empty());
}
