#include "sound/sound.h"

// Stand-in until the sound chips exist.

int sound_init() { return 0; }
int sound_reset() { return 0; }
void sound_start_frame() {}
void sound_update_line() {}
void sound_end_frame() {}
int sound_ym2612_write(int, int) { return 0; }
int sound_ym2612_read(int) { return 0; }
int sound_ym2612_reset() { return 0; }
void sound_psg_write(int) {}
