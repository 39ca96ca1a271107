#include "z80/cpuz80.h"

#include <cstring>

#include "base/byteorder.h"
#include "cpu68k/cpu68k.h"
#include "z80/z80.h"

static_assert(CPUZ80_STATE_AT_RUNNING == CPUZ80_RAM_BYTES, "the flags follow the RAM");
static_assert(CPUZ80_STATE_AT_AFTER_EI == CPUZ80_STATE_AT_CONTEXT + Z80_CONTEXT_BYTES,
              "the after-EI flag follows the interpreter's record");

// The RAM is static: there is no allocation that could fail.
uint8_t cpuz80_ram[CPUZ80_RAM_BYTES];
uint32_t cpuz80_bank;
uint8_t cpuz80_running;
uint8_t cpuz80_reset_held;
uint32_t cpuz80_irq_pending;
int32_t cpuz80_clocks_done;
uint8_t cpuz80_in_run;

namespace {

// A reset hold that the Z80 wrote itself, through the bank window, while it ran.
uint8_t reset_deferred;

void reset_interpreter() {
    z80_reset();
    z80_set_irq_callback(cpuz80_irq_vector);
}

bool z80_live() {
    return cpuz80_running && !cpuz80_reset_held;
}

}  // namespace

void cpuz80_save_state(uint8_t* out) {
    std::memcpy(out, cpuz80_ram, CPUZ80_RAM_BYTES);
    out[CPUZ80_STATE_AT_RUNNING] = cpuz80_running;
    out[CPUZ80_STATE_AT_RESET] = cpuz80_reset_held;
    write_le16(out + CPUZ80_STATE_AT_RESET + 1, 0);
    write_le32(out + CPUZ80_STATE_AT_BANK, cpuz80_bank);
    z80_store_context(out + CPUZ80_STATE_AT_CONTEXT);
    write_le32(out + CPUZ80_STATE_AT_AFTER_EI, z80_after_ei);
}

void cpuz80_restore_state(const uint8_t* in) {
    std::memcpy(cpuz80_ram, in, CPUZ80_RAM_BYTES);
    cpuz80_running = in[CPUZ80_STATE_AT_RUNNING] ? 1 : 0;
    cpuz80_reset_held = in[CPUZ80_STATE_AT_RESET] ? 1 : 0;
    // The bank register holds address bits 15-23.
    cpuz80_bank = read_le32(in + CPUZ80_STATE_AT_BANK) & 0xFF8000;
    z80_restore_context(in + CPUZ80_STATE_AT_CONTEXT, Z80_CONTEXT_BYTES);
    z80_after_ei = read_le32(in + CPUZ80_STATE_AT_AFTER_EI) ? 1 : 0;
}

int cpuz80_init() {
    cpuz80_reset();
    return 0;
}

// After every machine reset the Z80 is stopped twice over, held in reset and with its
// bus requested; the 68000 starts it by releasing both.
void cpuz80_reset() {
    std::memset(cpuz80_ram, 0, sizeof cpuz80_ram);
    cpuz80_bank = 0;
    cpuz80_reset_held = 1;
    cpuz80_running = 0;
    cpuz80_clocks_done = 0;
    cpuz80_irq_pending = 0;
    cpuz80_in_run = 0;
    reset_deferred = 0;
    reset_interpreter();
}

// The sync before a request or a hold runs the Z80 up to the moment of the change; the
// sync before a release finds it stopped and only moves the credit to the present, so
// stopped time is never made up.
void cpuz80_bus_request() {
    cpuz80_sync();
    cpuz80_running = 0;
}

int cpuz80_bus_release() {
    if (!cpuz80_running) cpuz80_sync();
    cpuz80_running = 1;
    return 1;
}

void cpuz80_hold_reset() {
    cpuz80_sync();
    // The interpreter has one context, busy while it runs: a hold that the Z80 itself
    // wrote takes effect when its run returns.
    if (cpuz80_in_run) reset_deferred = 1;
    else reset_interpreter();
    cpuz80_reset_held = 1;
    cpuz80_irq_pending = 0;
}

void cpuz80_release_reset() {
    if (cpuz80_reset_held) cpuz80_sync();
    cpuz80_reset_held = 0;
}

// Nine writes load 68000 address bits 15-23, the first write supplying bit 15.
void cpuz80_bank_write(uint8_t value) {
    cpuz80_bank = ((cpuz80_bank >> 1) | (uint32_t(value & 1) << 23)) & 0xFF8000;
}

void cpuz80_sync() {
    if (cpuz80_in_run) return;
    int64_t owed = int64_t(cpu68k_clocks) - cpuz80_clocks_done;
    if (owed < 0) owed = 0;
    int32_t cycles = int32_t(owed * 7 / 15);

    if (!z80_live()) {
        cpuz80_clocks_done = cpu68k_clocks;
        return;
    }
    // A waiting interrupt is taken before the Z80 runs on.
    if (cpuz80_irq_pending && z80_context.iff1) {
        z80_set_irq_line(0, 1);
        z80_set_irq_line(0, 0);
        cpuz80_irq_pending = 0;
    }
    cpuz80_in_run = 1;
    int32_t used = z80_execute(cycles);
    cpuz80_in_run = 0;
    // An overshoot carries over: the credit moves past the 68000's clock.
    cpuz80_clocks_done = int32_t(cpuz80_clocks_done + int64_t(used) * 15 / 7);
    if (reset_deferred) {
        reset_deferred = 0;
        reset_interpreter();
    }
}

void cpuz80_pulse_irq() {
    if (cpuz80_reset_held) return;
    // Without its bus the Z80 cannot push a return address; the interrupt waits, as it
    // does while interrupts are disabled or while the interpreter is busy.
    if (!cpuz80_running || cpuz80_in_run || !z80_context.iff1) {
        cpuz80_irq_pending = 1;
        return;
    }
    // The line is never left asserted.
    z80_set_irq_line(0, 1);
    z80_set_irq_line(0, 0);
}

// Credit beyond the frame's end is dropped, as the 68000's clock restarts at 0.
void cpuz80_end_frame() {
    cpuz80_clocks_done = 0;
}

uint8_t cpuz80_port_read(uint8_t) {
    return 0;
}

void cpuz80_port_write(uint8_t, uint8_t) {}

int cpuz80_irq_vector(int) {
    return 0xFF;
}
