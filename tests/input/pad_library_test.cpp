// The host pad and multitap libraries headless, fed by the input script, and the whole
// road from a script line to the I/O block's pad records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/runtime.h"
#include "host/video.h"
#include "input/input.h"
#include "machine/io.h"
#include "platform/mtap.h"
#include "platform/pad.h"
#include "platform/script.h"

namespace {

// Parses a literal script under the name test.script; every caller asserts that 0 comes back.
int parse(const char* text) {
    return script_parse(text, std::strlen(text), "test.script");
}

class PadLibraryTest : public ::testing::Test {
protected:
    // Each test starts with an empty script, no multitap, freshly initialised multitap and pad
    // libraries, and frame 1. Lines scripted for frame 1 therefore apply at once.
    void SetUp() override {
        ASSERT_TRUE(video_headless()) << "these tests run headless";
        script_clear();
        mtap_connect(0);
        mtapInit();
        padInit(0);
        pad_set_frame(1);
    }
    // Leaves the script empty and the multitap unplugged, so the next test, including the
    // fixtureless MultitapLibrary one, starts from the same state.
    void TearDown() override {
        script_clear();
        mtap_connect(0);
    }

    // One 256-byte, 64-byte-aligned area per port and slot, indexed port * 4 + slot.
    alignas(64) uint8_t area[8][256] = {};
    uint8_t report[PAD_REPORT_BYTES] = {};

    // Opens all eight port and slot pairs. Slots 1-3 open even without a multitap, but padGetState
    // reports them disconnected until a multitap is plugged and its port opened.
    void open_all() {
        for (int port = 0; port < 2; port++)
            for (int slot = 0; slot < 4; slot++) ASSERT_EQ(padPortOpen(port, slot, area[port * 4 + slot]), 1);
    }
    // Both steps are needed: a plugged multitap answers only after port 0 is opened.
    void plug_multitap() {
        mtap_connect(1);
        ASSERT_EQ(mtapPortOpen(0), 1);
    }
    // The report's button word as pressed bits.
    uint16_t held() const { return uint16_t(~((report[2] << 8) | report[3])); }
};

// Script names against the console pad's button word.
struct button_case {
    const char* name;
    uint16_t bit;
};

// Each bit is the pressed value in the 16-bit button word that report bytes 2 and 3 carry, high
// byte first.
const button_case BUTTON_CASES[] = {
    {"L2", 0x0001},     {"R2", 0x0002},     {"L1", 0x0004},       {"R1", 0x0008},
    {"TRIANGLE", 0x0010}, {"CIRCLE", 0x0020}, {"CROSS", 0x0040},  {"SQUARE", 0x0080},
    {"SELECT", 0x0100}, {"L3", 0x0200},     {"R3", 0x0400},       {"START", 0x0800},
    {"UP", 0x1000},     {"RIGHT", 0x2000},  {"DOWN", 0x4000},     {"LEFT", 0x8000},
};

// CROSS (0x0040) gives byte 2 = 0xFF and byte 3 = 0xBF. Byte 0 is 0, the stick bytes sit at 0x80,
// and the rest is zero, overwriting the 0xEE fill.
TEST_F(PadLibraryTest, ReportsScriptButtonsActiveLow) {
    open_all();
    for (const button_case& c : BUTTON_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(parse((std::string("1 1 ") + c.name).c_str()), 0);
        std::memset(report, 0xEE, sizeof report);
        ASSERT_EQ(padRead(0, 0, report), 1);
        EXPECT_EQ(report[0], 0);
        EXPECT_EQ(report[2], uint8_t(~(c.bit >> 8)));
        EXPECT_EQ(report[3], uint8_t(~c.bit));
        for (int i = 4; i < 8; i++) EXPECT_EQ(report[i], 0x80) << "stick byte " << i;
        for (int i = 8; i < PAD_REPORT_BYTES; i++) EXPECT_EQ(report[i], 0) << "byte " << i;
    }
}

// A freshly opened pad reports mode byte 0x41. Mode 1 switches it to a mode byte whose high nibble
// is 7, and mode 0 switches it back.
TEST_F(PadLibraryTest, StartsDigitalAndTurnsAnalogOnRequest) {
    open_all();
    ASSERT_EQ(padGetState(0, 0), PAD_STATE_STABLE);
    ASSERT_EQ(padRead(0, 0, report), 1);
    EXPECT_EQ(report[1], 0x41);
    EXPECT_EQ(padSetMainMode(0, 0, 1, 0), 1);
    ASSERT_EQ(padRead(0, 0, report), 1);
    EXPECT_EQ(report[1] >> 4, 7);
    EXPECT_EQ(padSetMainMode(0, 0, 0, 0), 1);
    ASSERT_EQ(padRead(0, 0, report), 1);
    EXPECT_EQ(report[1], 0x41);
    // Other pads keep their own mode.
    ASSERT_EQ(padRead(1, 0, report), 1);
    EXPECT_EQ(report[1], 0x41);
}

// A line holds from its frame until a later line for the same pad, and "-" releases everything.
// With lines at frames 2 and 4, CROSS is held on frames 2 and 3 only.
TEST_F(PadLibraryTest, ScriptLinesTakeEffectOnTheirFrame) {
    open_all();
    ASSERT_EQ(parse("2 1 CROSS\n4 1 -\n"), 0);
    const uint16_t expect[] = {0, 0x0040, 0x0040, 0, 0};
    for (uint32_t frame = 1; frame <= 5; frame++) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        pad_set_frame(frame);
        EXPECT_EQ(pad_current_frame(), frame);
        ASSERT_EQ(padRead(0, 0, report), 1);
        EXPECT_EQ(held(), expect[frame - 1]);
    }
}

// Script pads 1-5 against the ports and slots that report them.
struct route_case {
    int port, slot;
    uint16_t held;
};

const route_case ROUTE_CASES[] = {
    {0, 0, 0x1000},  // pad 1 UP
    {1, 0, 0x4000},  // pad 2 DOWN
    {0, 1, 0x8000},  // pad 3 LEFT
    {0, 2, 0x2000},  // pad 4 RIGHT
    {0, 3, 0x0800},  // pad 5 START
};

// Script pad 1 goes to port 0 slot 0 and pad 2 to port 1 slot 0. Pads 3-5 go to multitap slots 1-3
// on port 0.
TEST_F(PadLibraryTest, RoutesScriptPadsToPortsAndSlots) {
    open_all();
    plug_multitap();
    ASSERT_EQ(parse("1 1 UP\n1 2 DOWN\n1 3 LEFT\n1 4 RIGHT\n1 5 START\n"), 0);
    for (const route_case& c : ROUTE_CASES) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " slot " << c.slot);
        EXPECT_EQ(padGetState(c.port, c.slot), PAD_STATE_STABLE);
        ASSERT_EQ(padRead(c.port, c.slot, report), 1);
        EXPECT_EQ(held(), c.held);
    }
    for (int slot = 1; slot < 4; slot++) {
        EXPECT_EQ(padGetState(1, slot), PAD_STATE_DISCONNECTED) << "port 1 has no multitap";
        EXPECT_EQ(padRead(1, slot, report), 0);
    }
}

// A pad answers only when its port is open and, for slots 1-3, a multitap is plugged and its port
// open. A failed read leaves the buffer untouched, and closing either the multitap or the pad
// disconnects it again.
TEST_F(PadLibraryTest, PadsAnswerOnlyWhereSomethingStands) {
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONNECTED) << "not open";
    std::memset(report, 0xEE, sizeof report);
    EXPECT_EQ(padRead(0, 0, report), 0);
    EXPECT_EQ(report[1], 0xEE) << "nothing written";
    EXPECT_EQ(padSetMainMode(0, 0, 1, 0), 0);

    open_all();
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE);
    EXPECT_EQ(padGetState(1, 0), PAD_STATE_STABLE);
    EXPECT_EQ(padGetState(0, 1), PAD_STATE_DISCONNECTED) << "no multitap";
    mtap_connect(1);
    EXPECT_EQ(padGetState(0, 1), PAD_STATE_DISCONNECTED) << "multitap port not open";
    ASSERT_EQ(mtapPortOpen(0), 1);
    EXPECT_EQ(padGetState(0, 3), PAD_STATE_STABLE);
    ASSERT_EQ(mtapPortClose(0), 1);
    EXPECT_EQ(padGetState(0, 3), PAD_STATE_DISCONNECTED);
    EXPECT_EQ(padSetMainMode(0, 3, 1, 0), 0);

    ASSERT_EQ(padPortClose(1, 0), 1);
    EXPECT_EQ(padGetState(1, 0), PAD_STATE_DISCONNECTED);
}

struct open_case {
    int port, slot;
    bool area;
    int result;
    int state;  // headless, no multitap
};

// Slots 1-3 accept an open without a multitap but stay disconnected. Out-of-range ports or slots,
// and a null area, fail the open.
const open_case OPEN_CASES[] = {
    {0, 0, true, 1, PAD_STATE_STABLE},
    {1, 0, true, 1, PAD_STATE_STABLE},
    {0, 3, true, 1, PAD_STATE_DISCONNECTED},
    {1, 3, true, 1, PAD_STATE_DISCONNECTED},
    {2, 0, true, 0, PAD_STATE_DISCONNECTED},
    {-1, 0, true, 0, PAD_STATE_DISCONNECTED},
    {0, 4, true, 0, PAD_STATE_DISCONNECTED},
    {0, -1, true, 0, PAD_STATE_DISCONNECTED},
    {1, 0, false, 0, PAD_STATE_DISCONNECTED},
};

TEST_F(PadLibraryTest, OpensEveryPortAndSlot) {
    for (const open_case& c : OPEN_CASES) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " slot " << c.slot);
        // padInit between cases closes whatever the previous case opened, so each case starts
        // closed.
        padInit(0);
        EXPECT_EQ(padPortOpen(c.port, c.slot, c.area ? area[0] : nullptr), c.result);
        EXPECT_EQ(padGetState(c.port, c.slot), c.state);
    }
}

// The slot-2 pad is switched to analog, then the multitap is unplugged and replugged across frames
// 2 and 3. Afterwards it reports stable with the digital mode byte 0x41.
TEST_F(PadLibraryTest, UnpluggedPadComesBackDigital) {
    open_all();
    plug_multitap();
    ASSERT_EQ(padSetMainMode(0, 2, 1, 0), 1);
    ASSERT_EQ(padRead(0, 2, report), 1);
    EXPECT_EQ(report[1] >> 4, 7);
    mtap_connect(0);
    pad_set_frame(2);
    mtap_connect(1);
    pad_set_frame(3);
    EXPECT_EQ(padGetState(0, 2), PAD_STATE_STABLE);
    ASSERT_EQ(padRead(0, 2, report), 1);
    EXPECT_EQ(report[1], 0x41);
}

// padInit closes every pad and drops its mode, so a reopened pad reports digital 0x41.
TEST_F(PadLibraryTest, PadInitClosesEverything) {
    open_all();
    ASSERT_EQ(padSetMainMode(0, 0, 1, 0), 1);
    padInit(0);
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONNECTED);
    ASSERT_EQ(padPortOpen(0, 0, area[0]), 1);
    ASSERT_EQ(padRead(0, 0, report), 1);
    EXPECT_EQ(report[1], 0x41);
}

struct mtap_case {
    const char* name;
    int plugged;
    int open_port;   // -1 none
    int query_port;
    int connection;
};

// Only port 0, with a multitap plugged and opened, reports connection 1. Other ports, or an
// unopened or unplugged multitap, give 0.
const mtap_case MTAP_CASES[] = {
    {"plugged and open", 1, 0, 0, 1},
    {"plugged, not open", 1, -1, 0, 0},
    {"unplugged", 0, 0, 0, 0},
    {"port 1 never has one", 1, 1, 1, 0},
    {"no port 2", 1, 0, 2, 0},
    {"no port -1", 1, 0, -1, 0},
};

TEST(MultitapLibrary, AnswersOnPortZeroWhenPlugged) {
    for (const mtap_case& c : MTAP_CASES) {
        SCOPED_TRACE(c.name);
        mtapInit();
        mtap_connect(c.plugged);
        if (c.open_port >= 0) {
            ASSERT_EQ(mtapPortOpen(c.open_port), 1);
        }
        EXPECT_EQ(mtapGetConnection(c.query_port), c.connection);
    }
    // Port 2 is out of range for both open and close.
    EXPECT_EQ(mtapPortOpen(2), 0);
    EXPECT_EQ(mtapPortClose(2), 0);
    mtap_connect(0);
}

// An all-zero record, compared against for pads with nothing mapped pressed and for records no pad
// fills.
const pad_record NONE{};

// The whole road headless: script -> pad library -> gamePad -> I/O block.
class PadRoadTest : public ::testing::Test {
protected:
    // Clears the menu hook and the I/O block so records and menu runs from earlier tests cannot
    // leak in.
    void SetUp() override {
        script_clear();
        mtap_connect(0);
        input_set_ingame_menu(nullptr);
        io_block = io_block_t{};
    }
    void TearDown() override {
        script_clear();
        mtap_connect(0);
        input_set_ingame_menu(nullptr);
    }
    // The multitap is plugged before the libraries initialise, and input_init runs last. The test
    // below shows input_init records the multitap setting in system_config.
    void start(int multitap) {
        mtap_connect(multitap);
        mtapInit();
        padInit(0);
        input_init();
    }
    // Sets the script frame before input_update, so the update reads that frame's buttons.
    void frame(uint32_t n) {
        pad_set_frame(n);
        input_update();
    }
};

// Pads 1, 3, 4 and 5 fill records 0-3 and pad 2 fills record 4; records 5-7 stay empty. Pads 3-5
// reach their records only with the multitap, so their fields equal the multitap flag.
TEST_F(PadRoadTest, ScriptReachesTheRecords) {
    for (int multitap = 0; multitap <= 1; multitap++) {
        SCOPED_TRACE(testing::Message() << "multitap " << multitap);
        io_block = io_block_t{};
        ASSERT_EQ(parse("2 1 SQUARE UP\n2 2 CROSS\n2 3 CIRCLE\n2 4 L1\n2 5 R1 L2\n"
                        "3 1 TRIANGLE L3 R3\n4 1 -\n"),
                  0);
        start(multitap);
        EXPECT_EQ(system_config.multitap, multitap);
        frame(1);
        // Nothing is scripted for frame 1, so every record stays zero.
        for (int r = 0; r < 8; r++) EXPECT_EQ(std::memcmp(&io_block.pads[r], &NONE, sizeof(pad_record)), 0) << r;
        frame(2);
        EXPECT_EQ(io_block.pads[0].a, 1);
        EXPECT_EQ(io_block.pads[0].up, 1);
        EXPECT_EQ(io_block.pads[4].b, 1);
        EXPECT_EQ(io_block.pads[1].c, multitap);
        EXPECT_EQ(io_block.pads[2].x, multitap);
        EXPECT_EQ(io_block.pads[3].y, multitap);
        EXPECT_EQ(io_block.pads[3].mode, multitap);
        for (int r = 5; r < 8; r++) EXPECT_EQ(std::memcmp(&io_block.pads[r], &NONE, sizeof(pad_record)), 0) << r;
        frame(3);
        // Frame 3 holds only TRIANGLE, L3 and R3, none of which sets a field of record 0. Pad 2
        // has no new line, so its CROSS stays held.
        EXPECT_EQ(std::memcmp(&io_block.pads[0], &NONE, sizeof(pad_record)), 0) << "unmapped buttons";
        EXPECT_EQ(io_block.pads[4].b, 1) << "pad 2 still held";
    }
}

// Counts calls of the menu hook.
int menu_runs;
void count_menu() { menu_runs++; }

// Pad 1's SELECT on frame 2 runs the hook once and reads as held. After the release on frame 3,
// and with only pad 2's SELECT on frame 4, the count stays 1 and input_menu_select_held reads 0.
TEST_F(PadRoadTest, SelectOnPadOneReachesTheMenuHook) {
    ASSERT_EQ(parse("2 1 SELECT\n3 1 -\n4 2 SELECT\n"), 0);
    start(0);
    input_set_ingame_menu(count_menu);
    menu_runs = 0;
    const int runs_after[] = {0, 1, 1, 1};
    const int held[] = {0, 1, 0, 0};
    for (uint32_t f = 1; f <= 4; f++) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        frame(f);
        EXPECT_EQ(menu_runs, runs_after[f - 1]);
        EXPECT_EQ(input_menu_select_held(), held[f - 1]);
    }
}

}  // namespace
