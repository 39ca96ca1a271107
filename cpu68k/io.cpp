#include "cpu68k/io.h"

io_block_t io_block;
int io_six_button;
int io_four_way;

// Stand-ins until the controller protocol exists.
void io_take_clocks(int32_t) {}
void io_reset_timers() {}
