/*
 * Serves pads 1-5 from one host sample taken per frame. pad_set_frame pumps window events, samples
 * the keyboard and controllers into pad_host, and sweeps every slot. padRead then builds each
 * report from that sample plus the input script's buttons for pad_frame. pad_present is the one
 * gate for state, mode and reads: it combines the slot's open flag, the host's plugged flag, an
 * active script and, for slots 1-3, the multitap connection. When the pad is absent it clears
 * analog mode.
 */
#include "platform/pad.h"

#include <cstring>

#include "host/backend.h"
#include "platform/mtap.h"
#include "platform/script.h"

namespace {

constexpr int PAD_PORTS = 2;
constexpr int PAD_SLOTS = 4;

struct pad_slot_state {
    int open;
    int analog;  // the pad answers in analog mode
};

// Indexed [port][slot]. Port 1's slots 1-3 can be opened, but pad_index gives them no pad, so they
// never answer.
pad_slot_state pad_slots[PAD_PORTS][PAD_SLOTS];
// Indexed by the pad number minus one, as pad_index returns it.
pad_host_input pad_host[PAD_COUNT];
uint32_t pad_frame;
void (*pad_event_pump)();

struct script_map {
    uint32_t script;
    uint16_t pad;
};

// pad_script_buttons ORs in the pad bit of every script bit that is set.
const script_map SCRIPT_MAP[] = {
    {SCRIPT_BUTTON_UP, PAD_BUTTON_UP},         {SCRIPT_BUTTON_DOWN, PAD_BUTTON_DOWN},
    {SCRIPT_BUTTON_LEFT, PAD_BUTTON_LEFT},     {SCRIPT_BUTTON_RIGHT, PAD_BUTTON_RIGHT},
    {SCRIPT_BUTTON_CROSS, PAD_BUTTON_CROSS},   {SCRIPT_BUTTON_CIRCLE, PAD_BUTTON_CIRCLE},
    {SCRIPT_BUTTON_SQUARE, PAD_BUTTON_SQUARE}, {SCRIPT_BUTTON_TRIANGLE, PAD_BUTTON_TRIANGLE},
    {SCRIPT_BUTTON_L1, PAD_BUTTON_L1},         {SCRIPT_BUTTON_L2, PAD_BUTTON_L2},
    {SCRIPT_BUTTON_R1, PAD_BUTTON_R1},         {SCRIPT_BUTTON_R2, PAD_BUTTON_R2},
    {SCRIPT_BUTTON_L3, PAD_BUTTON_L3},         {SCRIPT_BUTTON_R3, PAD_BUTTON_R3},
    {SCRIPT_BUTTON_START, PAD_BUTTON_START},   {SCRIPT_BUTTON_SELECT, PAD_BUTTON_SELECT},
};

// Pads 1-5 by port and slot; -1 where no pad can be (port 1 never has a multitap).
int pad_index(int port, int slot) {
    if (port < 0 || port >= PAD_PORTS || slot < 0 || slot >= PAD_SLOTS) return -1;
    if (slot == 0) return port;
    // For example, port 0 slot 2 gives index 3 (pad 4), and port 1 slot 1 gives -1.
    return port == 0 ? 1 + slot : -1;
}

// The pad's slot record when the pad is open and plugged in, else null. A pad found
// unplugged loses analog mode, so it comes back digital.
pad_slot_state* pad_present(int port, int slot) {
    int index = pad_index(port, slot);
    if (index < 0) return nullptr;
    pad_slot_state& s = pad_slots[port][slot];
    bool plugged = pad_host[index].plugged || script_active();
    // This goes through mtapGetConnection, so pads 3-5 also need mtapPortOpen(0) and mtap_connect.
    if (slot > 0 && mtapGetConnection(port) != 1) plugged = false;
    if (!s.open || !plugged) {
        s.analog = 0;
        return nullptr;
    }
    return &s;
}

}  // namespace

int padInit(int) {
    for (auto& port : pad_slots)
        for (pad_slot_state& s : port) s = pad_slot_state{};
    // Taking a sample here means reads before the first pad_set_frame see the host state.
    pad_host_sample(pad_host);
    return 1;
}

int padPortOpen(int port, int slot, void* area) {
    // The area is only checked for null; the library keeps no pointer to it.
    if (port < 0 || port >= PAD_PORTS || slot < 0 || slot >= PAD_SLOTS || !area) return 0;
    pad_slots[port][slot].open = 1;
    return 1;
}

int padPortClose(int port, int slot) {
    if (port < 0 || port >= PAD_PORTS || slot < 0 || slot >= PAD_SLOTS) return 0;
    // Closing also clears analog mode.
    pad_slots[port][slot] = pad_slot_state{};
    return 1;
}

int padGetState(int port, int slot) {
    return pad_present(port, slot) ? PAD_STATE_STABLE : PAD_STATE_DISCONNECTED;
}

int padSetMainMode(int port, int slot, int mode, int) {
    pad_slot_state* s = pad_present(port, slot);
    if (!s) return 0;
    // Any mode other than PAD_MODE_ANALOG gives digital; the lock argument is ignored.
    s->analog = mode == PAD_MODE_ANALOG;
    return 1;
}

int padRead(int port, int slot, uint8_t* report) {
    pad_slot_state* s = pad_present(port, slot);
    if (!s || !report) return 0;
    int index = pad_index(port, slot);
    const pad_host_input& h = pad_host[index];
    // Script buttons for this frame and pad are ORed onto the host's, so either source can press a
    // button.
    uint16_t buttons = h.buttons | pad_script_buttons(script_buttons(pad_frame, index));
    // The report is active low: with only CROSS (0x0040) pressed the word is 0xFFBF, so byte 2 is
    // 0xFF and byte 3 is 0xBF.
    uint16_t word = uint16_t(~buttons);
    std::memset(report, 0, PAD_REPORT_BYTES);
    report[1] = s->analog ? PAD_REPORT_ANALOG : PAD_REPORT_DIGITAL;
    report[2] = uint8_t(word >> 8);
    report[3] = uint8_t(word);
    // A digital pad has no sticks: its report carries them centred.
    report[4] = s->analog ? h.right_x : PAD_STICK_CENTRE;
    report[5] = s->analog ? h.right_y : PAD_STICK_CENTRE;
    report[6] = s->analog ? h.left_x : PAD_STICK_CENTRE;
    report[7] = s->analog ? h.left_y : PAD_STICK_CENTRE;
    return 1;
}

void pad_set_frame(uint32_t frame) {
    pad_frame = frame;
    if (pad_event_pump) pad_event_pump();
    pad_host_sample(pad_host);
    // Pads unplugged since the last frame drop back to digital mode now, even when
    // nothing asks for them.
    for (int port = 0; port < PAD_PORTS; port++)
        for (int slot = 0; slot < PAD_SLOTS; slot++) pad_present(port, slot);
}

uint32_t pad_current_frame() {
    return pad_frame;
}

void pad_set_event_pump(void (*pump)()) {
    pad_event_pump = pump;
}

void pad_host_sample(pad_host_input* pads) {
    for (int i = 0; i < PAD_COUNT; i++) {
        pads[i] = pad_host_input{};
        // The sticks are preset centred, so a pad the backend leaves untouched reports them
        // centred.
        pads[i].left_x = pads[i].left_y = PAD_STICK_CENTRE;
        pads[i].right_x = pads[i].right_y = PAD_STICK_CENTRE;
    }
    host_backend.pads_sample(pads, PAD_COUNT);
}

uint16_t pad_script_buttons(uint32_t script_mask) {
    uint16_t buttons = 0;
    for (const script_map& m : SCRIPT_MAP)
        if (script_mask & m.script) buttons |= m.pad;
    return buttons;
}
