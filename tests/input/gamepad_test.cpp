// gamePad and the input module against a scriptable pad and multitap library.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "base/runtime.h"
#include "input/gamePad.h"
#include "input/input.h"
#include "machine/io.h"
#include "input_fakes.h"

namespace {

// The console pad's button word, 1 = pressed.
constexpr uint16_t L2 = 0x0001, R2 = 0x0002, L1 = 0x0004, R1 = 0x0008;
// The masks are single bits, so a case can OR several together and 0xFFFF presses all sixteen
// buttons at once.
constexpr uint16_t TRIANGLE = 0x0010, CIRCLE = 0x0020, CROSS = 0x0040, SQUARE = 0x0080;
constexpr uint16_t SELECT = 0x0100, L3 = 0x0200, R3 = 0x0400, START = 0x0800;
constexpr uint16_t UP = 0x1000, RIGHT = 0x2000, DOWN = 0x4000, LEFT = 0x8000;

// These are the pad-type bytes the fake report carries; the report table expects the stick to
// count under 0x73 and 0x79 but not under 0x41 or 0x53.
constexpr uint8_t ANALOG = 0x73;
constexpr uint8_t DIGITAL = 0x41;
// The stick value at rest; the report table counts anything from 64 to 192 as centred, so 0x80
// presses no direction.
constexpr uint8_t CENTRE = 0x80;

// A record from the Mega Drive button names held, e.g. "A C UP".
pad_record held(const char* names) {
    // Starts with every button released, so only the names listed end up held; an empty string
    // gives an all-released record.
    pad_record r{};
    std::istringstream in(names);
    std::string n;
    // Splits on whitespace, so the order and spacing of names do not matter.
    while (in >> n) {
        if (n == "A") r.a = 1;
        else if (n == "B") r.b = 1;
        else if (n == "C") r.c = 1;
        else if (n == "X") r.x = 1;
        else if (n == "Y") r.y = 1;
        else if (n == "Z") r.z = 1;
        else if (n == "UP") r.up = 1;
        else if (n == "DOWN") r.down = 1;
        else if (n == "LEFT") r.left = 1;
        else if (n == "RIGHT") r.right = 1;
        else if (n == "START") r.start = 1;
        else if (n == "MODE") r.mode = 1;
        else ADD_FAILURE() << "no Mega Drive button " << n;
    }
    return r;
}

// Compares button by button, so a failure names the exact button instead of dumping two whole
// records.
void expect_record(const pad_record& got, const pad_record& want) {
    EXPECT_EQ(got.a, want.a) << "A";
    EXPECT_EQ(got.b, want.b) << "B";
    EXPECT_EQ(got.c, want.c) << "C";
    EXPECT_EQ(got.x, want.x) << "X";
    EXPECT_EQ(got.y, want.y) << "Y";
    EXPECT_EQ(got.z, want.z) << "Z";
    EXPECT_EQ(got.up, want.up) << "UP";
    EXPECT_EQ(got.down, want.down) << "DOWN";
    EXPECT_EQ(got.left, want.left) << "LEFT";
    EXPECT_EQ(got.right, want.right) << "RIGHT";
    EXPECT_EQ(got.start, want.start) << "START";
    EXPECT_EQ(got.mode, want.mode) << "MODE";
}

class GamePadTest : public ::testing::Test {
protected:
    // Each test starts from cleared fakes; the looping tests also reset per case because one
    // case's counters and reports would otherwise leak into the next.
    void SetUp() override { fake_reset(); }
};

struct report_case {
    const char* name;
    uint8_t mode;
    uint16_t pressed;
    uint8_t left_x, left_y;
    const char* record;  // Mega Drive buttons held
    // The value expected from update(): 1 when SELECT is down, 0 otherwise.
    int select;
};

// Stick thresholds traced from the rows: x 63 gives LEFT, 64 and 192 give nothing, 193 gives
// RIGHT, and y works the same way for UP and DOWN. A stick and d-pad pointing the same way set the
// bit once, while opposite directions set both. SELECT sets no record bit and only changes the
// return value.
const report_case REPORT_CASES[] = {
    {"nothing held", ANALOG, 0, CENTRE, CENTRE, "", 0},
    {"SQUARE is A", ANALOG, SQUARE, CENTRE, CENTRE, "A", 0},
    {"CROSS is B", ANALOG, CROSS, CENTRE, CENTRE, "B", 0},
    {"CIRCLE is C", ANALOG, CIRCLE, CENTRE, CENTRE, "C", 0},
    {"L1 is X", ANALOG, L1, CENTRE, CENTRE, "X", 0},
    {"R1 is Y", ANALOG, R1, CENTRE, CENTRE, "Y", 0},
    {"R2 is Z", ANALOG, R2, CENTRE, CENTRE, "Z", 0},
    {"L2 is MODE", ANALOG, L2, CENTRE, CENTRE, "MODE", 0},
    {"START", ANALOG, START, CENTRE, CENTRE, "START", 0},
    {"d-pad up", ANALOG, UP, CENTRE, CENTRE, "UP", 0},
    {"d-pad down", ANALOG, DOWN, CENTRE, CENTRE, "DOWN", 0},
    {"d-pad left", ANALOG, LEFT, CENTRE, CENTRE, "LEFT", 0},
    {"d-pad right", ANALOG, RIGHT, CENTRE, CENTRE, "RIGHT", 0},
    {"TRIANGLE unmapped", ANALOG, TRIANGLE, CENTRE, CENTRE, "", 0},
    {"L3 unmapped", ANALOG, L3, CENTRE, CENTRE, "", 0},
    {"R3 unmapped", ANALOG, R3, CENTRE, CENTRE, "", 0},
    {"SELECT only opens the menu", ANALOG, SELECT, CENTRE, CENTRE, "", 1},
    {"everything", ANALOG, 0xFFFF, CENTRE, CENTRE,
     "A B C X Y Z UP DOWN LEFT RIGHT START MODE", 1},
    {"stick x 63 is left", ANALOG, 0, 63, CENTRE, "LEFT", 0},
    {"stick x 64 is centred", ANALOG, 0, 64, CENTRE, "", 0},
    {"stick x 192 is centred", ANALOG, 0, 192, CENTRE, "", 0},
    {"stick x 193 is right", ANALOG, 0, 193, CENTRE, "RIGHT", 0},
    {"stick y 63 is up", ANALOG, 0, CENTRE, 63, "UP", 0},
    {"stick y 64 is centred", ANALOG, 0, CENTRE, 64, "", 0},
    {"stick y 192 is centred", ANALOG, 0, CENTRE, 192, "", 0},
    {"stick y 193 is down", ANALOG, 0, CENTRE, 193, "DOWN", 0},
    {"stick corner", ANALOG, 0, 0, 255, "LEFT DOWN", 0},
    {"stick and d-pad left count once", ANALOG, LEFT, 0, CENTRE, "LEFT", 0},
    {"stick and d-pad up count once", ANALOG, UP, CENTRE, 10, "UP", 0},
    {"stick up, d-pad down", ANALOG, DOWN, CENTRE, 0, "UP DOWN", 0},
    {"stick with buttons", ANALOG, CROSS | START, 255, CENTRE, "B START RIGHT", 0},
    {"digital mode ignores the stick", DIGITAL, 0, 0, 255, "", 0},
    {"digital mode keeps the d-pad", DIGITAL, UP | SQUARE, 255, 255, "UP A", 0},
    {"any analog length counts", 0x79, 0, 255, CENTRE, "RIGHT", 0},
    {"another pad type ignores the stick", 0x53, 0, 0, 0, "", 0},
};

TEST_F(GamePadTest, MapsReportsOntoRecords) {
    for (const report_case& c : REPORT_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        fake_set_report(0, 0, c.mode, c.pressed, c.left_x, c.left_y);
        // Record 0 is preloaded with every button held, so the expected record proves update()
        // clears released buttons rather than only setting pressed ones.
        io_block.pads[0] = held("A B C X Y Z UP DOWN LEFT RIGHT START MODE");
        gamePad pad(0, 0);
        EXPECT_EQ(pad.update(), c.select);
        expect_record(io_block.pads[0], held(c.record));
    }
}

// Which record each console pad writes.
struct place_case {
    // Port 0 slots 0 to 3 map to records 0 to 3, and port 1 slot 0 maps to record 4.
    int port, slot;
    int record;
};

const place_case PLACE_CASES[] = {
    {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 0, 4},
};

TEST_F(GamePadTest, WritesItsOwnRecord) {
    for (const place_case& c : PLACE_CASES) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " slot " << c.slot);
        fake_reset();
        fake_set_report(c.port, c.slot, ANALOG, CIRCLE, CENTRE, CENTRE);
        gamePad pad(c.port, c.slot);
        pad.update();
        // All eight records are checked, so a pad that also wrote to a neighbour's record would
        // fail here.
        for (int r = 0; r < 8; r++) {
            SCOPED_TRACE(testing::Message() << "record " << r);
            expect_record(io_block.pads[r], held(r == c.record ? "C" : ""));
        }
    }
}

// One frame of the analog-mode state machine: the state the pad library reports,
// whether padRead answers, and what follows.
struct state_step {
    int state;
    int read_result;
    int mode_requests;  // padSetMainMode calls so far, the constructor's included
    int b_held;         // the report holds CROSS: does it reach the record?
};

struct state_case {
    const char* name;
    int state_at_open;
    // A fixed array of eight; only the first step_count entries are run.
    state_step steps[8];
    int step_count;
};

// Traced from the rows: with state 6 at open, the constructor asks once and the first update asks
// again (2). Only states 6 and 2 ask, and only after the pad has been seen at state 0 or when the
// flag is still clear. States 1, 4 and 5 neither ask nor reset the flag. State 0 releases every
// button, and so does a padRead that returns 0.
const state_case STATE_CASES[] = {
    {"stable pad asks for analog mode at open and again at its first read", 6,
     {{6, 1, 2, 1}, {6, 1, 2, 1}, {6, 1, 2, 1}}, 3},
    {"unplugged and plugged back asks again", 6,
     {{6, 1, 2, 1}, {0, 1, 2, 0}, {0, 1, 2, 0}, {6, 1, 3, 1}, {6, 1, 3, 1}}, 5},
    {"state 2 also asks", 6,
     {{0, 1, 1, 0}, {2, 1, 2, 1}, {2, 1, 2, 1}, {6, 1, 2, 1}}, 4},
    {"states in between leave the flag", 6,
     {{6, 1, 2, 1}, {1, 1, 2, 1}, {5, 1, 2, 1}, {0, 1, 2, 0}, {1, 1, 2, 0}, {4, 1, 2, 0},
      {6, 1, 3, 1}}, 7},
    {"absent at open", 0,
     {{0, 1, 0, 0}, {1, 1, 0, 0}, {6, 1, 1, 1}}, 3},
    {"failed read releases everything", 6,
     {{6, 1, 2, 1}, {6, 0, 2, 0}, {6, 1, 2, 1}}, 3},
};

TEST_F(GamePadTest, FollowsThePadIntoAnalogMode) {
    for (const state_case& c : STATE_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        // Port 1 slot 0 writes record 4, which is the record checked in the loop.
        fake_pad& fp = fake_pads[1][0];
        fake_set_report(1, 0, ANALOG, CROSS, CENTRE, CENTRE);
        fp.state = c.state_at_open;
        gamePad pad(1, 0);
        // The constructor asks for analog mode only when the pad already reports state 6 at open.
        EXPECT_EQ(fp.mode_requests, c.state_at_open == 6 ? 1 : 0);
        for (int i = 0; i < c.step_count; i++) {
            const state_step& s = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i << " state " << s.state);
            fp.state = s.state;
            fp.read_result = s.read_result;
            // B is preloaded to the opposite of the expected value, so every step proves update()
            // wrote the field.
            io_block.pads[4].b = 1 - s.b_held;
            // CROSS is the only button in this report, so update() never sees SELECT and always
            // returns 0.
            EXPECT_EQ(pad.update(), 0);
            EXPECT_EQ(fp.mode_requests, s.mode_requests);
            EXPECT_EQ(io_block.pads[4].b, s.b_held);
        }
        // Mode and lock values are meaningful only once at least one request was made.
        if (fp.mode_requests > 0) {
            EXPECT_EQ(fp.last_mode, 1) << "analog";
            EXPECT_EQ(fp.last_lock, 0) << "unlocked";
        }
    }
}

TEST_F(GamePadTest, ReadButtonsGivesTheMask) {
    // left_x 0 pushes the stick left, and readButtons adds LEFT to the raw mask, so the stick is
    // folded into the d-pad bits.
    fake_set_report(0, 0, ANALOG, SELECT | TRIANGLE | L3, 0, CENTRE);
    gamePad pad(0, 0);
    EXPECT_EQ(pad.readButtons(), SELECT | TRIANGLE | L3 | LEFT);
    // With the pad at state 0, readButtons reports no buttons at all.
    fake_pads[0][0].state = 0;
    EXPECT_EQ(pad.readButtons(), 0);
}

class InputTest : public ::testing::Test {
protected:
    // The menu hook is cleared before and after each test, so a hook set in one test cannot run
    // during another.
    void SetUp() override {
        fake_reset();
        input_set_ingame_menu(nullptr);
    }
    void TearDown() override { input_set_ingame_menu(nullptr); }
};

struct multitap_case {
    const char* name;
    int connection;
    int pads;                // pads opened
    const char* records[8];  // what input_update leaves in the I/O block
};

// Without a multitap, only port 0 slot 0 and port 1 slot 0 open, giving records 0 and 4. With one,
// port 0 slots 1 to 3 also open as records 1 to 3. Port 1 slots 1 to 3 never open, so their START
// never shows up.
const multitap_case MULTITAP_CASES[] = {
    {"no multitap: two pads", 0, 2, {"A", "", "", "", "B", "", "", ""}},
    {"multitap: five pads", 1, 5, {"A", "C", "X", "Y", "B", "", "", ""}},
};

TEST_F(InputTest, OpensAndReadsTwoOrFivePads) {
    for (const multitap_case& c : MULTITAP_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        fake_mtap_connection = c.connection;
        // Every console pad holds a different button; port 1 slots 1-3 hold START.
        fake_set_report(0, 0, ANALOG, SQUARE, CENTRE, CENTRE);
        fake_set_report(1, 0, ANALOG, CROSS, CENTRE, CENTRE);
        fake_set_report(0, 1, ANALOG, CIRCLE, CENTRE, CENTRE);
        fake_set_report(0, 2, ANALOG, L1, CENTRE, CENTRE);
        fake_set_report(0, 3, ANALOG, R1, CENTRE, CENTRE);
        for (int slot = 1; slot < 4; slot++) fake_set_report(1, slot, ANALOG, START, CENTRE, CENTRE);

        input_init();
        EXPECT_EQ(system_config.multitap, c.connection);
        // The multitap library is opened once either way and closed again only when no multitap is
        // connected.
        EXPECT_EQ(fake_mtap_opens, 1);
        EXPECT_EQ(fake_mtap_closes, c.connection ? 0 : 1);
        int opened = 0;
        for (int port = 0; port < 2; port++)
            for (int slot = 0; slot < 4; slot++) opened += fake_pads[port][slot].opens;
        EXPECT_EQ(opened, c.pads);
        EXPECT_EQ(fake_pads[0][0].opens, 1);
        EXPECT_EQ(fake_pads[1][0].opens, 1);
        ASSERT_NE(input_menu_pad(), nullptr);
        EXPECT_EQ(input_menu_pad()->port(), 0);
        EXPECT_EQ(input_menu_pad()->slot(), 0);
        // input_pad(i) is non-null exactly for the opened pads, and null from the count upwards.
        for (int i = 0; i < INPUT_PADS; i++) EXPECT_EQ(input_pad(i) != nullptr, i < c.pads) << i;

        input_update();
        for (int r = 0; r < 8; r++) {
            SCOPED_TRACE(testing::Message() << "record " << r);
            expect_record(io_block.pads[r], held(c.records[r]));
        }
    }
}

TEST_F(InputTest, InitAgainClosesThePadsFirst) {
    input_init();
    // Counters are cleared after the first init, so they count only the second and third. Port 0
    // slot 0 opens and closes twice, while port 0 slot 1 exists only in the five-pad set and so
    // opens and closes once.
    fake_reset();
    fake_mtap_connection = 1;
    input_init();  // closes the two plain pads, opens five
    fake_mtap_connection = 0;
    input_init();  // closes five, opens two
    EXPECT_EQ(fake_pads[0][0].opens, 2);
    EXPECT_EQ(fake_pads[0][0].closes, 2);
    EXPECT_EQ(fake_pads[1][0].closes, 2);
    EXPECT_EQ(fake_pads[0][1].opens, 1);
    EXPECT_EQ(fake_pads[0][1].closes, 1);
    EXPECT_EQ(fake_pads[0][3].closes, 1);
    EXPECT_EQ(input_pad(2), nullptr);
    EXPECT_EQ(system_config.multitap, 0);
}

// A copy of all eight records taken when the menu hook runs, showing what the menu saw.
pad_record menu_saw[8];
int menu_runs;

void record_menu() {
    menu_runs++;
    std::memcpy(menu_saw, io_block.pads, sizeof menu_saw);
}

struct select_case {
    const char* name;
    int port, slot;
    int menu_runs;
};

// Only SELECT on port 0 slot 0 runs the menu; SELECT on any other pad is ignored.
const select_case SELECT_CASES[] = {
    {"SELECT on pad 1 opens the menu", 0, 0, 1},
    {"SELECT on pad 2 does nothing", 1, 0, 0},
    {"SELECT on pad 3 does nothing", 0, 1, 0},
};

TEST_F(InputTest, SelectOnPadOneRunsTheMenuAfterEveryRecord) {
    for (const select_case& c : SELECT_CASES) {
        SCOPED_TRACE(c.name);
        fake_reset();
        fake_mtap_connection = 1;
        input_init();
        input_set_ingame_menu(record_menu);
        menu_runs = 0;
        std::memset(menu_saw, 0, sizeof menu_saw);
        fake_set_report(0, 0, ANALOG, SQUARE, CENTRE, CENTRE);
        fake_set_report(0, 3, ANALOG, R2, CENTRE, CENTRE);
        // In the first case this replaces the report set two lines above for the same pad, keeping
        // SQUARE and adding SELECT.
        fake_set_report(c.port, c.slot, ANALOG, SELECT | SQUARE, CENTRE, CENTRE);
        fake_set_report(1, 0, ANALOG, CROSS, CENTRE, CENTRE);
        input_update();
        EXPECT_EQ(menu_runs, c.menu_runs);
        // The select-held flag follows the menu pad exactly, as 1 when its SELECT was down and 0
        // otherwise.
        EXPECT_EQ(input_menu_select_held(), c.menu_runs);
        if (menu_runs) {
            // Pad 5 is read last; the menu must already see it.
            EXPECT_EQ(menu_saw[0].a, 1);
            // Record 4 comes from port 1 slot 0's CROSS, and record 3 from port 0 slot 3's R2.
            EXPECT_EQ(menu_saw[4].b, 1);
            EXPECT_EQ(menu_saw[3].z, 1);
        }
    }
}

// With no hook set, SELECT still sets the held flag and the other buttons are still written.
TEST_F(InputTest, SelectWithoutMenuHookIsHarmless) {
    input_init();
    fake_set_report(0, 0, ANALOG, SELECT | START, CENTRE, CENTRE);
    input_update();
    EXPECT_EQ(io_block.pads[0].start, 1);
    EXPECT_EQ(input_menu_select_held(), 1);
}

struct fatal_case {
    const char* name;
    int open_result;
    // Set to 0 for the case named for the pad and to 1 for the case named for its area, moving
    // which allocation fails; -1 is used where the open fails first.
    int allocations_before_failure;
    const char* message;
};

const fatal_case FATAL_CASES[] = {
    {"pad port does not open", 0, -1, "Fatal Error: Failed to open pad port!"},
    {"no memory for the pad", 1, 0, "Fatal Error: Failed to allocate memory!"},
    {"no memory for its area", 1, 1, "Fatal Error: Failed to allocate memory!"},
};

TEST_F(InputTest, FailuresStopWithTheFatalBox) {
    for (const fatal_case& c : FATAL_CASES) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process. If input_init returns, the child exits 0 instead of
        // the required 1 and prints a line that does not match, so the case fails.
        EXPECT_EXIT(
            {
                fake_reset();
                fake_pads[0][0].open_result = c.open_result;
                fake_allocations_before_failure = c.allocations_before_failure;
                input_init();
                std::fprintf(stderr, "input_init returned\n");
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
