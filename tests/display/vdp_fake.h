#pragma once
// A recording stand-in for the VDP's two renderers, so the display is tested on pictures
// the test writes into display_frame itself.
#include <cstdint>
#include <vector>

struct vdp_fake_record {
    std::vector<int> lines;         // vdp_defer_line calls, in order
    std::vector<int> line_strides;
    int waiting = 0;                // lines handed over since the last vdp_flush_lines
    int flushed = 0;                // lines drawn by vdp_flush_lines calls
    int frames = 0;                 // vdp_renderframe calls
    const uint8_t* frame_buf = nullptr;
    int frame_stride = 0;
};

extern vdp_fake_record vdp_fake;
