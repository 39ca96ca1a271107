/*
 * Stands in for the console pad and multitap libraries so the input module can be tested. Every
 * pad call checks port 0-1 and slot 0-3, counts itself in fake_pads and answers with what the test
 * stored there. fake_reset must run before each test: it restores the stable, readable, analog
 * defaults and clears the counters, the I/O block and the config. The nothrow new overloads
 * consume fake_allocations_before_failure, so a test can make one chosen allocation return null.
 */
#include "input_fakes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/runtime.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "platform/mtap.h"

fake_pad fake_pads[2][4];
int fake_mtap_connection;
int fake_mtap_opens, fake_mtap_closes;
// N lets N nothrow allocations succeed and fails the next one. The countdown then goes negative,
// so at most one allocation fails per setting.
int fake_allocations_before_failure = -1;

// The neighbours' records the input module writes.
io_block_t io_block;
int io_six_button;
int io_four_way;

namespace {

// Set by mtapPortOpen(0) and cleared by mtapPortClose(0); mtapGetConnection reports
// fake_mtap_connection only while this is set.
int fake_mtap_open;

bool fake_valid(int port, int slot) {
    return port >= 0 && port < 2 && slot >= 0 && slot < 4;
}

bool fake_allocation_fails() {
    if (fake_allocations_before_failure < 0) return false;
    // Starting at 2, the calls see 2, 1 and 0, so the third allocation fails and the counter ends
    // at -1. After that no allocation fails.
    return fake_allocations_before_failure-- == 0;
}

}  // namespace

void fake_reset() {
    for (int port = 0; port < 2; port++) {
        for (int slot = 0; slot < 4; slot++) {
            fake_pads[port][slot] = fake_pad{};
            fake_pads[port][slot].open_result = 1;
            fake_pads[port][slot].state = PAD_STATE_STABLE;
            fake_pads[port][slot].read_result = 1;
            // Mode 0x73 is the analog mode byte the header describes. Nothing held gives 0xFF in
            // both button bytes.
            fake_set_report(port, slot, 0x73, 0, 0x80, 0x80);
        }
    }
    fake_mtap_connection = 0;
    fake_mtap_opens = fake_mtap_closes = 0;
    fake_mtap_open = 0;
    fake_allocations_before_failure = -1;
    io_block = io_block_t{};
    system_set_config(system_config_t{});
}

void fake_set_report(int port, int slot, uint8_t mode, uint16_t held, uint8_t left_x,
                     uint8_t left_y) {
    uint8_t* r = fake_pads[port][slot].report;
    std::memset(r, 0, PAD_REPORT_BYTES);
    // Buttons are active low: held 0x0040 becomes word 0xFFBF, so r[2] is 0xFF and r[3] is 0xBF.
    uint16_t word = uint16_t(~held);
    r[1] = mode;
    r[2] = uint8_t(word >> 8);
    r[3] = uint8_t(word);
    // Bytes 4 and 5 are always the centre value 0x80; only the left stick bytes come from the
    // caller.
    r[4] = r[5] = 0x80;
    r[6] = left_x;
    r[7] = left_y;
}

int padPortOpen(int port, int slot, void* area) {
    if (!fake_valid(port, slot) || !area) return 0;
    fake_pads[port][slot].opens++;
    return fake_pads[port][slot].open_result;
}

int padPortClose(int port, int slot) {
    if (!fake_valid(port, slot)) return 0;
    fake_pads[port][slot].closes++;
    return 1;
}

int padGetState(int port, int slot) {
    return fake_valid(port, slot) ? fake_pads[port][slot].state : PAD_STATE_DISCONNECTED;
}

int padSetMainMode(int port, int slot, int mode, int lock) {
    if (!fake_valid(port, slot)) return 0;
    fake_pad& p = fake_pads[port][slot];
    p.mode_requests++;
    p.last_mode = mode;
    p.last_lock = lock;
    return 1;
}

int padRead(int port, int slot, uint8_t* report) {
    // A zero read_result makes the read fail without touching the caller's buffer.
    if (!fake_valid(port, slot) || !fake_pads[port][slot].read_result) return 0;
    std::memcpy(report, fake_pads[port][slot].report, PAD_REPORT_BYTES);
    return 1;
}

int mtapPortOpen(int port) {
    fake_mtap_opens++;
    // Only port 0 can hold an open multitap, although every call is counted in fake_mtap_opens.
    if (port == 0) fake_mtap_open = 1;
    return 1;
}

int mtapGetConnection(int port) {
    return port == 0 && fake_mtap_open ? fake_mtap_connection : 0;
}

int mtapPortClose(int port) {
    fake_mtap_closes++;
    if (port == 0) fake_mtap_open = 0;
    return 1;
}

// The machine's reset asks the pads about SELECT; nothing resets the machine here.
void emu_set_menu_select_query(int (*)()) {}

// Failure injection for the allocations of the pads and their areas.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (fake_allocation_fails()) return nullptr;
    return ::operator new(n);
}

void* operator new[](std::size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
    if (fake_allocation_fails()) return nullptr;
    return ::operator new[](n, align);
}
