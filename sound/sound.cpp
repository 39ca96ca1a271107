#include "sound/sound.h"

#include "base/emu.h"
#include "base/runtime.h"
#include "platform/pcm.h"
#include "sound/psg.h"
#include "sound/ym2612.h"
#include "vdp/vdp.h"

sound_state_t sound_state = {SOUND_RATE / 60, SOUND_OUTPUT_RATE / 60, 0, {}, {}};

namespace {

int32_t sound_mix_left[SOUND_BUFFER_SAMPLES];
int32_t sound_mix_right[SOUND_BUFFER_SAMPLES];
int16_t sound_frame_left[SOUND_BUFFER_SAMPLES];
int16_t sound_frame_right[SOUND_BUFFER_SAMPLES];
int16_t sound_out_left[SOUND_BUFFER_SAMPLES];
int16_t sound_out_right[SOUND_BUFFER_SAMPLES];
const mix_buffers sound_frame_mix = {sound_mix_left, sound_mix_right};
mix_buffers sound_line_mix = {sound_mix_left, sound_mix_right};

// The output device's own start and stop: the PCM stream itself is started and stopped
// with emulation, so there is nothing to do here.
int sound_hardware_start() { return 0; }
void sound_hardware_stop() {}

void sound_stop_output() {
    if (!sound_state.started) return;
    emu_log_info("Stopping sound...");
    sound_hardware_stop();
    sound_state.started = 0;
    emu_log_info("Stopped sound.");
}

int sound_start_output() {
    if (sound_state.started) sound_stop_output();
    emu_log_info("Starting sound...");
    if (sound_hardware_start() == -1) {
        emu_log_info("Failed to start sound hardware");
        return -1;
    }
    sound_state.started = 1;
    emu_log_info("Started sound.");
    return 0;
}

int16_t clamp16(int32_t v) {
    return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The mix's gain, in 256ths. The chips' full levels (an FM operator or the DAC at
// +-16384, a PSG channel at 8191) summed as they are leave no headroom: loud music
// would sit at the clamp. A half keeps a full operator, or the DAC, 12 dB under full
// scale, and the sums of real music below it.
constexpr int32_t MIX_GAIN_Q8 = 128;

// The console's output is AC-coupled: the PSG's squares swing between 0 and their
// amplitude, a DAC may idle away from its centre, a sample may be recorded off its centre
// and an FM voice's wave may be lopsided, and the capacitors take those offsets out, and
// with them the swells a few hertz wide that they make as notes come and go. The output
// rolls off like a one-pole high-pass at about 12.5 Hz: the offset of a square that
// starts fades with a time constant of some 13 ms. The corner is a guess, matched to the
// response measured on reference recordings of real programs; SoundModule.HighPassCorner
// pins it. y = g (x - x') + y' (1 - k), k = 2 pi 12.5 / 24000 in 16 fraction bits, with the
// mix's gain g applied on the way in and y kept to 8 fraction bits. The leak is rounded
// away from zero, so that a residue of either sign decays all the way to 0 instead of
// stalling where the product drops under one step.
constexpr int64_t DC_POLE_Q16 = 214;
constexpr int64_t DC_POLE_ROUND = (int64_t(1) << 16) - 1;

inline int32_t dc_step(sound_dc_blocker& f, int32_t x) {
    int64_t product = int64_t(f.out_q8) * DC_POLE_Q16;
    int32_t leak = int32_t((product + (product > 0 ? DC_POLE_ROUND : 0)) >> 16);
    f.out_q8 += (x - f.last_in) * MIX_GAIN_Q8 - leak;
    f.last_in = x;
    return f.out_q8 >> 8;
}

void sound_render_frame() {
    uint32_t n = sound_state.frame_samples;
    psg_update(sound_frame_mix, int(n));
    ym2612_update(sound_frame_mix, int(n));
    sound_dc_blocker& dc_left = sound_state.dc_left;
    sound_dc_blocker& dc_right = sound_state.dc_right;
    for (uint32_t i = 0; i < n; i++) {
        sound_frame_left[i] = clamp16(dc_step(dc_left, sound_mix_left[i]));
        sound_frame_right[i] = clamp16(dc_step(dc_right, sound_mix_right[i]));
    }
}

// Every 24000 Hz sample is sent f times in a row (twice in both standards).
void sound_output_frame(const int16_t* left, const int16_t* right, uint32_t n) {
    uint32_t f = n ? uint32_t(sound_state.output_samples) / n : 0;
    if (f == 2) {
        for (uint32_t i = 0; i < n; i++) {
            sound_out_left[2 * i] = sound_out_left[2 * i + 1] = left[i];
            sound_out_right[2 * i] = sound_out_right[2 * i + 1] = right[i];
        }
    } else {
        for (uint32_t i = 0; i < n * f; i++) {
            sound_out_left[i] = left[i / f];
            sound_out_right[i] = right[i / f];
        }
    }
    pcm_enqueue(sound_out_left, sound_out_right, sound_state.output_samples, 0);
}

}  // namespace

int sound_init() {
    // The display sets 50 or 60 before the modules start; anything else is taken as 60.
    uint32_t fps = system_config.fps == 50 ? 50 : 60;
    sound_state.frame_samples = SOUND_RATE / fps;
    sound_state.output_samples = int32_t(SOUND_OUTPUT_RATE / fps);
    sound_state.dc_left = {};
    sound_state.dc_right = {};
    int rc = sound_start_output();
    if (rc != 0) return rc;
    uint32_t master = vdp_timing.clock_master;
    if (ym2612_init(int(master / 7), SOUND_RATE) != 0) {
        emu_log_info("YM2612 failed init");
        sound_stop_output();
        return 1;
    }
    psg_init(int(master / 15), SOUND_RATE);
    emu_log_info("YM2612 Initialised @ sample rate %d", SOUND_RATE);
    return 0;
}

int sound_final() {
    sound_stop_output();
    ym2612_end();
    return 0;
}

int sound_reset() {
    sound_final();
    return sound_init();
}

void sound_start_frame() {
    for (uint32_t i = 0; i < sound_state.frame_samples; i++) {
        sound_mix_left[i] = 0;
        sound_mix_right[i] = 0;
    }
}

void sound_update_line() {
    uint32_t n = sound_state.frame_samples;
    uint32_t total = vdp_timing.lines_total;
    uint32_t line = vdp_timing.line;
    if (total == 0) return;
    uint32_t s = n * line / total;
    uint32_t e = (n * line + n) / total;
    // A line past the frame's end (never in a running frame) adds nothing.
    if (s >= n) return;
    if (e > n) e = n;
    sound_line_mix = {sound_mix_left + s, sound_mix_right + s};
    if (s < e) ym2612_update_dac_and_timers(sound_line_mix, int(e - s));
}

void sound_end_frame() {
    sound_render_frame();
    sound_output_frame(sound_frame_left, sound_frame_right, sound_state.frame_samples);
}

int sound_ym2612_write(int port, int value) {
    return ym2612_write(port & 0xFF, value & 0xFF);
}

int sound_ym2612_read(int) {
    return ym2612_read() & 0xFF;
}

int sound_ym2612_reset() {
    return ym2612_reset();
}

void sound_psg_write(int value) {
    psg_write(uint8_t(value & 0xFF));
}

mix_buffers sound_view_mix() {
    return sound_frame_mix;
}

sound_samples sound_view_frame() {
    return {sound_frame_left, sound_frame_right};
}

sound_samples sound_view_output() {
    return {sound_out_left, sound_out_right};
}
