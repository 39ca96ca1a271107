#include "cpu68k/io.h"

io_block_t io_block;
int io_six_button;
int io_four_way;
