// The SDL sound device, pulling the host's mix on SDL's audio thread.
#include "desktop/parts.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "base/emu.h"

namespace {

SDL_AudioDeviceID device = 0;
void (*device_fill)(int16_t*, int) = nullptr;

void device_callback(void*, Uint8* stream, int len) {
    device_fill(reinterpret_cast<int16_t*>(stream), len / 4);
}

// ALSA's library reports on stderr each device it cannot open (on a machine without a
// sound card, a screenful as SDL looks for one); the line below that ends the search says
// what the player needs, and those reports are the log's.
void alsa_report(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!emu_log_on) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    emu_log_warn("ALSA lib %s:%d:(%s) %s%s%s", file, line, function, text, err ? ": " : "",
                 err ? std::strerror(err < 0 ? -err : err) : "");
}

// SDL loads the same library by the same name, so the handler set here is the one its
// search meets. The library stays loaded for the run.
void alsa_reports_to_log() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set_handler = reinterpret_cast<int (*)(handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(alsa_report);
}

}  // namespace

bool desktop_audio_open(int rate, int frames, void (*fill)(int16_t*, int)) {
    alsa_reports_to_log();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: no sound output (%s); playing silently\n", SDL_GetError());
        return false;
    }
    device_fill = fill;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(frames);
    want.callback = device_callback;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        std::fprintf(stderr, "audio: no sound device (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void desktop_audio_close() {
    if (device) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device = 0;
}
