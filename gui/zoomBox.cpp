/*
 * A zoomBox animates one box between a small rectangle at its centre and its full size; a caller
 * builds one and calls step once a frame until it returns done.
 */
#include "gui/zoomBox.h"

#include "display/display.h"
#include "platform/gsScreen.h"

zoomBox::zoomBox(int x0_, int y0_, int x1_, int y1_, uint32_t colour_, int type_)
    : x0(x0_), y0(y0_), x1(x1_), y1(y1_), colour(colour_), type(type_), done(0) {
    // Half the size less one, so the fully inset box keeps a small rectangle at the centre: x 40
    // to 280 gives hx 119.
    int hx = (x1 - x0) / 2 - 1;
    int hy = (y1 - y0) / 2 - 1;
    if (type == ZOOM_OPENING) {
        insetX = hx;
        insetY = hy;
        targetX = 0;
        targetY = 0;
    } else {
        insetX = 0;
        insetY = 0;
        targetX = hx;
        targetY = hy;
    }
}

int zoomBox::step() {
    // Once done is set the insets stay put and each step redraws the same box.
    if (!done) {
        if (type == ZOOM_OPENING) {
            if (insetX != 0) {
                insetX -= ZOOM_STEP_X;
                if (insetX < 0) insetX = 0;
            } else {
                insetY -= ZOOM_STEP_Y;
                if (insetY <= 0) {
                    insetY = 0;
                    done = 1;
                }
            }
        } else if (insetY < targetY) {
            insetY += ZOOM_STEP_Y;
            if (insetY > targetY) insetY = targetY;
        } else {
            insetX += ZOOM_STEP_X;
            if (insetX >= targetX) {
                insetX = targetX;
                done = 1;
            }
        }
    }
    if (display_gs)
        display_gs->drawRectFlat(x0 + insetX, y0 + insetY, x1 - insetX, y1 - insetY, ZOOM_DEPTH,
                                 colour);
    return done;
}
