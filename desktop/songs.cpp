// The menu songs through libxmp: Amiga MOD songs at 48000 Hz, 16-bit stereo.
#include "desktop/parts.h"

#include <xmp.h>

#include <cstdio>

namespace {

constexpr int SONG_RATE = 48000;

xmp_context context = nullptr;  // made at the first load, kept for the whole run
bool loaded = false;

}  // namespace

int desktop_song_load(const void* data, int size, char* title, int title_size) {
    desktop_song_unload();
    if (!context) context = xmp_create_context();
    if (!context || !data || size <= 0) return -1;
    // libxmp copies the song, so the caller may free its bytes.
    if (xmp_load_module_from_memory(context, data, size) != 0) return -1;
    if (xmp_start_player(context, SONG_RATE, 0) != 0) {
        xmp_release_module(context);
        return -1;
    }
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    if (info.mod && title && title_size > 0) std::snprintf(title, size_t(title_size), "%s", info.mod->name);
    loaded = true;
    return 0;
}

void desktop_song_unload() {
    if (!loaded) return;
    xmp_end_player(context);
    xmp_release_module(context);
    loaded = false;
}

void desktop_song_interpolate(int linear) {
    if (loaded) xmp_set_player(context, XMP_PLAYER_INTERP, linear ? XMP_INTERP_LINEAR : XMP_INTERP_NEAREST);
}

int desktop_song_render(int16_t* out, int frames) {
    if (!loaded) return -1;
    return xmp_play_buffer(context, out, frames * 4, 0) == 0 ? 0 : -1;
}
