#include "host/audio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/backend.h"
#include "host/program_files.h"
#include "host/regular_file.h"
#include "host/video.h"

namespace {

constexpr uint32_t RING_FRAMES = 8192;            // a power of two
constexpr uint32_t QUEUE_LIMIT = 4096;            // frames queued at most: about 85 ms
constexpr int DEVICE_FRAMES = 1024;               // the device's own buffer: about 21 ms
constexpr int CHUNK_FRAMES = 1024;                // frames mixed at a time
constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_MAX_DATA = 0xFFFFFFFFu - WAV_HEADER_BYTES;

// The stream's queue: one producer (the PCM streamer's client) and one consumer at a
// time (the device thread or the vertical blank, under pull_mutex). Positions count
// frames and wrap. The pulls take it only while the stream is on.
int16_t ring[RING_FRAMES * 2];
std::atomic<uint32_t> ring_write{0};
std::atomic<uint32_t> ring_read{0};
std::atomic<bool> stream_on{false};

// Held while the mix is pulled, and by the calls that change what a pull reads, so a
// removed music source is never called again once audio_set_music_source returns.
std::mutex pull_mutex;
audioSource music_source = nullptr;   // guarded by pull_mutex
void* music_arg = nullptr;
int16_t music_chunk[CHUNK_FRAMES * 2];
int16_t mix_chunk[CHUNK_FRAMES * 2];

// Window mode: the desktop's sound device (main thread opens and closes it).
bool device = false;
bool device_tried = false;
// Headless, as the main thread last saw it; read by the vertical blank, which may run on
// the window's timer thread.
std::atomic<bool> headless_seen{false};

// The WAV sink (used under pull_mutex).
plat_output_file wav_file;
uint32_t wav_data_bytes = 0;
bool wav_failed = false;
std::atomic<uint32_t> wav_frames_written{0};
uint8_t wav_bytes[CHUNK_FRAMES * 4];

void put_le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

// No device: headless, or a WAV file takes the mix instead.
bool pulled_at_vblank() {
    return wav_file.fd >= 0 || video_headless();
}

int16_t clamp16(int32_t v) {
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Fills `frames` (at most CHUNK_FRAMES) of `out` with the mix. Under pull_mutex.
void pull_chunk(int16_t* out, int frames, bool take_pcm) {
    int pcm_frames = 0;
    if (take_pcm) {
        uint32_t read = ring_read.load(std::memory_order_relaxed);
        uint32_t avail = ring_write.load(std::memory_order_acquire) - read;
        pcm_frames = avail < uint32_t(frames) ? int(avail) : frames;
        for (int i = 0; i < pcm_frames; i++) {
            uint32_t at = ((read + uint32_t(i)) & (RING_FRAMES - 1)) * 2;
            out[2 * i] = ring[at];
            out[2 * i + 1] = ring[at + 1];
        }
        ring_read.store(read + uint32_t(pcm_frames), std::memory_order_release);
    }
    std::memset(out + 2 * pcm_frames, 0, size_t(frames - pcm_frames) * 4);
    if (music_source) {
        music_source(music_chunk, frames, music_arg);
        for (int i = 0; i < 2 * frames; i++) out[i] = clamp16(int32_t(out[i]) + music_chunk[i]);
    }
}

// Writes all `n` bytes of `p` at `offset` of the file; false when it took fewer.
bool wav_put(int fd, const uint8_t* p, size_t n, uint32_t offset) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, off_t(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = ENOSPC;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
        offset += uint32_t(w);
    }
    return true;
}

// The sizes in the header count only the samples that reached the file, so the file is
// a valid WAV of them whenever the run stops.
void wav_write_header_sizes() {
    uint8_t b[4];
    put_le32(b, WAV_HEADER_BYTES - 8 + wav_data_bytes);
    if (!wav_put(wav_file.fd, b, 4, 4)) wav_failed = true;
    put_le32(b, wav_data_bytes);
    if (!wav_put(wav_file.fd, b, 4, 40)) wav_failed = true;
}

void wav_append(const int16_t* samples, int frames) {
    if (wav_file.fd < 0 || wav_failed || frames <= 0) return;
    uint32_t bytes = uint32_t(frames) * 4;
    if (bytes > WAV_MAX_DATA - wav_data_bytes) {
        wav_failed = true;   // a RIFF file ends at 4 GB
        return;
    }
    for (int i = 0; i < 2 * frames; i++) put_le16(wav_bytes + 2 * i, uint16_t(samples[i]));
    if (!wav_put(wav_file.fd, wav_bytes, bytes, WAV_HEADER_BYTES + wav_data_bytes)) {
        wav_failed = true;
        return;
    }
    wav_data_bytes += bytes;
    wav_frames_written.fetch_add(uint32_t(frames));
    wav_write_header_sizes();
}

// Pulls `frames` frames into the WAV file. Under pull_mutex.
void pull_to_wav(uint32_t frames, bool take_pcm) {
    while (frames > 0) {
        int n = frames > uint32_t(CHUNK_FRAMES) ? CHUNK_FRAMES : int(frames);
        pull_chunk(mix_chunk, n, take_pcm);
        wav_append(mix_chunk, n);
        frames -= uint32_t(n);
    }
}

void drop_queue() {
    ring_read.store(ring_write.load(std::memory_order_acquire), std::memory_order_release);
}

// The sound device's pull, on its own thread.
void device_fill(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(pull_mutex);
    if (wav_file.fd >= 0) {
        // The file takes the mix at the vertical blanks.
        std::memset(out, 0, size_t(frames) * 4);
        return;
    }
    bool take_pcm = stream_on.load();
    while (frames > 0) {
        int n = frames > CHUNK_FRAMES ? CHUNK_FRAMES : frames;
        pull_chunk(out, n, take_pcm);
        out += 2 * n;
        frames -= n;
    }
}

// Opens the device once in a window; without one the output stays a silent sink.
void ensure_device() {
    headless_seen = video_headless();
    if (device || device_tried || pulled_at_vblank()) return;
    device_tried = true;
    device = host_backend.audio_open(AUDIO_RATE, DEVICE_FRAMES, device_fill);
}

}  // namespace

void audio_stream_start() {
    ensure_device();
    std::lock_guard<std::mutex> lock(pull_mutex);
    drop_queue();
    stream_on = true;
}

int audio_stream_queue(const int16_t* left, const int16_t* right, int count, int32_t volume,
                       int32_t volume_max) {
    if (count <= 0 || !left || !right) return 0;
    uint32_t write = ring_write.load(std::memory_order_relaxed);
    uint32_t queued = write - ring_read.load(std::memory_order_acquire);
    if (queued + uint32_t(count) > QUEUE_LIMIT) return 0;   // late consumer: drop, never grow
    // At most two runs: up to the end of the ring, then from its start.
    for (int done = 0; done < count;) {
        uint32_t at = (write + uint32_t(done)) & (RING_FRAMES - 1);
        int n = std::min(count - done, int(RING_FRAMES - at));
        int16_t* out = ring + 2 * at;
        const int16_t* l = left + done;
        const int16_t* r = right + done;
        if (volume == volume_max) {
            // Full volume leaves every sample as it is.
            for (int i = 0; i < n; i++) {
                out[2 * i] = l[i];
                out[2 * i + 1] = r[i];
            }
        } else {
            for (int i = 0; i < n; i++) {
                out[2 * i] = int16_t(int32_t(l[i]) * volume / volume_max);
                out[2 * i + 1] = int16_t(int32_t(r[i]) * volume / volume_max);
            }
        }
        done += n;
    }
    ring_write.store(write + uint32_t(count), std::memory_order_release);
    return count;
}

void audio_stream_resume() {
    stream_on = true;
}

void audio_stream_pause() {
    std::lock_guard<std::mutex> lock(pull_mutex);
    stream_on = false;
    drop_queue();
}

void audio_stream_stop() {
    std::lock_guard<std::mutex> lock(pull_mutex);
    // What the stream was given still reaches the file.
    if (wav_file.fd >= 0 && stream_on.load()) pull_to_wav(ring_write.load() - ring_read.load(), true);
    stream_on = false;
    drop_queue();
}

void audio_set_music_source(audioSource source, void* arg) {
    if (source) ensure_device();
    std::lock_guard<std::mutex> lock(pull_mutex);
    music_source = source;
    music_arg = source ? arg : nullptr;
}

void audio_vblank(int refresh_hz) {
    std::lock_guard<std::mutex> lock(pull_mutex);
    bool take_pcm = stream_on.load();
    if (wav_file.fd < 0) {
        // Headless without a file the stream goes nowhere; in a window the device takes it.
        if (headless_seen.load()) drop_queue();
        return;
    }
    uint32_t frames = 0;
    if (take_pcm) frames = ring_write.load() - ring_read.load();
    else if (music_source) frames = uint32_t(AUDIO_RATE / (refresh_hz == 50 ? 50 : 60));
    pull_to_wav(frames, take_pcm);
}

int audio_wav_open(const char* path) {
    if (wav_file.fd >= 0) audio_wav_close();
    char why[160];
    uint8_t h[WAV_HEADER_BYTES];
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, WAV_HEADER_BYTES - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);                  // integer PCM
    put_le16(h + 22, 2);                  // stereo
    put_le32(h + 24, AUDIO_RATE);
    put_le32(h + 28, AUDIO_RATE * 4);     // bytes a second
    put_le16(h + 32, 4);                  // bytes a frame
    put_le16(h + 34, 16);                 // bits a sample
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, 0);
    // From its header on the file is a valid WAV whenever the run stops.
    plat_output_file out;
    int rc = plat_output_open(path, &out);
    if (rc != 0) {
        plat_output_failure(rc, path, why, sizeof why);
        std::fprintf(stderr, "audio: %s cannot take a WAV file: %s\n", path ? path : "(none)", why);
        return rc;
    }
    ssize_t put = ::pwrite(out.fd, h, sizeof h, 0);
    if (put != ssize_t(sizeof h)) {
        rc = put < 0 ? -errno : -EIO;
        plat_output_failure(rc, path, why, sizeof why);
        // A file this run made is taken away again; any other is left as it was cut.
        std::fprintf(stderr, "audio: cannot write %s: %s%s\n", path, why,
                     plat_output_left_words(plat_output_leaves(out)));
        plat_output_abandon(&out);
        return rc;
    }
    std::lock_guard<std::mutex> lock(pull_mutex);
    wav_file = out;
    wav_data_bytes = 0;
    wav_failed = false;
    wav_frames_written = 0;
    return 0;
}

int audio_wav_close() {
    std::lock_guard<std::mutex> lock(pull_mutex);
    if (wav_file.fd < 0) return -1;
    bool failed = wav_failed;
    // A block that reached the file only in part is cut off: the file is a valid WAV of
    // what its header counts.
    if (failed && ::ftruncate(wav_file.fd, off_t(WAV_HEADER_BYTES) + wav_data_bytes) != 0) failed = true;
    // A file this run made that holds no sound is taken away again; one that holds the
    // start of the run keeps it.
    if (failed && wav_data_bytes == 0) plat_output_abandon(&wav_file);
    else if (plat_output_close(&wav_file) != 0) failed = true;
    if (failed && wav_data_bytes > 0)
        std::fprintf(stderr, "audio: the sound file holds only the first %.3f seconds of sound (%u samples of each channel)\n",
                     double(wav_data_bytes / 4) / AUDIO_RATE, unsigned(wav_data_bytes / 4));
    return failed ? -1 : 0;
}

uint32_t audio_wav_frames() {
    return wav_frames_written.load();
}

void audio_shutdown() {
    if (device) host_backend.audio_close();
    device = false;
    device_tried = false;
}
