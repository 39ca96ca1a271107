#pragma once
// The sound module: sets up the YM2612 and the PSG for 24000 Hz, lets the DAC and the
// timers follow the lines, renders both chips once at the end of every frame, and hands
// the frame, every sample sent twice (48000 Hz), to the PCM streamer.
#include <cstdint>

#include "sound/mix_buffers.h"

constexpr int SOUND_RATE = 24000;          // internal rate
constexpr int SOUND_OUTPUT_RATE = 48000;   // sent to the streamer
constexpr int SOUND_BUFFER_SAMPLES = 960;  // a PAL frame at the output rate

// One side of the output's high-pass filter.
struct sound_dc_blocker {
    int32_t last_in;   // the last mix sample it took
    int32_t out_q8;    // its last output, with 8 fraction bits
};

struct sound_state_t {
    uint32_t frame_samples;    // samples a frame at 24000 Hz: 400 NTSC, 480 PAL
    int32_t  output_samples;   // samples a frame at 48000 Hz: 800 NTSC, 960 PAL
    uint8_t  started;          // 1 while the output is started, else 0
    sound_dc_blocker dc_left, dc_right;
};

extern sound_state_t sound_state;

// 0, 1 when the YM2612 could not be set up, or the failed output start's result.
int  sound_init();
int  sound_reset();
int  sound_final();
void sound_start_frame();
void sound_update_line();
void sound_end_frame();

// The chips as the 68000 and the Z80 reach them.
int  sound_ym2612_write(int port, int value);  // 0 written, 1 rejected, 2 unchanged
int  sound_ym2612_read(int port);              // status, low 8 bits
int  sound_ym2612_reset();
void sound_psg_write(int value);

// The module's buffers, SOUND_BUFFER_SAMPLES each, for tests and measurements: the mix
// that the chips add the frame into between sound_start_frame and sound_end_frame, and
// the last frame's samples as clamped (24000 Hz) and as sent (48000 Hz).
struct sound_samples {
    const int16_t* left;
    const int16_t* right;
};
mix_buffers   sound_view_mix();
sound_samples sound_view_frame();
sound_samples sound_view_output();
