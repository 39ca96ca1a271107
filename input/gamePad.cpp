#include "input/gamePad.h"

#include "base/emu.h"
#include "machine/io.h"
#include "platform/pad.h"

#include <cstring>
#include <new>

namespace {

struct button_map {
    uint16_t button;
    int pad_record::*field;
};

// TRIANGLE, L3 and R3 have no Mega Drive button; SELECT belongs to the in-game menu.
const button_map BUTTON_MAP[] = {
    {PAD_BUTTON_SQUARE, &pad_record::a},   {PAD_BUTTON_CROSS, &pad_record::b},
    {PAD_BUTTON_CIRCLE, &pad_record::c},   {PAD_BUTTON_L1, &pad_record::x},
    {PAD_BUTTON_R1, &pad_record::y},       {PAD_BUTTON_R2, &pad_record::z},
    {PAD_BUTTON_UP, &pad_record::up},      {PAD_BUTTON_DOWN, &pad_record::down},
    {PAD_BUTTON_LEFT, &pad_record::left},  {PAD_BUTTON_RIGHT, &pad_record::right},
    {PAD_BUTTON_START, &pad_record::start}, {PAD_BUTTON_L2, &pad_record::mode},
};

// The left stick counts as a direction beyond a quarter of its travel; 64 and 192
// themselves are still centred.
constexpr uint8_t STICK_LOW = 64;
constexpr uint8_t STICK_HIGH = 192;

constexpr int REPORT_MODE = 1;
constexpr int REPORT_BUTTONS_HIGH = 2;
constexpr int REPORT_BUTTONS_LOW = 3;
constexpr int REPORT_LEFT_X = 6;
constexpr int REPORT_LEFT_Y = 7;

// Port A records 0-3 sit first in the I/O block, port B records 0-3 after them.
pad_record* record_for(int port, int slot) {
    if (port < 0 || port > 1 || slot < 0 || slot > 3) return nullptr;
    return &io_block.pads[port * 4 + slot];
}

}  // namespace

gamePad::gamePad(int port, int slot)
    : area(nullptr), padPort(port), padSlot(slot), analogMode(0), record(record_for(port, slot)) {
    area = new (std::align_val_t(PAD_AREA_ALIGN), std::nothrow) uint8_t[PAD_AREA_BYTES];
    if (!area) emu_fatal_error("Failed to allocate memory!");
    std::memset(area, 0, PAD_AREA_BYTES);
    if (padPortOpen(port, slot, area) == 0 || !record) emu_fatal_error("Failed to open pad port!");
    // A pad found ready is asked for analog mode at once. The host pad library has a pad
    // ready as soon as its port opens, so there is no vertical blank to wait for first.
    // The flag stays clear, so the first read asks again: a pad may not have taken it.
    if (padGetState(port, slot) == PAD_STATE_STABLE)
        padSetMainMode(port, slot, PAD_MODE_ANALOG, PAD_MODE_UNLOCKED);
}

gamePad::~gamePad() {
    padPortClose(padPort, padSlot);
    ::operator delete[](area, std::align_val_t(PAD_AREA_ALIGN));
}

uint16_t gamePad::readButtons() {
    int state = padGetState(padPort, padSlot);
    if (state == PAD_STATE_STABLE || state == PAD_STATE_FINDING) {
        if (!analogMode) {
            padSetMainMode(padPort, padSlot, PAD_MODE_ANALOG, PAD_MODE_UNLOCKED);
            analogMode = 1;
        }
    } else if (state == PAD_STATE_DISCONNECTED) {
        // A pad plugged back in comes up digital: ask again when it returns.
        analogMode = 0;
    }
    if (!analogMode) return 0;

    uint8_t report[PAD_REPORT_BYTES] = {};
    if (padRead(padPort, padSlot, report) == 0) return 0;
    uint16_t mask = uint16_t(((report[REPORT_BUTTONS_HIGH] << 8) | report[REPORT_BUTTONS_LOW]) ^ 0xFFFF);
    if ((report[REPORT_MODE] >> 4) == 7) {
        if (report[REPORT_LEFT_X] < STICK_LOW) mask |= PAD_BUTTON_LEFT;
        if (report[REPORT_LEFT_X] > STICK_HIGH) mask |= PAD_BUTTON_RIGHT;
        if (report[REPORT_LEFT_Y] < STICK_LOW) mask |= PAD_BUTTON_UP;
        if (report[REPORT_LEFT_Y] > STICK_HIGH) mask |= PAD_BUTTON_DOWN;
    }
    return mask;
}

int gamePad::update() {
    uint16_t mask = readButtons();
    *record = pad_record{};
    for (const button_map& m : BUTTON_MAP)
        if (mask & m.button) record->*m.field = 1;
    return (mask & PAD_BUTTON_SELECT) != 0;
}
