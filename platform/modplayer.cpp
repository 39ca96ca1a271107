#include "platform/modplayer.h"

#include "base/console.h"

#include <xmp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex lock;
xmp_context context = nullptr;  // made at the first bind, kept for the whole run
bool bound = false;
bool loaded = false;
bool playing = false;
int interpolate = 1;
int loads = 0;
char title[64] = "";
std::atomic<int> volume{MODPLAYER_VOLUME_MAX};

}  // namespace

int amigaModInit(int quiet) {
    std::lock_guard<std::mutex> g(lock);
    if (bound) return -1;
    if (!context) context = xmp_create_context();
    if (!context) return -1;
    bound = true;
    // The console sends this greeting to the module; here it goes to the log.
    if (!quiet && plat_log_enabled()) std::fprintf(stderr, "amigaModInit !\n");
    return 0;
}

int amigaModPause() {
    std::lock_guard<std::mutex> g(lock);
    if (!bound) return -1;
    playing = false;
    return 0;
}

int amigaModLoad(const void* song, int size) {
    std::lock_guard<std::mutex> g(lock);
    if (!bound) return -1;
    if (loaded) {
        xmp_end_player(context);
        xmp_release_module(context);
    }
    loaded = false;
    playing = false;
    title[0] = 0;
    if (!song || size <= 0) return -1;
    if (xmp_load_module_from_memory(context, song, size) != 0) return -1;
    if (xmp_start_player(context, MODPLAYER_RATE, 0) != 0) {
        xmp_release_module(context);
        return -1;
    }
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    if (info.mod) std::snprintf(title, sizeof title, "%s", info.mod->name);
    loaded = true;
    loads++;
    return 0;
}

int amigaModPlay(int interp) {
    std::lock_guard<std::mutex> g(lock);
    if (!bound || !loaded) return -1;
    interpolate = interp ? 1 : 0;
    xmp_set_player(context, XMP_PLAYER_INTERP, interpolate ? XMP_INTERP_LINEAR : XMP_INTERP_NEAREST);
    playing = true;
    return 0;
}

int amigaModSetVolume(int v) {
    std::lock_guard<std::mutex> g(lock);
    if (!bound) return -1;
    volume.store(v & MODPLAYER_VOLUME_MAX);
    return 0;
}

int amigaModQuit() {
    std::lock_guard<std::mutex> g(lock);
    if (!bound) return -1;
    if (loaded) {
        xmp_end_player(context);
        xmp_release_module(context);
    }
    loaded = false;
    playing = false;
    bound = false;
    title[0] = 0;
    return 0;
}

void modplayer_render(int16_t* out, int frames, void*) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> g(lock);
    int v = volume.load();
    // The song loops for ever; it ends only on a damaged song, which then stays silent.
    if (!playing || v == 0 || xmp_play_buffer(context, out, frames * 4, 0) != 0) {
        std::memset(out, 0, size_t(frames) * 4);
        return;
    }
    if (v == MODPLAYER_VOLUME_MAX) return;
    for (int i = 0; i < frames * 2; i++) out[i] = int16_t(int32_t(out[i]) * v / MODPLAYER_VOLUME_MAX);
}

void modplayer_status(modplayer_status_t* out) {
    std::lock_guard<std::mutex> g(lock);
    out->bound = bound;
    out->loaded = loaded;
    out->playing = playing;
    out->interpolate = interpolate;
    out->volume = volume.load();
    out->loads = loads;
    std::snprintf(out->title, sizeof out->title, "%s", title);
}
