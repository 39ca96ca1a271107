#include "sound/ym2612.h"

ym2612_state_t ym2612_state;

namespace {

// Timer A counts once every 144 chip clocks (one FM sample) and timer B once every
// 16 x 144; a line is 487 chip clocks in both TV standards (the chip runs on the
// 68000's clock). In the counters' units (4096 a timer A count, 65536 a timer B count)
// a line is 487 x 4096 / 144 = 13852: timer A overflows every (1024 - TA) x 144 / 487
// lines, timer B every (256 - TB) x 2304 / 487 lines.
constexpr int TIMER_TICK = 487 * 4096 / 144;

constexpr int32_t ENV_ENDED_LIMIT = YM_ENV_END + 1;

// The chip's DAC does not pass evenly through its centre: levels below it come out
// about three DAC steps lower than the rest of the scale would put them (the jump from
// 0x80 to 0x7F is four steps). Samples that stay near the centre, as those of players
// mixing several quiet voices do, are the louder and harsher for it.
constexpr int DAC_CROSSOVER = 3 * 128;

ym2612_channel& channel_of(int reg) {
    int c = (reg & 3) + (reg & 0x100 ? 3 : 0);
    return ym2612_state.channels[c];
}

const uint32_t* rate_position(const uint32_t* table, int index, int field) {
    return field == 0 ? ym2612_zero_rates : table + index;
}

void set_keycode(ym2612_channel& ch, int i) {
    ch.keycode[i] = uint8_t(ch.block[i] << 2 | ym2612_keycode_low[ch.fnum[i] >> 7]);
}

void key_on(ym2612_slot& s) {
    if (s.env_phase != YM_ENV_RELEASE) return;
    // The attack goes on from the level the release reached, except right after a reset,
    // which leaves the mask at 0.
    s.env_counter = ym2612_level_to_attack[ym2612_env_curve[s.env_counter >> 16]] & s.key_on_mask;
    s.key_on_mask = -1;
    s.env_step = s.attack_step;
    s.env_limit = YM_ENV_DECAY_START;
    s.env_phase = YM_ENV_ATTACK;
    s.phase = 0;
}

void key_off(ym2612_slot& s) {
    if (s.env_phase == YM_ENV_RELEASE) return;
    // A release from the attack starts at the same level on the decay scale.
    if (s.env_counter < YM_ENV_DECAY_START)
        s.env_counter = (ym2612_env_curve[s.env_counter >> 16] << 16) + YM_ENV_DECAY_START;
    s.env_step = s.release_step;
    s.env_limit = YM_ENV_END;
    s.env_phase = YM_ENV_RELEASE;
}

void set_timer_a_limit() {
    int32_t limit = (1024 - ym2612_state.timer_a_value) << 12;
    if (limit != ym2612_state.timer_a_limit) {
        ym2612_state.timer_a_limit = limit;
        ym2612_state.timer_a_counter = limit;
    }
}

// One line of a timer: true when it overflowed. A limit under one line's tick (timer A
// above 1020) would leave the counter at or below 0 after the reload and let it drift
// down without end; it starts again from the limit instead and overflows every line.
bool timer_tick(int32_t& counter, int32_t limit) {
    counter -= TIMER_TICK;
    if (counter > 0) return false;
    counter += limit;
    if (counter <= 0) counter = limit;
    return true;
}

int write_data(int part, int value) {
    int a = ym2612_state.address[part];
    int16_t* image = ym2612_state.ym2612_regs[part];
    if (a < 0x30) {
        if (part == 1) return 1;
        image[a] = int16_t(value);
        ym2612_set_global_reg(a, value);
        return 0;
    }
    if (image[a] == value) return 2;
    image[a] = int16_t(value);
    int reg = a | part << 8;
    if (a < 0xA0) ym2612_set_slot_reg(reg, value);
    else ym2612_set_channel_reg(reg, value);
    return 0;
}

}  // namespace

int ym2612_write(int port, int value) {
    value &= 0xFF;
    switch (port & 3) {
    case 0: ym2612_state.address[0] = uint8_t(value); return 0;
    case 2: ym2612_state.address[1] = uint8_t(value); return 0;
    case 1: return write_data(0, value);
    default: return write_data(1, value);
    }
}

int ym2612_read() {
    return ym2612_state.status;
}

int ym2612_set_slot_reg(int reg, int v) {
    if ((reg & 3) == 3) return 1;
    ym2612_channel& ch = channel_of(reg);
    ym2612_slot& s = ch.slots[(reg >> 2) & 3];
    switch (reg & 0xF0) {
    case 0x30:
        s.mul = uint8_t((v & 0x0F) ? 2 * (v & 0x0F) : 1);
        s.detune_row = uint8_t((v >> 4) & 7);
        ch.recalc = 1;
        break;
    case 0x40:
        s.tl = uint8_t(v & 0x7F);
        s.attenuation = (v & 0x7F) << 5;
        break;
    case 0x50:
        s.ksr_shift = uint8_t(3 - ((v >> 6) & 3));
        ch.recalc = 1;
        s.attack_rate = rate_position(ym2612_attack_rates, 2 * (v & 0x1F), v & 0x1F);
        s.attack_step = int32_t(s.attack_rate[s.ksr]);
        if (s.env_phase == YM_ENV_ATTACK) s.env_step = s.attack_step;
        break;
    case 0x60:
        // Bit 7 (amplitude modulation) is kept in the image only.
        s.decay_rate = rate_position(ym2612_decay_rates, 2 * (v & 0x1F), v & 0x1F);
        s.decay_step = int32_t(s.decay_rate[s.ksr]);
        if (s.env_phase == YM_ENV_DECAY) s.env_step = s.decay_step;
        break;
    case 0x70:
        s.sustain_rate = rate_position(ym2612_decay_rates, 2 * (v & 0x1F), v & 0x1F);
        s.sustain_step = int32_t(s.sustain_rate[s.ksr]);
        if (s.env_phase == YM_ENV_SUSTAIN && s.env_counter < YM_ENV_END) s.env_step = s.sustain_step;
        break;
    case 0x80:
        s.sustain_level = ym2612_sustain_levels[v >> 4];
        s.release_rate = ym2612_decay_rates + 4 * (v & 0x0F) + 2;
        s.release_step = int32_t(s.release_rate[s.ksr]);
        if (s.env_phase == YM_ENV_RELEASE && s.env_counter < YM_ENV_END) s.env_step = s.release_step;
        break;
    default:
        // 0x90: the SSG-EG envelope shapes are not modelled.
        break;
    }
    return 0;
}

int ym2612_set_channel_reg(int reg, int v) {
    int r = reg & 0xFF;
    if (r >= 0xB8) return 0;
    int c = reg & 3;
    if (c == 3) return 1;
    bool part2 = reg & 0x100;
    ym2612_channel& ch = channel_of(reg);
    switch (r & 0xFC) {
    case 0xA0:
        ch.fnum[0] = uint16_t((ch.fnum[0] & 0x700) | (v & 0xFF));
        set_keycode(ch, 0);
        ch.recalc = 1;
        break;
    case 0xA4:
        ch.fnum[0] = uint16_t((ch.fnum[0] & 0xFF) | ((v & 7) << 8));
        ch.block[0] = uint8_t((v >> 3) & 7);
        set_keycode(ch, 0);
        ch.recalc = 1;
        break;
    case 0xA8: {
        // Channel 2's extra frequencies for its special mode; part 2 has none.
        if (part2) break;
        ym2612_channel& ch2 = ym2612_state.channels[2];
        ch2.fnum[c + 1] = uint16_t((ch2.fnum[c + 1] & 0x700) | (v & 0xFF));
        set_keycode(ch2, c + 1);
        ch2.recalc = 1;
        break;
    }
    case 0xAC: {
        if (part2) break;
        ym2612_channel& ch2 = ym2612_state.channels[2];
        ch2.fnum[c + 1] = uint16_t((ch2.fnum[c + 1] & 0xFF) | ((v & 7) << 8));
        ch2.block[c + 1] = uint8_t((v >> 3) & 7);
        set_keycode(ch2, c + 1);
        ch2.recalc = 1;
        break;
    }
    case 0xB0:
        // The connection changes nothing in the envelopes: a note keyed on again after an
        // instrument change goes on from the level its operators stand at.
        ch.algorithm = uint8_t(v & 7);
        // FB 1-7 feed operator 1's last two outputs back at pi/16 .. 4 pi; FB 0 feeds
        // nothing back.
        ch.feedback_shift = uint8_t((v >> 3) & 7 ? 9 - ((v >> 3) & 7) : YM_NO_FEEDBACK);
        break;
    case 0xB4:
        // Bits 5-0 (LFO sensitivities) are kept in the image only.
        ch.left_mask = v & 0x80 ? -1 : 0;
        ch.right_mask = v & 0x40 ? -1 : 0;
        break;
    default:
        break;
    }
    return 0;
}

int ym2612_set_global_reg(int reg, int v) {
    ym2612_state_t& y = ym2612_state;
    switch (reg) {
    case 0x24:
        y.timer_a_value = uint16_t((y.timer_a_value & 3) | ((v & 0xFF) << 2));
        set_timer_a_limit();
        break;
    case 0x25:
        y.timer_a_value = uint16_t((y.timer_a_value & 0x3FC) | (v & 3));
        set_timer_a_limit();
        break;
    case 0x26: {
        y.timer_b_value = uint8_t(v);
        int32_t limit = (256 - y.timer_b_value) << 16;
        if (limit != y.timer_b_limit) {
            y.timer_b_limit = limit;
            y.timer_b_counter = limit;
        }
        break;
    }
    case 0x27:
        if ((v ^ y.mode) & 0x40) y.channels[2].recalc = 1;
        // A flag stays only while its reset bit (4, 5) is clear and its enable bit (2, 3) set.
        y.status &= uint8_t((~v >> 4) & (v >> 2) & 3);
        y.mode = uint8_t(v);
        break;
    case 0x28: {
        int c = v & 3;
        if (c == 3) return 1;
        ym2612_channel& ch = y.channels[c + (v & 4 ? 3 : 0)];
        static constexpr int KEY_SLOTS[4] = {0, 2, 1, 3};   // operators 1, 2, 3, 4
        for (int k = 0; k < 4; k++) {
            if (v & (0x10 << k)) key_on(ch.slots[KEY_SLOTS[k]]);
            else key_off(ch.slots[KEY_SLOTS[k]]);
        }
        break;
    }
    case 0x2A:
        y.dac_sample = int16_t((v - 128) * 128 - (v < 128 ? DAC_CROSSOVER : 0));
        break;
    case 0x2B:
        y.dac_enable = uint8_t(v & 0x80);
        break;
    default:
        // 0x22 (LFO) is kept in the image only; the others do nothing.
        break;
    }
    return 0;
}

void ym2612_env_next(ym2612_slot* s) {
    switch (s->env_phase) {
    case YM_ENV_ATTACK:
        s->env_phase = YM_ENV_DECAY;
        s->env_counter = YM_ENV_DECAY_START;
        s->env_step = s->decay_step;
        s->env_limit = s->sustain_level;
        break;
    case YM_ENV_DECAY:
        s->env_phase = YM_ENV_SUSTAIN;
        s->env_counter = s->sustain_level;
        s->env_step = s->sustain_step;
        s->env_limit = YM_ENV_END;
        break;
    case YM_ENV_SUSTAIN:
    case YM_ENV_RELEASE:
        // Ended: silent, and the phase stays.
        s->env_counter = YM_ENV_END;
        s->env_step = 0;
        s->env_limit = ENV_ENDED_LIMIT;
        break;
    default:
        break;
    }
}

void ym2612_update_dac_and_timers(mix_buffers mix, int n) {
    ym2612_state_t& y = ym2612_state;
    if (y.dac_enable && y.dac_sample) {
        int32_t left = y.dac_sample & y.channels[5].left_mask;
        int32_t right = y.dac_sample & y.channels[5].right_mask;
        for (int i = 0; i < n; i++) {
            mix.left[i] += left;
            mix.right[i] += right;
        }
    }
    if ((y.mode & 1) && timer_tick(y.timer_a_counter, y.timer_a_limit)) {
        y.status |= uint8_t((y.mode >> 2) & 1);
        // CSM: every overflow of timer A keys channel 2's operators on.
        if (y.mode & 0x80)
            for (ym2612_slot& s : y.channels[2].slots) key_on(s);
    }
    if ((y.mode & 2) && timer_tick(y.timer_b_counter, y.timer_b_limit)) y.status |= uint8_t((y.mode >> 2) & 2);
}

int ym2612_reset() {
    ym2612_state_t& y = ym2612_state;
    y.status = 0;
    y.address[0] = y.address[1] = 0;
    y.timer_a_value = y.timer_a_limit = y.timer_a_counter = 0;
    y.timer_b_value = y.timer_b_limit = y.timer_b_counter = 0;
    y.dac_enable = 0;
    y.dac_sample = 0;
    for (ym2612_channel& ch : y.channels) {
        ch.history[0] = ch.history[1] = 0;
        ch.output = 0;
        ch.left_mask = ch.right_mask = -1;
        ch.algorithm = 0;
        ch.feedback_shift = YM_NO_FEEDBACK;
        for (int i = 0; i < 4; i++) ch.fnum[i] = ch.block[i] = ch.keycode[i] = 0;
        ch.recalc = 1;
        for (ym2612_slot& s : ch.slots) {
            s.phase = 0;
            s.phase_step = 0;
            s.env_counter = YM_ENV_END;
            s.env_step = 0;
            s.env_limit = 0;
            s.env_phase = YM_ENV_RELEASE;
            s.key_on_mask = 0;
        }
    }
    for (int part = 0; part < 2; part++)
        for (int16_t& r : y.ym2612_regs[part]) r = -1;

    for (int r = 0xB6; r >= 0xB4; r--) {
        ym2612_write(0, r);
        ym2612_write(2, r);
        ym2612_write(1, 0xC0);
        ym2612_write(3, 0xC0);
    }
    for (int r = 0xB2; r >= 0x22; r--) {
        ym2612_write(0, r);
        ym2612_write(2, r);
        ym2612_write(1, 0);
        ym2612_write(3, 0);
    }
    ym2612_write(0, 0x2A);
    ym2612_write(1, 0x80);
    return 0;
}

int ym2612_end() {
    return 0;
}

int ym2612_save_regs(uint8_t* buffer) {
    for (int i = 0; i < 256; i++) {
        buffer[i] = uint8_t(ym2612_state.ym2612_regs[0][i]);
        buffer[256 + i] = uint8_t(ym2612_state.ym2612_regs[1][i]);
    }
    return 0;
}

int ym2612_restore_regs(const uint8_t* buffer) {
    ym2612_reset();
    for (int i = 0; i < 256; i++) {
        ym2612_write(0, i);
        ym2612_write(1, buffer[i]);
        ym2612_write(2, i);
        ym2612_write(3, buffer[256 + i]);
    }
    return 0;
}
