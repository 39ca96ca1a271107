// The keyboard and SDL game controllers behind the pads.
#include "desktop/desktop.h"

#include <SDL.h>

#include "desktop/parts.h"
#include "host/backend.h"
#include "platform/pad.h"

namespace {

// Slot i holds pad i's open controller or null; controllers_refresh fills and empties the slots.
SDL_GameController* pad_controllers[PAD_COUNT];
// The instance id of the controller in the same slot, read only while that slot is non-null; it
// keeps a device that is already open from being opened again.
SDL_JoystickID pad_controller_ids[PAD_COUNT];
// The controller subsystem is started once, on the first sample taken in a window.
bool pad_controllers_tried;

struct key_map {
    SDL_Scancode key;
    uint16_t button;
};

const key_map KEY_MAP[] = {
    {SDL_SCANCODE_UP, PAD_BUTTON_UP},         {SDL_SCANCODE_DOWN, PAD_BUTTON_DOWN},
    {SDL_SCANCODE_LEFT, PAD_BUTTON_LEFT},     {SDL_SCANCODE_RIGHT, PAD_BUTTON_RIGHT},
    {SDL_SCANCODE_Z, PAD_BUTTON_SQUARE},      {SDL_SCANCODE_X, PAD_BUTTON_CROSS},
    {SDL_SCANCODE_C, PAD_BUTTON_CIRCLE},      {SDL_SCANCODE_A, PAD_BUTTON_L1},
    {SDL_SCANCODE_S, PAD_BUTTON_R1},          {SDL_SCANCODE_D, PAD_BUTTON_R2},
    {SDL_SCANCODE_Q, PAD_BUTTON_L2},          {SDL_SCANCODE_RETURN, PAD_BUTTON_START},
    {SDL_SCANCODE_BACKSPACE, PAD_BUTTON_SELECT}, {SDL_SCANCODE_ESCAPE, PAD_BUTTON_TRIANGLE},
};

struct controller_map {
    SDL_GameControllerButton button;
    uint16_t pad;
};

// The triggers are axes, not buttons, so pad_controller_buttons handles L2 and R2 separately from
// this table.
const controller_map CONTROLLER_MAP[] = {
    {SDL_CONTROLLER_BUTTON_A, PAD_BUTTON_CROSS},
    {SDL_CONTROLLER_BUTTON_B, PAD_BUTTON_CIRCLE},
    {SDL_CONTROLLER_BUTTON_X, PAD_BUTTON_SQUARE},
    {SDL_CONTROLLER_BUTTON_Y, PAD_BUTTON_TRIANGLE},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_BUTTON_L1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_BUTTON_R1},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_BUTTON_L3},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_BUTTON_R3},
    {SDL_CONTROLLER_BUTTON_START, PAD_BUTTON_START},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BUTTON_SELECT},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_BUTTON_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_BUTTON_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_BUTTON_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_BUTTON_RIGHT},
};

// A trigger counts as pressed past half way.
constexpr int16_t TRIGGER_PRESSED = 16384;

// Pad 1's buttons whose keys went down since the last sample. The sample adds them to
// the keys held then, so a tap that goes down and up between two samples still counts
// for one frame.
uint16_t keys_pressed_since_sample = 0;

// Drops controllers that went away and gives newly found ones the first free pads.
void controllers_refresh() {
    // Detached controllers are closed first, so their slots are free before the device pass below
    // looks for the lowest empty one.
    for (int i = 0; i < PAD_COUNT; i++) {
        if (pad_controllers[i] && !SDL_GameControllerGetAttached(pad_controllers[i])) {
            SDL_GameControllerClose(pad_controllers[i]);
            pad_controllers[i] = nullptr;
        }
    }
    int devices = SDL_NumJoysticks();
    for (int d = 0; d < devices; d++) {
        if (!SDL_IsGameController(d)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(d);
        // free_pad ends as the lowest empty slot, and known is set if any slot already holds this
        // device's instance id.
        int free_pad = -1;
        bool known = false;
        for (int i = 0; i < PAD_COUNT; i++) {
            if (pad_controllers[i] && pad_controller_ids[i] == id) known = true;
            if (!pad_controllers[i] && free_pad < 0) free_pad = i;
        }
        if (known) continue;
        // With every slot taken, no later device could be placed either, so the search stops.
        if (free_pad < 0) break;
        SDL_GameController* c = SDL_GameControllerOpen(d);
        // A device that fails to open is not recorded, so the next sample tries it again.
        if (!c) continue;
        pad_controllers[free_pad] = c;
        pad_controller_ids[free_pad] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    }
}

// Buttons are ORed into what the pad already holds, so pad 1 shows the keyboard and its controller
// together; the stick bytes are simply replaced.
void controller_sample(SDL_GameController* c, pad_host_input& pad) {
    uint8_t pressed[SDL_CONTROLLER_BUTTON_MAX];
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
        pressed[b] = SDL_GameControllerGetButton(c, SDL_GameControllerButton(b));
    pad.plugged = 1;
    pad.buttons |= pad_controller_buttons(pressed, SDL_CONTROLLER_BUTTON_MAX,
                                          SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                                          SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    pad.left_x = pad_stick_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    pad.left_y = pad_stick_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    pad.right_x = pad_stick_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    pad.right_y = pad_stick_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
}

}  // namespace

uint16_t pad_keyboard_buttons(const uint8_t* keys, int count) {
    uint16_t buttons = 0;
    for (const key_map& m : KEY_MAP)
        if (int(m.key) < count && keys[m.key]) buttons |= m.button;
    return buttons;
}

uint16_t pad_controller_buttons(const uint8_t* pressed, int count, int16_t left_trigger,
                                int16_t right_trigger) {
    uint16_t buttons = 0;
    for (const controller_map& m : CONTROLLER_MAP)
        if (int(m.button) < count && pressed[m.button]) buttons |= m.pad;
    // 16384 is just past half of 32767: a trigger at 16383 is not pressed, and one at 16384 is.
    if (left_trigger >= TRIGGER_PRESSED) buttons |= PAD_BUTTON_L2;
    if (right_trigger >= TRIGGER_PRESSED) buttons |= PAD_BUTTON_R2;
    return buttons;
}

uint8_t pad_stick_byte(int16_t axis) {
    // Shifting the axis up by 32768 and dropping 8 bits maps -32768 to 0, 0 to 128 (32768 >> 8)
    // and 32767 to 255 (65535 >> 8).
    return uint8_t((int32_t(axis) + 32768) >> 8);
}

void desktop_pads_event(const SDL_Event* event) {
    // Releases need no handling, because the next sample reads the keys held at that moment.
    if (event->type != SDL_KEYDOWN) return;
    for (const key_map& m : KEY_MAP)
        if (m.key == event->key.keysym.scancode) keys_pressed_since_sample |= m.button;
}

void desktop_pads_sample(pad_host_input* pads, int count) {
    // The clamp keeps the loops over pads in range of pad_controllers.
    if (count > PAD_COUNT) count = PAD_COUNT;
    // Headless there is nothing to read: the pads stand plugged in for the script. A
    // display lost while the window opened leaves SDL's video as it was, never used again.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || desktop_window_gone()) {
        // Only plugged is set here; the buttons stay as the caller left them.
        for (int i = 0; i < count; i++) pads[i].plugged = 1;
        return;
    }
    // The flag makes this one attempt: if it fails, the check below returns on every later sample
    // and no controller is read.
    if (!pad_controllers_tried && !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        pad_controllers_tried = true;
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    int key_count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&key_count);
    if (count > 0) {
        pads[0].plugged = 1;
        if (keys) pads[0].buttons = pad_keyboard_buttons(keys, key_count);
        // Taps are added after the held state is written and cleared at once, so each one counts
        // in a single sample only.
        pads[0].buttons |= keys_pressed_since_sample;
        keys_pressed_since_sample = 0;
    }

    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    controllers_refresh();
    // Pad i takes the controller in slot i, so pad 1 gets both the keyboard and the first
    // controller.
    for (int i = 0; i < count; i++)
        if (pad_controllers[i]) controller_sample(pad_controllers[i], pads[i]);
}
