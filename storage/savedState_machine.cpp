// The machine snapshot: each chip writes its own block into the body and takes it back;
// the file's offsets place the blocks.
#include "storage/savedState.h"

#include <cstring>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "sound/psg.h"
#include "sound/ym2612.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

// These checks lay the chips' blocks end to end (VDP, 68000, Z80, YM2612, PSG) so that the last
// one ends exactly at STATE_BODY_BYTES. They also place the region, the VDP latch, the 68000
// registers and the Z80 record and bank inside those blocks. A change in any block's size stops
// the build instead of shifting data.
static_assert(STATE_AT_VRAM + VDP_STATE_BYTES == STATE_AT_RAM, "the VDP's block");
static_assert(STATE_AT_REGION == STATE_AT_VRAM + VDP_STATE_SPARE, "the region in the VDP's spare byte");
static_assert(STATE_AT_VDP_PENDING == STATE_AT_VRAM + VDP_STATE_AT_PENDING &&
                  STATE_AT_VDP_ADDRESS == STATE_AT_VRAM + VDP_STATE_AT_ADDRESS,
              "the VDP's latch");
static_assert(STATE_AT_CPU == STATE_AT_RAM + CPU68K_STATE_AT_REGS && STATE_CPU_BYTES == CPU68K_REGS_BYTES,
              "the 68000's registers");
static_assert(STATE_AT_RAM + CPU68K_STATE_BYTES == STATE_AT_Z80_RAM, "the 68000's block");
static_assert(STATE_AT_Z80 == STATE_AT_Z80_RAM + CPUZ80_STATE_AT_CONTEXT &&
                  STATE_AT_Z80_BANK == STATE_AT_Z80_RAM + CPUZ80_STATE_AT_BANK,
              "the Z80's record and bank");
static_assert(STATE_AT_Z80_RAM + CPUZ80_STATE_BYTES == STATE_AT_YM2612, "the Z80's block");
static_assert(STATE_AT_PSG == STATE_AT_YM2612 + YM2612_STATE_BYTES, "the YM2612's block");
static_assert(STATE_AT_PSG + PSG_STATE_BYTES == STATE_BODY_BYTES, "the PSG's block ends the body");

// Clears empty so that a later restore accepts the body.
void savedState::capture() {
    empty = 0;
    uint8_t* b = body;
    vdp_save_state(b + STATE_AT_VRAM);
    // Written after vdp_save_state, because the region shares the VDP block's spare byte.
    b[STATE_AT_REGION] = uint8_t(emu_region);
    cpu68k_save_state(b + STATE_AT_RAM);
    cpuz80_save_state(b + STATE_AT_Z80_RAM);
    ym2612_save_regs(b + STATE_AT_YM2612);
    psg_save_regs(b + STATE_AT_PSG);
}

// An empty body returns STATE_ERR_EMPTY and leaves the machine untouched.
int savedState::restore() {
    if (empty) return STATE_ERR_EMPTY;
    const uint8_t* b = body;
    vdp_restore_state(b + STATE_AT_VRAM);
    // The region has two bits.
    emu_region = b[STATE_AT_REGION] & 3;
    cpu68k_restore_state(b + STATE_AT_RAM);
    cpuz80_restore_state(b + STATE_AT_Z80_RAM);
    ym2612_restore_regs(b + STATE_AT_YM2612);
    psg_restore_regs(b + STATE_AT_PSG);
    return STATE_OK;
}
