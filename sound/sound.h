#pragma once
// The sound module: per-line and per-frame steps of the YM2612 and the PSG.

int  sound_init();
int  sound_reset();
void sound_start_frame();
void sound_update_line();
void sound_end_frame();
