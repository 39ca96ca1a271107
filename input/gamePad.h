#pragma once
// One console pad feeding one emulated pad.
#include <cstdint>

struct pad_record;

class gamePad {
public:
    // Opens the pad on `port` and `slot`; it writes the I/O block's record for that pad:
    // port 0 slots 0-3 feed port A records 0-3, port 1 slot 0 feeds port B record 0.
    // A pad area that cannot be had or a port that does not open stops the system with
    // the fatal box.
    gamePad(int port, int slot);
    ~gamePad();
    gamePad(const gamePad&) = delete;
    gamePad& operator=(const gamePad&) = delete;

    // The buttons held now, as PAD_BUTTON_* bits; 0 while the pad is away or not yet in
    // analog mode.
    uint16_t readButtons();
    // Reads the pad into its record; nonzero when SELECT is held.
    int update();

    int port() const { return padPort; }
    int slot() const { return padSlot; }

private:
    uint8_t* area;        // PAD_AREA_BYTES, aligned to PAD_AREA_ALIGN, for the pad library
    int padPort;
    int padSlot;
    int analogMode;       // analog mode asked for since the pad was last seen
    pad_record* record;
};
