// The PCM streamer's client: its started, playing and volume states over the host's
// audio stream.
#include "platform/pcm.h"

#include <atomic>

#include "host/audio.h"

namespace {

std::atomic<bool> pcm_started{false};
std::atomic<bool> pcm_playing{false};
std::atomic<int> pcm_volume{PCM_VOLUME_MAX};

}  // namespace

int pcm_init(int) {
    audio_stream_start();
    pcm_volume = PCM_VOLUME_MAX;
    pcm_playing = true;
    pcm_started = true;
    return 0;
}

void pcm_setvolume(int volume) {
    pcm_volume = volume & PCM_VOLUME_MAX;
}

int pcm_enqueue(const int16_t* left, const int16_t* right, int count, int) {
    if (!pcm_started.load() || !pcm_playing.load() || count <= 0 || !left || !right) return 0;
    return audio_stream_queue(left, right, count, pcm_volume.load(), PCM_VOLUME_MAX);
}

void pcm_play() {
    if (!pcm_started.load()) return;
    pcm_playing = true;
    audio_stream_resume();
}

void pcm_pause() {
    pcm_playing = false;
    audio_stream_pause();
}

void pcm_quit() {
    // What the stream was given still reaches a WAV file being written.
    audio_stream_stop();
    pcm_started = false;
    pcm_playing = false;
}
