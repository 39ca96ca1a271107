/*
 * Supplies the headless backend: every query answers that there is no display, window, sound
 * device or song, every action does nothing, and the live table starts as a copy of these
 * defaults.
 */
#include "host/backend.h"

namespace {

bool no_display() {
    return false;
}

bool no_window(int, int, int) {
    return false;
}

void nothing() {
}

void no_picture(const uint16_t*, bool) {
}

const char* why_no_window() {
    return "this program has no window";
}

bool no_audio_device(int, int, void (*)(int16_t*, int)) {
    return false;
}

// Headless, the pads stand plugged in for the input script.
void pads_plugged(pad_host_input* pads, int count) {
    for (int i = 0; i < count; i++) pads[i].plugged = 1;
}

int no_song(const void*, int, char*, int) {
    return -1;
}

void no_interpolation(int) {
}

int no_song_sound(int16_t*, int) {
    return -1;
}

}  // namespace

// Entries follow the member order of host_backend_t; the `nothing` slots are window_close,
// pump_events, audio_close, song_unload and shutdown.
constexpr host_backend_t host_backend_headless = {
    no_display, no_window, nothing, no_picture, why_no_window, nothing,
    no_audio_device, nothing,
    pads_plugged,
    no_song, nothing, no_interpolation, no_song_sound,
    nothing,
};

host_backend_t host_backend = host_backend_headless;
