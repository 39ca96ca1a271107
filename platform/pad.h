#pragma once
// The console's pad library, on the host.
//
// Pad 1 is port 0 slot 0, pad 2 port 1 slot 0, pads 3-5 port 0 slots 1-3 behind the
// multitap (platform/mtap.h). Every port and slot opens; a pad answers while something
// stands behind it (the host's pads_sample, host/backend.h, tells):
//   - in a window of the desktop, pad 1 is the keyboard and pads 1-5 take the game
//     controllers in the order they were found; pads 2-5 without a controller are
//     unplugged;
//   - headless, every pad is plugged in and only the input script presses buttons;
//   - with an input script loaded (platform/script.h) every pad is plugged in, and the
//     script's buttons add to the keyboard's and the controllers'.
// Pads 3-5 answer only while the multitap is plugged in and its port is open.
// A pad starts in digital mode, enters analog mode through padSetMainMode, and falls back
// to digital mode whenever it is unplugged, as a real pad does.
//
// The keyboard and game-controller maps are the desktop's (desktop/desktop.h).
//
// Frames: the program calls pad_set_frame as each frame begins; it takes one sample of
// the keyboard and controllers, which every read of that frame sees, and tells the
// script which frame it is.
#include <cstdint>

struct pad_host_input;

// Results of padGetState.
constexpr int PAD_STATE_DISCONNECTED = 0;
constexpr int PAD_STATE_FINDING = 2;  // plugged in, its type not yet known
constexpr int PAD_STATE_STABLE = 6;

// Modes of padSetMainMode.
constexpr int PAD_MODE_DIGITAL = 0;
constexpr int PAD_MODE_ANALOG = 1;
// Lock values of padSetMainMode: a locked pad ignores its ANALOG button.
constexpr int PAD_MODE_UNLOCKED = 0;
constexpr int PAD_MODE_LOCKED = 3;

// The area each open pad hands to the library.
constexpr int PAD_AREA_BYTES = 256;
constexpr int PAD_AREA_ALIGN = 64;

// A report as padRead writes it:
//   byte 0     0
//   byte 1     mode: high nibble 4 digital, 7 analog; low nibble the report's length in
//              words after the first two bytes
//   bytes 2-3  buttons, active low: byte 2 is the high byte of the PAD_BUTTON_* word
//   bytes 4-5  right stick x, y (0-255, 128 centred)
//   bytes 6-7  left stick x, y
//   the rest   0
constexpr int PAD_REPORT_BYTES = 32;
constexpr uint8_t PAD_REPORT_DIGITAL = 0x41;
constexpr uint8_t PAD_REPORT_ANALOG = 0x73;
constexpr uint8_t PAD_STICK_CENTRE = 0x80;

// Button bits of the report word (before it is inverted).
constexpr uint16_t PAD_BUTTON_L2 = 0x0001;
constexpr uint16_t PAD_BUTTON_R2 = 0x0002;
constexpr uint16_t PAD_BUTTON_L1 = 0x0004;
constexpr uint16_t PAD_BUTTON_R1 = 0x0008;
constexpr uint16_t PAD_BUTTON_TRIANGLE = 0x0010;
constexpr uint16_t PAD_BUTTON_CIRCLE = 0x0020;
constexpr uint16_t PAD_BUTTON_CROSS = 0x0040;
constexpr uint16_t PAD_BUTTON_SQUARE = 0x0080;
constexpr uint16_t PAD_BUTTON_SELECT = 0x0100;
constexpr uint16_t PAD_BUTTON_L3 = 0x0200;
constexpr uint16_t PAD_BUTTON_R3 = 0x0400;
constexpr uint16_t PAD_BUTTON_START = 0x0800;
constexpr uint16_t PAD_BUTTON_UP = 0x1000;
constexpr uint16_t PAD_BUTTON_RIGHT = 0x2000;
constexpr uint16_t PAD_BUTTON_DOWN = 0x4000;
constexpr uint16_t PAD_BUTTON_LEFT = 0x8000;

// The pads the library serves (pads 1-5).
constexpr int PAD_COUNT = 5;

// Library set-up: closes every port and puts every pad in digital mode; 1.
int padInit(int mode);
// Opens `port` (0-1), `slot` (0-3) with a PAD_AREA_BYTES area; 1, or 0 for a port or slot
// that does not exist or a null area.
int padPortOpen(int port, int slot, void* area);
// Closes `port`, `slot`; the library forgets its area. 1, or 0 for a port or slot that
// does not exist.
int padPortClose(int port, int slot);
// PAD_STATE_STABLE for an open pad that is plugged in, else PAD_STATE_DISCONNECTED.
int padGetState(int port, int slot);
// Switches a stable pad to analog (PAD_MODE_ANALOG) or digital mode; 1 when the pad took
// the request, 0 when it is not there.
int padSetMainMode(int port, int slot, int mode, int lock);
// Copies the pad's report for this frame into `report` (PAD_REPORT_BYTES); 1, or 0 with
// nothing written when the pad is not there.
int padRead(int port, int slot, uint8_t* report);

// Starts frame `frame` (counted from 1): samples the keyboard and controllers and sets
// the frame whose script buttons the pads report. The frame driver calls it once per
// displayed frame (rova, menus included) or emulated frame (rova-bench), before
// input_update and before the menus read the pads.
void pad_set_frame(uint32_t frame);
// The frame set last; 0 before the first.
uint32_t pad_current_frame();

// The window's event pump. pad_set_frame calls it (when set) right before it samples,
// so the keyboard and controller state is that of this frame. The library pumps no
// events by itself: without a hook it sees the state as of the window's last pump.
// Null removes the hook.
void pad_set_event_pump(void (*pump)());

// SCRIPT_BUTTON_* bits as PAD_BUTTON_* bits.
uint16_t pad_script_buttons(uint32_t script_mask);

// Samples the keyboard and controllers into `pads` (PAD_COUNT entries, pads 1-5; the
// record is the host's, its buttons PAD_BUTTON_* bits). Headless, every pad is plugged
// in with nothing pressed.
void pad_host_sample(pad_host_input* pads);
