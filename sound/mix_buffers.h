#pragma once
// The pair of 32-bit sample arrays that the chips add a frame's (or a line's) sound into.
#include <cstdint>

struct mix_buffers {
    int32_t* left;
    int32_t* right;
};
