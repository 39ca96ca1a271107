#pragma once
// What the saved-state fuzz entry reached, so that a replay can tell that its inputs go
// past the first checks.
#include <cstddef>
#include <cstdint>

struct state_fuzz_counts {
    int64_t inputs;
    int64_t states_loaded;     // load() took the input as a saved state
    int64_t batteries_loaded;  // loadBattery() took it as a battery file
    int64_t refused_read;      // -3 from load()
    int64_t refused_format;    // -7 from load()
};

extern state_fuzz_counts state_fuzz_count;

// Battery RAM size the entry gives the machine.
constexpr uint32_t STATE_FUZZ_BATTERY_BYTES = 0x2000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
