#include "vdp/vdp.h"

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/cpu68k.h"

namespace {

uint16_t no_rom(uint32_t) { return 0; }
void no_stall(int32_t) {}

vdp_rom_word_fn rom_word = no_rom;
vdp_stall_fn stall = no_stall;

}  // namespace

void vdp_set_machine(vdp_rom_word_fn rom, vdp_stall_fn stall_for) {
    rom_word = rom ? rom : no_rom;
    stall = stall_for ? stall_for : no_stall;
}

void vdp_dma_m68k(int target) {
    if (target == VDP_DMA_VRAM) vdp_before_change();
    // The length counter is decremented before it is tested, so a length of 0 moves
    // 0x10000 words, as it does for a fill or a copy.
    uint32_t length = vdp_state.regs[19] | vdp_state.regs[20] << 8;
    if (length == 0) length = 0x10000;
    uint32_t source = vdp_state.regs[21] | vdp_state.regs[22] << 8;
    bool from_ram = vdp_state.regs[23] & 0x40;
    // The source counter is 16 bits of word address under a fixed register 23, so a
    // transfer wraps within its 128 KB window (64 KB of work RAM).
    uint32_t window = uint32_t(vdp_state.regs[23]) * 0x20000;

    for (uint32_t i = 0; i < length; i++) {
        uint16_t word;
        if (from_ram) {
            uint32_t offset = 2 * (source & 0x7FFF);
            word = cpu68k_ram ? read_be16(cpu68k_ram + offset) : 0;
        } else {
            word = rom_word(window + 2 * source);
        }
        uint16_t addr = vdp_state.address;
        switch (target) {
        case VDP_DMA_VRAM:
            vdp_state.vram[addr] = uint8_t(word >> 8);
            vdp_state.vram[addr ^ 1] = uint8_t(word);
            break;
        case VDP_DMA_CRAM:
            addr &= 0x7E;
            vdp_state.cram[addr] = uint8_t(word >> 8);
            vdp_state.cram[addr + 1] = uint8_t(word);
            break;
        default:
            addr &= 0x7E;
            if (addr < VDP_VSRAM_BYTES) {
                vdp_state.vsram[addr] = uint8_t(word >> 8);
                vdp_state.vsram[addr + 1] = uint8_t(word);
            }
            break;
        }
        source = (source + 1) & 0xFFFF;
        vdp_state.address = uint16_t(vdp_state.address + vdp_state.regs[15]);
    }

    vdp_state.regs[21] = uint8_t(source);
    vdp_state.regs[22] = uint8_t(source >> 8);
    vdp_state.regs[19] = 0;
    vdp_state.regs[20] = 0;
    // The 68000 stays off the bus while the words go through the VDP's slots.
    stall(int32_t(target == VDP_DMA_VRAM ? 2 * length : length));
}

void vdp_dma_copy() {
    vdp_before_change();
    uint32_t length = vdp_state.regs[19] | vdp_state.regs[20] << 8;
    if (length == 0) {
        emu_log_vdp("%08X [VDP] Warning - length of 0 used in vram copy", cpu68k_regs.pc);
        length = 0x10000;
    }
    uint32_t source = vdp_state.regs[21] | vdp_state.regs[22] << 8;
    for (uint32_t i = 0; i < length; i++) {
        vdp_state.vram[vdp_state.address] = vdp_state.vram[source];
        source = (source + 1) & 0xFFFF;
        vdp_state.address = uint16_t(vdp_state.address + vdp_state.regs[15]);
    }
    vdp_state.regs[21] = uint8_t(source);
    vdp_state.regs[22] = uint8_t(source >> 8);
    vdp_state.dma_bytes = int32_t(2 * length);
    vdp_state.regs[19] = 0;
    vdp_state.regs[20] = 0;
}
