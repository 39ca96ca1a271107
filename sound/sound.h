#pragma once
// The sound module: sets up the YM2612 and the PSG for 24000 Hz, lets the DAC and the
// timers follow the lines, renders both chips once at the end of every frame, and hands
// the frame, every sample sent twice (48000 Hz), to the PCM streamer.
#include <cstdint>

#include "sound/mix_buffers.h"

constexpr int SOUND_RATE = 24000;          // internal rate
constexpr int SOUND_OUTPUT_RATE = 48000;   // sent to the streamer
constexpr int SOUND_BUFFER_SAMPLES = 960;  // a PAL frame at the output rate

extern uint32_t sound_frame_samples;   // samples a frame at 24000 Hz: 400 NTSC, 480 PAL
extern int32_t sound_output_samples;   // samples a frame at 48000 Hz: 800 NTSC, 960 PAL
extern int sound_started;
extern int32_t sound_mix_left[SOUND_BUFFER_SAMPLES];
extern int32_t sound_mix_right[SOUND_BUFFER_SAMPLES];
extern int16_t sound_frame_left[SOUND_BUFFER_SAMPLES];
extern int16_t sound_frame_right[SOUND_BUFFER_SAMPLES];
extern int16_t sound_out_left[SOUND_BUFFER_SAMPLES];
extern int16_t sound_out_right[SOUND_BUFFER_SAMPLES];
extern mix_buffers sound_frame_mix;
extern mix_buffers sound_line_mix;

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
