#pragma once
// A scriptable pad and multitap library for the gamePad and input tests: each port and
// slot answers with the state, read result and report the test gives it, and records
// what the pads asked of it.
#include <cstdint>

#include "platform/pad.h"

struct fake_pad {
    int open_result;        // what padPortOpen answers
    int opens;              // padPortOpen calls
    int closes;             // padPortClose calls
    int state;              // what padGetState answers
    int read_result;        // what padRead answers
    uint8_t report[PAD_REPORT_BYTES];
    int mode_requests;      // padSetMainMode calls
    int last_mode, last_lock;
};

extern fake_pad fake_pads[2][4];
extern int fake_mtap_connection;  // what mtapGetConnection(0) answers while port 0 is open
extern int fake_mtap_opens, fake_mtap_closes;
// Allocations through nothrow new left before one fails; negative: none fails.
extern int fake_allocations_before_failure;

// Every pad opens, is stable, reads, and reports analog mode with nothing pressed and
// both sticks centred; no multitap; no calls recorded.
void fake_reset();
// Sets the report of one pad: mode byte, buttons held (1 = pressed, as the pad's button
// word before it goes active low) and the left stick.
void fake_set_report(int port, int slot, uint8_t mode, uint16_t held, uint8_t left_x,
                     uint8_t left_y);
