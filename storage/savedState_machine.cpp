// The machine snapshot: every module's state copied into the body and back.
#include "storage/savedState.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/emu.h"
#include "cpu68k/cpu68k.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"
#include "z80/z80.h"

// The sound chips write and read their own blocks.
#include "sound/psg.h"
#include "sound/ym2612.h"

namespace {

// The YM2612's block and then the PSG's end the body.
static_assert(STATE_AT_PSG == STATE_AT_YM2612 + YM2612_STATE_BYTES, "the PSG block follows the YM2612's");
static_assert(STATE_AT_PSG + PSG_STATE_BYTES == STATE_BODY_BYTES, "the PSG block ends the body");

// The 68000's register file in its 84-byte stored order.
void store_cpu(uint8_t* p) {
    const cpu68k_state& r = cpu68k_regs;
    write_le32(p + 0, r.pc);
    write_le32(p + 4, r.sp);
    write_le32(p + 8, r.sr);
    write_le16(p + 12, r.stopped);
    write_le16(p + 14, r.spare1);
    for (int i = 0; i < 8; i++) write_le32(p + 16 + 4 * i, r.d[i]);
    for (int i = 0; i < 8; i++) write_le32(p + 48 + 4 * i, r.a[i]);
    write_le16(p + 80, r.pending);
    write_le16(p + 82, r.spare2);
}

void restore_cpu(const uint8_t* p) {
    cpu68k_state& r = cpu68k_regs;
    r.pc = read_le32(p + 0);
    r.sp = read_le32(p + 4);
    r.sr = read_le32(p + 8);
    r.stopped = read_le16(p + 12);
    r.spare1 = read_le16(p + 14);
    for (int i = 0; i < 8; i++) r.d[i] = read_le32(p + 16 + 4 * i);
    for (int i = 0; i < 8; i++) r.a[i] = read_le32(p + 48 + 4 * i);
    // Interrupt levels run from 1 to 7.
    uint16_t pending = read_le16(p + 80);
    r.pending = pending > 7 ? 7 : pending;
    r.spare2 = read_le16(p + 82);
}

void capture_sound(uint8_t* body) {
    ym2612_save_regs(body + STATE_AT_YM2612);
    psg_save_regs(body + STATE_AT_PSG);
}

void restore_sound(const uint8_t* body) {
    ym2612_restore_regs(body + STATE_AT_YM2612);
    psg_restore_regs(body + STATE_AT_PSG);
}

}  // namespace

void savedState::capture() {
    empty = 0;
    uint8_t* b = body;
    std::memcpy(b + STATE_AT_VRAM, vdp_state.vram, sizeof vdp_state.vram);
    std::memcpy(b + STATE_AT_CRAM, vdp_state.cram, sizeof vdp_state.cram);
    std::memcpy(b + STATE_AT_VSRAM, vdp_state.vsram, sizeof vdp_state.vsram);
    std::memcpy(b + STATE_AT_VDP_REGS, vdp_state.regs, sizeof vdp_state.regs);
    b[STATE_AT_REGION] = uint8_t(emu_region);
    b[STATE_AT_VDP_PENDING] = vdp_state.pending;
    b[STATE_AT_VDP_CODE] = uint8_t(vdp_state.code);
    write_le16(b + STATE_AT_VDP_FIRST, vdp_state.first);
    write_le16(b + STATE_AT_VDP_SECOND, vdp_state.second);
    write_le32(b + STATE_AT_VDP_DMA, uint32_t(vdp_state.dma_bytes));
    write_le16(b + STATE_AT_VDP_ADDRESS, vdp_state.address);
    if (cpu68k_ram) std::memcpy(b + STATE_AT_RAM, cpu68k_ram, 0x10000);
    else std::memset(b + STATE_AT_RAM, 0, 0x10000);
    write_le16(b + STATE_AT_RAM + 0x10000, 0);
    store_cpu(b + STATE_AT_CPU);
    std::memcpy(b + STATE_AT_Z80_RAM, cpuz80_ram, CPUZ80_RAM_BYTES);
    b[STATE_AT_Z80_RUNNING] = cpuz80_running;
    b[STATE_AT_Z80_RESET] = cpuz80_reset_held;
    write_le16(b + STATE_AT_Z80_RESET + 1, 0);
    write_le32(b + STATE_AT_Z80_BANK, cpuz80_bank);
    z80_store_context(b + STATE_AT_Z80);
    write_le32(b + STATE_AT_Z80_AFTER_EI, z80_after_ei);
    capture_sound(b);
}

int savedState::restore() {
    if (empty) return STATE_ERR_EMPTY;
    const uint8_t* b = body;
    std::memcpy(vdp_state.vram, b + STATE_AT_VRAM, sizeof vdp_state.vram);
    std::memcpy(vdp_state.cram, b + STATE_AT_CRAM, sizeof vdp_state.cram);
    std::memcpy(vdp_state.vsram, b + STATE_AT_VSRAM, sizeof vdp_state.vsram);
    std::memcpy(vdp_state.regs, b + STATE_AT_VDP_REGS, sizeof vdp_state.regs);
    // Every value is brought into the range the running machine can hold: the region
    // has two bits, the access code four, a flag is 0 or 1, and a DMA never owes a
    // negative count.
    emu_region = b[STATE_AT_REGION] & 3;
    vdp_state.pending = b[STATE_AT_VDP_PENDING] ? 1 : 0;
    vdp_state.code = b[STATE_AT_VDP_CODE] & 0x0F;
    vdp_state.first = read_le16(b + STATE_AT_VDP_FIRST);
    vdp_state.second = read_le16(b + STATE_AT_VDP_SECOND);
    int32_t dma = int32_t(read_le32(b + STATE_AT_VDP_DMA));
    vdp_state.dma_bytes = dma < 0 ? 0 : dma;
    vdp_state.address = read_le16(b + STATE_AT_VDP_ADDRESS);
    if (cpu68k_ram) std::memcpy(cpu68k_ram, b + STATE_AT_RAM, 0x10000);
    restore_cpu(b + STATE_AT_CPU);
    std::memcpy(cpuz80_ram, b + STATE_AT_Z80_RAM, CPUZ80_RAM_BYTES);
    cpuz80_running = b[STATE_AT_Z80_RUNNING] ? 1 : 0;
    cpuz80_reset_held = b[STATE_AT_Z80_RESET] ? 1 : 0;
    // The bank register holds address bits 15-23.
    cpuz80_bank = read_le32(b + STATE_AT_Z80_BANK) & 0xFF8000;
    z80_restore_context(b + STATE_AT_Z80, Z80_CONTEXT_BYTES);
    z80_after_ei = read_le32(b + STATE_AT_Z80_AFTER_EI) ? 1 : 0;
    restore_sound(b);
    return STATE_OK;
}

