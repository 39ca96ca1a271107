#include "stall_recorder.h"

#include "core/event.h"
#include "vdp/vdp.h"

std::vector<stall_record> stalls;
event_state_t event_state;

void event_restart_line() { event_state.clocks_to_next = 0; }

void event_freeze_for_dma(int32_t bytes) {
    stalls.push_back({bytes, vdp_state.dma_busy, vdp_state.address});
}
