#pragma once
// The sound module: per-line and per-frame steps of the YM2612 and the PSG.

int  sound_init();
int  sound_reset();
void sound_start_frame();
void sound_update_line();
void sound_end_frame();

// The chips as the 68000 and the Z80 reach them.
int  sound_ym2612_write(int port, int value);  // 0 written, 1 rejected, 2 unchanged
int  sound_ym2612_read(int port);              // status, low 8 bits
int  sound_ym2612_reset();
void sound_psg_write(int value);
