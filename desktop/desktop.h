#pragma once
// The desktop: what rova has beyond the headless host. An SDL2 window with its event
// pump, the SDL sound device, the keyboard and SDL game controllers behind the pads, and
// libxmp rendering of the menu songs. desktop_install puts them in the host's table
// (host/backend.h); whether a window opens is still decided as video_request_mode says,
// so a headless rova keeps the songs and nothing else of the desktop.
//
// Keyboard (pad 1): arrows = directions, Z/X/C = SQUARE/CROSS/CIRCLE, A/S/D = L1/R1/R2,
// Q = L2, Enter = START, Backspace = SELECT, Escape = TRIANGLE.
// Game controllers, by position: the south, east, west and north face buttons are CROSS,
// CIRCLE, SQUARE and TRIANGLE; shoulders L1 and R1; triggers past half way L2 and R2;
// stick clicks L3 and R3; Start START; Back SELECT; the d-pad the directions; the sticks
// the sticks.
#include <cstdint>

union SDL_Event;

// Fills the host's table with the desktop; called once by a program's main before
// start-up.
void desktop_install();

// The window's events: video_pump_events (host/video.h) takes them all; a closed window
// and SDL_QUIT become the power-off, and every event is then handed to the listeners.
using videoEventListener = void (*)(const SDL_Event* event, void* arg);
// At most 8 listeners; 0 on success, negative when the table is full.
int video_add_event_listener(videoEventListener listener, void* arg);
void video_remove_event_listener(videoEventListener listener, void* arg);

// The maps from host devices onto pad buttons (PAD_BUTTON_* bits).
// `keys`: `count` key states indexed by SDL scancode, nonzero = held.
uint16_t pad_keyboard_buttons(const uint8_t* keys, int count);
// `pressed`: `count` button states indexed by SDL game-controller button; triggers are
// SDL trigger axis values (0-32767).
uint16_t pad_controller_buttons(const uint8_t* pressed, int count, int16_t left_trigger,
                                int16_t right_trigger);
// An SDL stick axis value (-32768 left/up to 32767 right/down) as a report byte.
uint8_t pad_stick_byte(int16_t axis);
