#include "stall_recorder.h"

#include "cpu68k/cpu68k.h"
#include "vdp/vdp.h"
#include "vdp_fakes.h"

std::vector<stall_record> stalls;

namespace {

void record_stall(int32_t bytes) {
    stalls.push_back({bytes, vdp_state.dma_busy, vdp_state.address});
}

}  // namespace

const vdp_stall_fn fake_stall = record_stall;

// The VDP's interrupt lines lead nowhere in these tests: the frame walk never runs.
void cpu68k_interrupt(int) {}
