#pragma once
// Stand-ins for what the VDP uses from the rest of the machine: the region, the
// cartridge as a DMA reads it, the 68000's RAM, clock and PC, and the log hooks (recorded).
#include <cstdint>
#include <string>
#include <vector>

#include "vdp/vdp.h"

// Every log line the VDP wrote since the last fake_vdp_reset, formatted.
extern std::vector<std::string> fake_logs;

// Number of recorded log lines that contain `text`.
int fake_log_count(const std::string& text);

// A fresh machine around the VDP: the given region, no cartridge, zeroed work RAM,
// 68000 clock 0, and vdp_reset.
void fake_vdp_reset(int region = 2);

// Installs a cartridge image of `bytes` (kept alive by the fakes).
void fake_set_rom(const std::vector<uint8_t>& bytes);

// Where the VDP's DMA stalls go: each test program names it (the stall recorder, or the
// real frame walk).
extern const vdp_stall_fn fake_stall;
