#pragma once
// What the zip reader's fuzz entry reached, so that a replay can tell that its inputs
// go past the first checks.
#include <cstddef>
#include <cstdint>

struct zip_fuzz_counts {
    int64_t inputs;
    int64_t archives;      // unzOpen accepted the input
    int64_t members;       // unzOpenCurrentFile accepted a member
    int64_t members_read;  // a member was read to its end and closed with 0
    int64_t legacy_members;  // members of the older methods (shrunk, reduced, imploded) opened
};

extern zip_fuzz_counts zip_fuzz_count;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
