/*
 * Shared machinery of every menu screen. It holds the status the menu loop reads after each frame
 * and the state that drives it. A highlight alpha bounces between 0 and 128, and a zoom box is
 * made on demand, stepped once per frame by runBox and freed when it finishes, which turns the
 * screen active.
 */
#include "gui/guiComponentIf.h"

#include <new>

#include "gui/gui.h"
#include "gui/zoomBox.h"

namespace {

constexpr int PULSE_STEP = 8;
constexpr int PULSE_TOP = 128;

}  // namespace

// A new screen opens first, with the highlight at full alpha and falling.
guiComponentIf::guiComponentIf()
    : status(GUI_STATUS_STAY), state(GUI_STATE_OPENING), highlightAlpha(PULSE_TOP),
      highlightStep(-PULSE_STEP), box(nullptr) {}

guiComponentIf::~guiComponentIf() {
    delete box;
}

void guiComponentIf::rearm() {
    status = GUI_STATUS_STAY;
    state = GUI_STATE_OPENING;
}

void guiComponentIf::pulse() {
    highlightAlpha += highlightStep;
    // Reverses at either bound. From 128 it takes 16 steps down to 0, then 16 steps back up.
    if (highlightAlpha <= 0) highlightStep = PULSE_STEP;
    else if (highlightAlpha >= PULSE_TOP) highlightStep = -PULSE_STEP;
}

uint32_t guiComponentIf::highlightColour() const {
    return uint32_t(highlightAlpha) << 24 | 0x808080;
}

int guiComponentIf::runBox(int x0, int y0, int x1, int y1, uint32_t colour) {
    if (state != GUI_STATE_OPENING && state != GUI_STATE_CLOSING) return BOX_NONE;
    if (!box) {
        box = new (std::nothrow) zoomBox(x0, y0, x1, y1, colour,
                                         state == GUI_STATE_OPENING ? ZOOM_OPENING : ZOOM_CLOSING);
        // An allocation failure ends the program through the fatal box, which never returns.
        if (!box) gui_fatal_error("Failed to allocate memory!");
    }
    if (!box->step()) return BOX_RUNNING;
    delete box;
    box = nullptr;
    bool closing = state == GUI_STATE_CLOSING;
    state = GUI_STATE_ACTIVE;
    // The state is read before being reset to active, because it decides which ending to report.
    return closing ? BOX_CLOSED : BOX_OPENED;
}
