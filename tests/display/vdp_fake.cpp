#include "vdp_fake.h"

#include "machine/event.h"
#include "vdp/vdp.h"

vdp_state_t vdp_state;
vdp_timing_t vdp_timing;
vdp_fake_record vdp_fake;

void vdp_defer_line(uint8_t*, int stride, int line) {
    vdp_fake.lines.push_back(line);
    vdp_fake.line_strides.push_back(stride);
    vdp_fake.waiting++;
}

void vdp_flush_lines() {
    vdp_fake.flushed += vdp_fake.waiting;
    vdp_fake.waiting = 0;
}

void vdp_renderframe(uint8_t* buf, int stride) {
    vdp_fake.frames++;
    vdp_fake.frame_buf = buf;
    vdp_fake.frame_stride = stride;
}

// The frame walk is not part of these tests: the display only installs its hooks.
void event_set_display(const event_display_hooks&) {}
