/*
 * Owns the emulated pads. input_init checks port 0 for a multitap, records the answer with
 * system_set_multitap, and opens two or five gamePad objects at fixed places. input_update
 * rewrites every open pad's record each frame and runs the in-game menu hook when pad 1 reports
 * SELECT. Pad 1 doubles as the menu pad, and its SELECT query is handed to emu at init.
 */
#include "input/input.h"

#include "base/emu.h"
#include "base/runtime.h"
#include "input/gamePad.h"
#include "machine/machine.h"
#include "platform/mtap.h"
#include "platform/pad.h"

#include <new>

namespace {

struct pad_place {
    int port;
    int slot;
};

// Pads 1-5; pad 1 is also the menu pad.
const pad_place PAD_PLACES[INPUT_PADS] = {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 3}};
// Pads read without a multitap.
constexpr int INPUT_PADS_PLAIN = 2;

gamePad* input_pads[INPUT_PADS];
gamePad* input_menu;
void (*input_ingame_menu)();

// The menu pointer is cleared too, because it points at pads[0].
void input_close_pads() {
    for (gamePad*& p : input_pads) {
        delete p;
        p = nullptr;
    }
    input_menu = nullptr;
}

}  // namespace

void input_init() {
    input_close_pads();
    mtapPortOpen(0);
    // Only a connection result of 1 keeps the multitap port open; otherwise the port is closed
    // again.
    if (mtapGetConnection(0) == 1) {
        system_set_multitap(1);
    } else {
        system_set_multitap(0);
        mtapPortClose(0);
    }
    // Two pads without a multitap, five with one.
    int count = system_config.multitap ? INPUT_PADS : INPUT_PADS_PLAIN;
    for (int i = 0; i < count; i++) {
        gamePad* p = new (std::nothrow) gamePad(PAD_PLACES[i].port, PAD_PLACES[i].slot);
        if (!p) emu_fatal_error("Failed to allocate memory!");
        input_pads[i] = p;
    }
    input_menu = input_pads[0];
    emu_set_menu_select_query(input_menu_select_held);
}

void input_update() {
    // Before input_init no pad is open, so nothing is read.
    if (!input_menu) return;
    int select = input_menu->update();
    if (input_pads[1]) input_pads[1]->update();
    if (system_config.multitap) {
        for (int i = INPUT_PADS_PLAIN; i < INPUT_PADS; i++)
            if (input_pads[i]) input_pads[i]->update();
    }
    // The menu sees this frame's records: every pad is read before it opens.
    if (select && input_ingame_menu) input_ingame_menu();
}

int input_menu_select_held() {
    if (!input_menu) return 0;
    // Asks the pad directly rather than the record written by input_update.
    return (input_menu->readButtons() & PAD_BUTTON_SELECT) != 0;
}

gamePad* input_menu_pad() {
    return input_menu;
}

gamePad* input_pad(int index) {
    if (index < 0 || index >= INPUT_PADS) return nullptr;
    return input_pads[index];
}

void input_set_ingame_menu(void (*run)()) {
    input_ingame_menu = run;
}
