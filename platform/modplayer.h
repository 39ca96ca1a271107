#pragma once
// The MOD player's client: Amiga MOD songs rendered at 48000 Hz, 16-bit stereo, for the
// host's audio output to mix in with the PCM stream. The songs are rendered by the host's
// song renderer (host/backend.h), which the desktop provides; without one every song is
// refused and the player stays silent.
//
// The operations keep the console's client contract: amigaModInit binds the client
// (-1 when it is bound already, which is harmless), amigaModQuit ends the playback and
// unbinds it, and every other operation answers -1 on an unbound client. The song is
// copied at load, so the caller may free its buffer afterwards.
#include <cstdint>

constexpr int MODPLAYER_RATE = 48000;
constexpr int MODPLAYER_VOLUME_MAX = 0x3FFF;

int amigaModInit(int quiet);
int amigaModPause();
// 0, or -1 when the bytes are no song the player takes (nothing is loaded then).
int amigaModLoad(const void* song, int size);
// Starts the loaded song from where it stands; `interpolate` 1 linear, 0 nearest.
int amigaModPlay(int interpolate);
// volume & 0x3FFF: 0x3FFF full, 0 silent.
int amigaModSetVolume(int volume);
int amigaModQuit();

// Writes `frames` stereo frames (left, right) of the music: silence while nothing plays.
// Runs on the audio thread; safe against the operations above on the main thread.
void modplayer_render(int16_t* out, int frames, void* arg);

struct modplayer_status_t {
    int bound;        // the client is initialised
    int loaded;       // a song is loaded
    int playing;
    int interpolate;  // 1 linear
    int volume;       // 0..0x3FFF
    int loads;        // songs loaded since the program started
    char title[64];   // the loaded song's name
};
void modplayer_status(modplayer_status_t* out);
