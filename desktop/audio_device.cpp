// The SDL sound device, pulling the host's mix on SDL's audio thread.
#include "desktop/parts.h"

#include <SDL.h>

#include <cstdio>

namespace {

SDL_AudioDeviceID device = 0;
void (*device_fill)(int16_t*, int) = nullptr;

void device_callback(void*, Uint8* stream, int len) {
    device_fill(reinterpret_cast<int16_t*>(stream), len / 4);
}

}  // namespace

bool desktop_audio_open(int rate, int frames, void (*fill)(int16_t*, int)) {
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
