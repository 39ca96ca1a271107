// Beside rova's own main: the window's clock brings the vertical blanks four at a time,
// as a program that misses blanks under load sees them.
#include "host/video.h"

namespace {

int four_blanks() {
    return 4;
}

const bool jumping = (video_set_clock_jump(four_blanks), true);

}  // namespace
