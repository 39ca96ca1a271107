#include "storage/savedState.h"

#include <cstdio>
#include <cstring>

savedState::savedState(const char* gameName, uint16_t romChecksum) : empty(1) {
    size_t n = strnlen(gameName, sizeof name - 1);
    std::memcpy(name, gameName, n);
    name[n] = 0;
    uint16_t sum = nameSum(name);
    std::snprintf(stateFile, sizeof stateFile, "%04X-%04X.rvs", unsigned(sum), unsigned(romChecksum));
    std::snprintf(batteryFile, sizeof batteryFile, "%04X-%04X.rvb", unsigned(sum), unsigned(romChecksum));
}

uint16_t savedState::nameSum(const char* name) {
    uint16_t sum = 0;
    for (const char* p = name; *p; p++) sum = uint16_t(sum + (~uint8_t(*p) & 0xFF));
    return sum;
}
