#include "vdp/vdp.h"

#include "base/emu.h"
#include "cpu68k/cpu68k.h"

namespace {

// A word written at an odd VRAM address lands byte-swapped in its aligned word: the
// high byte goes to the address itself, the low byte to its partner.
void vram_store(uint16_t addr, uint16_t word) {
    vdp_state.vram[addr] = uint8_t(word >> 8);
    vdp_state.vram[addr ^ 1] = uint8_t(word);
}

void cram_store(uint16_t addr, uint16_t word) {
    addr &= 0x7E;
    vdp_state.cram[addr] = uint8_t(word >> 8);
    vdp_state.cram[addr + 1] = uint8_t(word);
}

void vsram_store(uint16_t addr, uint16_t word) {
    addr &= 0x7E;
    if (addr >= VDP_VSRAM_BYTES) return;
    vdp_state.vsram[addr] = uint8_t(word >> 8);
    vdp_state.vsram[addr + 1] = uint8_t(word);
}

void advance_address() {
    vdp_state.address = uint16_t(vdp_state.address + vdp_state.regs[15]);
}

// A data-port access while a command is half written completes it with the second
// word of the previous command.
void complete_pending() {
    if (!vdp_state.pending) return;
    emu_log_vdp("%08X [VDP] Unterminated ctrl setting %04X/%04X", cpu68k_regs.pc,
                vdp_state.first, vdp_state.second);
    vdp_ctrlwrite(vdp_state.second);
}

// The fill armed by a DMA of mode 2 runs at the first data write after it, and only
// then. The data write itself has already stored its word; the fill then repeats the
// data's high byte (the whole word in CRAM and VSRAM) over the length. The length
// counter is decremented before it is tested, so a length of 0 fills 0x10000 bytes:
// that is how a program clears the whole of VRAM with one fill.
void run_fill(uint16_t word) {
    vdp_state.fill_armed = 0;
    uint32_t length = vdp_state.regs[19] | vdp_state.regs[20] << 8;
    if (length == 0) length = 0x10000;
    int inc = vdp_state.regs[15];
    if (inc != 1 && inc != 2 && inc != 4)
        emu_log_vdp("VDP fill used with strange increment %d", inc);
    uint8_t fill = uint8_t(word >> 8);
    for (uint32_t i = 0; i < length; i++) {
        switch (vdp_state.code) {
        case VDP_CODE_VRAM_WRITE: vdp_state.vram[vdp_state.address ^ 1] = fill; break;
        case VDP_CODE_CRAM_WRITE: cram_store(vdp_state.address, word); break;
        default:                  vsram_store(vdp_state.address, word); break;
        }
        advance_address();
    }
    vdp_state.dma_bytes = int32_t(length) + 1;
    vdp_state.regs[19] = 0;
    vdp_state.regs[20] = 0;
}

void start_dma() {
    switch (vdp_state.regs[23] >> 6) {
    case 0:
    case 1: {
        int target;
        switch (vdp_state.code) {
        case VDP_CODE_VRAM_WRITE:  target = VDP_DMA_VRAM; break;
        case VDP_CODE_CRAM_WRITE:  target = VDP_DMA_CRAM; break;
        case VDP_CODE_VSRAM_WRITE: target = VDP_DMA_VSRAM; break;
        default:
            emu_log_vdp("%08X [VDP] start of type %d to address %X", cpu68k_regs.pc,
                        vdp_state.code, unsigned(vdp_state.address));
            return;
        }
        vdp_state.fill_armed = 0;
        vdp_state.dma_busy = 1;
        vdp_dma_m68k(target);
        vdp_state.dma_busy = 0;
        break;
    }
    case 2:
        vdp_state.dma_busy = 1;
        vdp_state.fill_armed = 1;
        break;
    default:
        vdp_state.fill_armed = 0;
        vdp_state.dma_busy = 1;
        vdp_dma_copy();
        break;
    }
}

}  // namespace

void vdp_ctrlwrite(uint16_t word) {
    if (!vdp_state.pending) {
        if ((word & 0xE000) == 0x8000) {
            int reg = (word >> 8) & 0x1F;
            if (reg >= 25) {
                emu_log_vdp("%08X [VDP] Invalid register (%d)", cpu68k_regs.pc, reg);
                return;
            }
            vdp_state.code = 0;
            if ((VDP_LINE_REGS >> reg & 1) && vdp_state.regs[reg] != uint8_t(word)) vdp_before_change();
            vdp_state.regs[reg] = uint8_t(word);
            return;
        }
        vdp_state.first = word;
        vdp_state.pending = 1;
        return;
    }

    vdp_state.address = uint16_t((vdp_state.first & 0x3FFF) | (word & 3) << 14);
    vdp_state.code = (vdp_state.first >> 14) | ((word >> 4) & 3) << 2;
    vdp_state.second = word;
    vdp_state.pending = 0;
    if ((word & 0x80) && (vdp_state.regs[1] & 0x10)) start_dma();
}

void vdp_datawrite(uint16_t word) {
    complete_pending();
    if (vdp_state.code == VDP_CODE_VRAM_WRITE) vdp_before_change();
    uint16_t addr = vdp_state.address;
    switch (vdp_state.code) {
    case VDP_CODE_VRAM_WRITE:  vram_store(addr, word); break;
    case VDP_CODE_CRAM_WRITE:  cram_store(addr, word); break;
    case VDP_CODE_VSRAM_WRITE: vsram_store(addr, word); break;
    default:
        emu_log_vdp("%08X [VDP] Bad word store to %08X of type %d data = %04X",
                    cpu68k_regs.pc, unsigned(addr), vdp_state.code, unsigned(word));
        break;
    }
    advance_address();

    // A fill armed for CRAM or VSRAM fills that memory too, so its busy flag drains
    // like any other fill instead of staying set.
    bool fill_target = vdp_state.code == VDP_CODE_VRAM_WRITE ||
                       vdp_state.code == VDP_CODE_CRAM_WRITE ||
                       vdp_state.code == VDP_CODE_VSRAM_WRITE;
    if (vdp_state.fill_armed && fill_target) run_fill(word);
}

uint16_t vdp_dataread() {
    complete_pending();
    uint16_t addr = vdp_state.address;
    uint16_t word = 0;
    switch (vdp_state.code) {
    case VDP_CODE_VRAM_READ:  word = vdp_vram_word(addr); break;
    case VDP_CODE_VSRAM_READ: word = vdp_vsram_word((addr & 0x7E) >> 1); break;
    case VDP_CODE_CRAM_READ:  word = vdp_cram_word((addr & 0x7E) >> 1); break;
    default:
        emu_log_vdp("%08X [VDP] Bad word fetch of %08X of type %d", cpu68k_regs.pc,
                    unsigned(addr), vdp_state.code);
        break;
    }
    advance_address();
    return word;
}

uint16_t vdp_status() {
    uint16_t word = 0;
    if (emu_region & 1) word |= VDP_STATUS_PAL;
    if (vdp_state.dma_busy) word |= VDP_STATUS_DMA;
    if (vdp_state.hblank) word |= VDP_STATUS_HBLANK;
    if (vdp_state.vblank) word |= VDP_STATUS_VBLANK;
    if (vdp_state.odd_frame) word |= VDP_STATUS_ODD;
    if (vdp_state.collision) word |= VDP_STATUS_COLLISION;
    if (vdp_state.overflow) word |= VDP_STATUS_OVERFLOW;
    if (vdp_state.vint_pending) word |= VDP_STATUS_VINT;
    if (vdp_state.fifo_full) word |= VDP_STATUS_FIFO_FULL;
    if (vdp_state.fifo_empty) word |= VDP_STATUS_FIFO_EMPTY;
    if (emu_log_on) emu_log_info("%08X STATUS READ %02X", cpu68k_regs.pc, unsigned(word));

    vdp_state.collision = 0;
    vdp_state.overflow = 0;
    vdp_state.vint_pending = 0;
    // Dropping a half-written command is how games put the port back in step.
    vdp_state.pending = 0;
    return word;
}

uint8_t vdp_hcounter() {
    bool h40 = vdp_state.regs[12] & 1;
    uint32_t c = uint32_t(cpu68k_clocks);
    uint32_t start = uint32_t(vdp_timing.line_clock);
    uint32_t hint = uint32_t(vdp_timing.line_clock + vdp_hint_clock());
    uint32_t end = uint32_t(vdp_timing.line_clock + vdp_line_end_clock());

    uint32_t count;
    if (!vdp_timing.hint_passed) {
        // The 68000 may have run past the H-interrupt point before the frame walk
        // handled it; the counter then holds where blanking begins.
        if (c > hint) {
            count = h40 ? 228 : 232;
        } else {
            float f = c > start ? float(c - start) / float(hint - start) : 0.0f;
            count = uint32_t(f * (h40 ? 182.0f : 147.0f));
        }
    } else {
        if (c > end) {
            count = 0;
        } else {
            float f = c > hint ? float(c - hint) / float(end - hint) : 0.0f;
            count = h40 ? uint32_t(228.0f + f * 28.0f) : uint32_t(232.0f + f * 24.0f);
        }
    }
    return uint8_t(count);
}
