#pragma once
// One cartridge's saved-state slot and the names of its files in the save folder.
#include <cstdint>

class savedState {
public:
    // `name` is the game's name (at most 63 characters are kept); the files are named
    // from a 16-bit sum over it and the ROM's computed checksum.
    savedState(const char* name, uint16_t romChecksum);

    int  empty;           // 1 until a capture or a successful load
    char name[64];
    char stateFile[32];   // "%04X-%04X.rvs"
    char batteryFile[32]; // "%04X-%04X.rvb"

    // The sum of every name byte inverted, wrapping at 16 bits.
    static uint16_t nameSum(const char* name);
};
