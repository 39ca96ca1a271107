#pragma once
// The host's one audio output: 48000 Hz, 16-bit stereo, fed by a stream of queued frames
// (the console's PCM streamer) and by a second source, the menu music. The mix
// clamps to 16 bits.
//
// In a window the output is the desktop's sound device (host/backend.h), whose thread
// pulls the mix; the stream's queue is bounded (a block that would pass the bound is
// dropped) and nothing the emulation calls waits for the device. Without a sound device
// the output is a silent sink.
//
// Headless, or while a WAV file is being written, there is no device: the mix is pulled
// once per vertical blank (audio_vblank), so runs with the same inputs give the same file.
// Each pull takes the whole queue while the stream is on (the emulation queues one frame
// per blank), otherwise 48000 / refresh frames of the music alone; with neither, nothing
// is written.
#include <cstdint>

constexpr int AUDIO_RATE = 48000;

// The stream. Turns it on with an empty queue (opening the sound device in a window).
void audio_stream_start();
// Queues `count` frames given as separate left and right arrays, each sample scaled by
// volume / volume_max (left as it is when the two are equal). Never waits: the whole block
// is dropped when the queue would pass its bound (about 85 ms). Returns the frames queued.
int audio_stream_queue(const int16_t* left, const int16_t* right, int count, int32_t volume,
                       int32_t volume_max);
// Turns the stream on again with what is queued.
void audio_stream_resume();
// Turns the stream off and drops what is queued.
void audio_stream_pause();
// Ends the stream: while a WAV file is written, what was queued still reaches it; then
// as audio_stream_pause.
void audio_stream_stop();

// A second source mixed with the stream (the menu music): fills `frames` stereo frames,
// interleaved left/right, at 48000 Hz. Called on the audio thread in a window, and once per
// vertical blank headless. Null removes it.
using audioSource = void (*)(int16_t* out, int frames, void* arg);
void audio_set_music_source(audioSource source, void* arg);

// Starts writing the mix to a 48000 Hz 16-bit stereo WAV file at `path`, as the shell's
// `>` writes it: a file there is cut and written over where it is, keeping its owner,
// mode and other names. The header is rewritten after every block and counts only what
// reached the file, so the file is valid even when the run is killed. Whether `path`
// could take it now is plat_output_check's answer (host/program_files.h). 0, or a
// negative value as plat_output_check gives it (with a message on stderr) when the file
// cannot be opened or its header not written; a file this run made is then taken away again, and
// a file that was there, cut by then, is said to be.
int audio_wav_open(const char* path);
// Ends the file: 0 when every block reached it, negative after a failed write (or when
// none was open). After a failed write the file is a valid WAV of the blocks before it
// (said on stderr, in seconds); a file this run made that holds none is removed.
int audio_wav_close();
// Stereo frames written to the WAV file so far.
uint32_t audio_wav_frames();

// For the video layer: one vertical blank has passed at `refresh_hz`.
void audio_vblank(int refresh_hz);

// Closes the sound device; the next use opens it again.
void audio_shutdown();
