#pragma once
// The console's PCM streamer as the emulation calls it: 16-bit signed stereo at 48000 Hz,
// left and right in separate arrays, mixed into the host's one audio output (host/audio.h).
#include <cstdint>

constexpr int PCM_VOLUME_MAX = 0x3FFF;

// Starts the client; the stream is then playing at full volume. `mode` is kept for the
// console's interface and ignored. 0 on success.
int pcm_init(int mode);
// 0 silent to PCM_VOLUME_MAX full; applied to the samples as they are queued.
void pcm_setvolume(int volume);
// Queues `count` frames. Never waits (`wait` is the console's and ignored). The whole
// block is dropped when the client is not started, is paused, or the queue would pass
// its bound. Returns the frames queued.
int pcm_enqueue(const int16_t* left, const int16_t* right, int count, int wait);
// Pause drops what is queued and stops taking samples; play takes them again.
void pcm_play();
void pcm_pause();
// Stops the client; nothing is queued until the next pcm_init.
void pcm_quit();
