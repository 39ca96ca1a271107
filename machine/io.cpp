#include "machine/io.h"

#include <cstring>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"

io_block_t io_block;
int io_six_button;
int io_four_way;
io_port_t io_port[3];

namespace {

constexpr uint32_t IO_BASE = 0xA10000;
constexpr uint8_t TH = 0x40;

uint32_t pc() { return cpu68k_regs.pc; }

// Port pins are active low: a released button reads 1.
inline uint8_t up(int pressed, int bit) { return uint8_t(!pressed << bit); }

// The 3-button pad: TH high gives C B RIGHT LEFT DOWN UP, TH low START A 0 0 DOWN UP.
uint8_t three_button(const pad_record& p, bool th) {
    if (th)
        return up(p.up, 0) | up(p.down, 1) | up(p.left, 2) | up(p.right, 3) | up(p.b, 4) | up(p.c, 5);
    return up(p.up, 0) | up(p.down, 1) | up(p.a, 4) | up(p.start, 5);
}

// The 6-button pad follows the 3-button one except right after the second and third
// TH pulses: the second low phase has 0 in the direction bits, which is how a game
// tells the pad apart; the third high phase carries the extra buttons and the third
// low phase 1s.
uint8_t six_button(io_port_t& port, const pad_record& p, bool th) {
    if (port.armed &&
        uint32_t(cpu68k_clocks) + port.timer_base - port.timer_start > IO_SIX_BUTTON_TIMEOUT) {
        port.armed = 0;
        port.edges = 0;
        port.timer_base = 0;
    }
    if (port.edges == 2 && !th) return up(p.a, 4) | up(p.start, 5);
    if (port.edges == 3) {
        if (th)
            return up(p.z, 0) | up(p.y, 1) | up(p.x, 2) | up(p.mode, 3) | up(p.b, 4) | up(p.c, 5);
        return 0x0F | up(p.a, 4) | up(p.start, 5);
    }
    return three_button(p, th);
}

uint8_t read_pad_port(int n) {
    io_port_t& port = io_port[n];
    // The 4-way adapter answers its identification instead of a pad.
    if (n == IO_PORT_A && io_four_way && (io_port[IO_PORT_B].data & 0x4C) == 0x4C) return 0x70;
    const pad_record& pad = n == IO_PORT_A ? io_block.pads[io_block.port_a_select & 3]
                                           : io_block.pads[4 + (io_block.port_b_select & 3)];
    bool th = port.data & TH;
    uint8_t p = io_six_button ? six_button(port, pad, th) : three_button(pad, th);
    return uint8_t((p & ~port.control) | (port.data & port.control));
}

void write_pad_port(int n, uint8_t v) {
    io_port_t& port = io_port[n];
    // Port B's latch tells the 4-way adapter which pad to put on port A.
    if (n == IO_PORT_B && io_four_way && (v & 0xCF) == 0x0C) io_block.port_a_select = (v >> 4) & 3;
    if ((v & TH) && !(port.data & TH)) port.edges++;
    if (port.edges == 3) {
        port.armed = 1;
        port.timer_start = uint32_t(cpu68k_clocks);
    }
    port.data = v;
}

void write_control(int n, uint8_t v) {
    io_port[n].control = v;
    if (n == IO_PORT_A && v != TH)
        emu_log_warn("%08X [IO] Unknown controller 1 setting (0x%X)", pc(), unsigned(v));
    else if (n == IO_PORT_B && v != TH)
        emu_log_warn("%08X [IO] Unknown controller 2 setting (0x%X)", pc(), unsigned(v));
}

}  // namespace

void io_reset() {
    for (io_port_t& port : io_port) {
        port.data = 0;
        port.control = 0;
        port.edges = 0;
        port.armed = 0;
    }
    std::memset(&io_block, 0, sizeof io_block);
}

void io_take_clocks(int32_t frame_clocks) {
    for (int n = IO_PORT_A; n <= IO_PORT_B; n++)
        if (io_port[n].armed) io_port[n].timer_base = uint32_t(frame_clocks);
}

void io_reset_timers() {
    io_port[IO_PORT_A].timer_base = 0;
    io_port[IO_PORT_B].timer_base = 0;
}

uint8_t mem68k_fetch_io_byte(uint32_t a) {
    uint32_t off = a - IO_BASE;
    switch (off) {
    case 0x1: return uint8_t((emu_region & 3) << 6 | 0x20);
    case 0x3: return read_pad_port(IO_PORT_A);
    case 0x5: return read_pad_port(IO_PORT_B);
    // Nothing is attached to port C: its input pins read 0.
    case 0x7: return io_port[IO_PORT_C].control & io_port[IO_PORT_C].data;
    case 0x9: return io_port[IO_PORT_A].control;
    case 0xB: return io_port[IO_PORT_B].control;
    case 0xD: return io_port[IO_PORT_C].control;
    default: emu_log_warn("%08X [IO] Invalid memory fetch (byte) 0x%X", pc(), off); return 0;
    }
}

// The registers sit on the odd bytes; the even ones read 0.
uint16_t mem68k_fetch_io_word(uint32_t a) { return mem68k_fetch_io_byte(a + 1); }

uint32_t mem68k_fetch_io_long(uint32_t a) {
    uint32_t high = mem68k_fetch_io_byte(a + 1);
    return high << 16 | mem68k_fetch_io_byte(a + 3);
}

void mem68k_store_io_byte(uint32_t a, uint8_t v) {
    uint32_t off = a - IO_BASE;
    switch (off) {
    case 0x3: write_pad_port(IO_PORT_A, v); break;
    case 0x5: write_pad_port(IO_PORT_B, v); break;
    case 0x7: io_port[IO_PORT_C].data = v; break;
    case 0x9: write_control(IO_PORT_A, v); break;
    case 0xB: write_control(IO_PORT_B, v); break;
    case 0xD: io_port[IO_PORT_C].control = v; break;
    default: emu_log_warn("%08X [IO] Invalid memory store (byte) 0x%X", pc(), off);
    }
}

void mem68k_store_io_word(uint32_t a, uint16_t v) {
    if (v >> 8) emu_log_warn("%08X [IO] Word store to %X of %X", pc(), a, unsigned(v));
    mem68k_store_io_byte(a + 1, uint8_t(v));
}

void mem68k_store_io_long(uint32_t a, uint32_t v) {
    mem68k_store_io_word(a, uint16_t(v >> 16));
    mem68k_store_io_word(a + 2, uint16_t(v));
}
