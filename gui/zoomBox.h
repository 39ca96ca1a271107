#pragma once
// The opening and closing animation of a box. An opening box first widens as a thin
// horizontal bar from its centre and then grows in height; a closing box first flattens
// into a bar and then shrinks to its centre.
#include <cstdint>

constexpr int ZOOM_OPENING = 1;
constexpr int ZOOM_CLOSING = 2;
// Pixels an inset moves per step.
constexpr int ZOOM_STEP_X = 7;
constexpr int ZOOM_STEP_Y = 5;
// The depth every box step draws at.
constexpr int ZOOM_DEPTH = 4;

class zoomBox {
public:
    zoomBox(int x0, int y0, int x1, int y1, uint32_t colour, int type);

    // Moves the insets one step, draws the box as it now stands and returns done.
    int step();

    int insetX, insetY;    // current insets from each side
    int targetX, targetY;  // insets at which the animation ends
    int x0, y0, x1, y1;
    uint32_t colour;
    int type;              // ZOOM_OPENING or ZOOM_CLOSING
    int done;
};
