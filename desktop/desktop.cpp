#include "desktop/desktop.h"

#include <SDL.h>

#include "desktop/parts.h"
#include "host/backend.h"

namespace {

void desktop_shutdown() {
    // SDL's clean-up would talk to a window system that is gone.
    if (!desktop_window_gone()) SDL_Quit();
}

}  // namespace

void desktop_install() {
    // The stop signals are the host's (host_on_stop_signals), which leaves alone one that
    // the program was started with ignored; SDL's own handlers would make them a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    host_backend = host_backend_t{
        desktop_display_present, desktop_window_open, desktop_window_close, desktop_window_present,
        desktop_window_error, desktop_pump_events,
        desktop_audio_open, desktop_audio_close,
        desktop_pads_sample,
        desktop_song_load, desktop_song_unload, desktop_song_interpolate, desktop_song_render,
        desktop_shutdown,
    };
}
