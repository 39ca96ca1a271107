#pragma once
// A stand-in scheduler for port tests: it records each DMA stall instead of running
// the frame walk.
#include <cstdint>
#include <vector>

struct stall_record {
    int32_t bytes;      // the bytes the stall was asked to cover
    int     dma_busy;   // the VDP's busy flag while the 68000 was held
    uint16_t address;   // the VDP address when the stall began (after the transfer)
};

extern std::vector<stall_record> stalls;
