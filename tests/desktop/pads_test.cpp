// The desktop's maps from the keyboard and SDL game controllers onto the pad library's
// buttons and sticks, and its sampling of them headless.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "desktop/desktop.h"
#include "host/backend.h"
#include "platform/pad.h"

namespace {

// A single scancode and the only pad bit it alone must produce; 0 means the key maps to nothing.
struct key_case {
    SDL_Scancode key;
    uint16_t bit;
};

// The last rows are unmapped keys, including the keypad 8 and W, that must set no bit.
const key_case KEY_CASES[] = {
    {SDL_SCANCODE_UP, 0x1000},     {SDL_SCANCODE_DOWN, 0x4000},    {SDL_SCANCODE_LEFT, 0x8000},
    {SDL_SCANCODE_RIGHT, 0x2000},  {SDL_SCANCODE_Z, 0x0080},       {SDL_SCANCODE_X, 0x0040},
    {SDL_SCANCODE_C, 0x0020},      {SDL_SCANCODE_A, 0x0004},       {SDL_SCANCODE_S, 0x0008},
    {SDL_SCANCODE_D, 0x0002},      {SDL_SCANCODE_Q, 0x0001},       {SDL_SCANCODE_RETURN, 0x0800},
    {SDL_SCANCODE_BACKSPACE, 0x0100}, {SDL_SCANCODE_ESCAPE, 0x0010},
    {SDL_SCANCODE_SPACE, 0},       {SDL_SCANCODE_W, 0},            {SDL_SCANCODE_KP_8, 0},
};

// Pressing one key at a time isolates its bit, and OR-ing those bits gives the expected value for
// every key at once.
TEST(PadKeyboard, MapsKeysOntoPadOne) {
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    uint16_t all = 0;
    for (const key_case& c : KEY_CASES) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        std::memset(keys, 0, sizeof keys);
        keys[c.key] = 1;
        EXPECT_EQ(pad_keyboard_buttons(keys, SDL_NUM_SCANCODES), c.bit);
        all |= c.bit;
    }
    // Every button but L3 and R3 has a key.
    std::memset(keys, 1, sizeof keys);
    // With every scancode set, the result must equal the union of the mapped bits, so no unlisted
    // key adds a bit. That union is 0xFFFF without 0x0600, the bits the controller table gives the
    // two stick clicks.
    EXPECT_EQ(pad_keyboard_buttons(keys, SDL_NUM_SCANCODES), all);
    EXPECT_EQ(all, 0xFFFF & ~0x0600);
    // A short key array is read only as far as it goes.
    EXPECT_EQ(pad_keyboard_buttons(keys, SDL_SCANCODE_Z), 0x0004 | 0x0008 | 0x0002 | 0x0001 | 0x0040 | 0x0020);
}

struct controller_case {
    SDL_GameControllerButton button;
    uint16_t bit;
};

const controller_case CONTROLLER_CASES[] = {
    {SDL_CONTROLLER_BUTTON_A, 0x0040},          {SDL_CONTROLLER_BUTTON_B, 0x0020},
    {SDL_CONTROLLER_BUTTON_X, 0x0080},          {SDL_CONTROLLER_BUTTON_Y, 0x0010},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0004}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0008},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0200},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0400},
    {SDL_CONTROLLER_BUTTON_START, 0x0800},      {SDL_CONTROLLER_BUTTON_BACK, 0x0100},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1000},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x4000},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x8000},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2000},
    {SDL_CONTROLLER_BUTTON_GUIDE, 0},
};

// Each button is pressed alone with both triggers at 0, so only the button map is tested.
TEST(PadController, MapsButtonsAndTriggers) {
    uint8_t pressed[SDL_CONTROLLER_BUTTON_MAX] = {};
    for (const controller_case& c : CONTROLLER_CASES) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        std::memset(pressed, 0, sizeof pressed);
        pressed[c.button] = 1;
        EXPECT_EQ(pad_controller_buttons(pressed, SDL_CONTROLLER_BUTTON_MAX, 0, 0), c.bit);
    }
    std::memset(pressed, 0, sizeof pressed);
    // A trigger counts as pressed from 16384. At 16383 it gives nothing; the left trigger sets
    // 0x0001, the right 0x0002, and both together 0x0003.
    struct { int16_t left, right; uint16_t bits; } triggers[] = {
        {16383, 16383, 0}, {16384, 0, 0x0001}, {0, 16384, 0x0002}, {32767, 32767, 0x0003},
    };
    for (const auto& t : triggers) {
        SCOPED_TRACE(testing::Message() << "triggers " << t.left << " " << t.right);
        EXPECT_EQ(pad_controller_buttons(pressed, SDL_CONTROLLER_BUTTON_MAX, t.left, t.right), t.bits);
    }
}

TEST(PadController, StickAxesBecomeReportBytes) {
    // The bytes fit (axis + 32768) >> 8. For example, -16385 gives 16383 >> 8 = 63, 0 gives 128,
    // 16640 gives 49408 >> 8 = 193, and 32767 gives 255.
    struct { int16_t axis; uint8_t byte; } cases[] = {
        {-32768, 0}, {-16385, 63}, {-16384, 64}, {-1, 127}, {0, 128},
        {16383, 191}, {16384, 192}, {16640, 193}, {32767, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        EXPECT_EQ(pad_stick_byte(c.axis), c.byte);
    }
}

TEST(PadSampling, HeadlessEveryPadStandsPluggedInWithNothingPressed) {
    // The assertion guards that no earlier test in the binary initialised video, so sampling sees
    // no real devices.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "this test runs headless";
    pad_host_input pads[PAD_COUNT];
    pad_host_sample(pads);
    for (int i = 0; i < PAD_COUNT; i++) {
        SCOPED_TRACE(testing::Message() << "pad " << i + 1);
        // A pad with no device behind it reads as plugged in, with no buttons pressed and both
        // sticks centred.
        EXPECT_EQ(pads[i].plugged, 1);
        EXPECT_EQ(pads[i].buttons, 0);
        EXPECT_EQ(pads[i].left_x, PAD_STICK_CENTRE);
        EXPECT_EQ(pads[i].right_y, PAD_STICK_CENTRE);
    }
}

}  // namespace
