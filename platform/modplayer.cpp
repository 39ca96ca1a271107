// The MOD player's client: binding, the loaded song, play and pause, the volume. The
// song itself is rendered by the host's song renderer (host/backend.h).
#include "platform/modplayer.h"

#include "base/console.h"
#include "host/backend.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex lock;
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
    if (loaded) host_backend.song_unload();
    loaded = false;
    playing = false;
    title[0] = 0;
    if (!song || size <= 0) return -1;
    if (host_backend.song_load(song, size, title, int(sizeof title)) != 0) {
        title[0] = 0;
        return -1;
    }
    loaded = true;
    loads++;
    return 0;
}

int amigaModPlay(int interp) {
    std::lock_guard<std::mutex> g(lock);
    if (!bound || !loaded) return -1;
    interpolate = interp ? 1 : 0;
    host_backend.song_interpolate(interpolate);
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
    if (loaded) host_backend.song_unload();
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
    if (!playing || v == 0 || host_backend.song_render(out, frames) != 0) {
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
