#pragma once
// The base of every menu screen: its status and state, the highlight pulse and the
// running box animation.
//
// Every screen draws by one pattern: while opening (state 1) or closing (state 2) only
// its box animation is drawn; the frame in which the box is done ends the animation, and
// the first active drawing comes in the next frame. handleInput runs in every frame,
// whatever the state. A screen told to close while its opening box still runs lets that
// box open fully and is then left at once, without a closing animation.
#include <cstdint>

class zoomBox;

class guiComponentIf {
public:
    guiComponentIf();
    // One frame of drawing and of the screen's own logic.
    virtual void draw() = 0;
    // The menu pad's held buttons and those newly pressed this frame (PAD_BUTTON_* bits).
    virtual void handleInput(uint16_t held, uint16_t pressed) = 0;
    virtual ~guiComponentIf();
    guiComponentIf(const guiComponentIf&) = delete;
    guiComponentIf& operator=(const guiComponentIf&) = delete;

    int status;          // GUI_STATUS_*: read by the menu loop after each frame
    int state;           // GUI_STATE_*, or a screen's own states from 10
    int highlightAlpha;  // alpha of the selected item
    int highlightStep;   // +8 or -8
    zoomBox* box;        // the running animation, null when none

    // Back to the opening state with status 1, for the next showing.
    void rearm();
    // One step of the highlight pulse: 128, 120 ... 0, 8 ... 128, 32 frames a cycle.
    void pulse();
    // The colour of the selected item.
    uint32_t highlightColour() const;

    // Results of runBox.
    static constexpr int BOX_NONE = 0;     // neither opening nor closing: draw the screen
    static constexpr int BOX_RUNNING = 1;  // the box was drawn and is not done
    static constexpr int BOX_OPENED = 2;   // the opening ended this frame
    static constexpr int BOX_CLOSED = 3;   // the closing ended this frame: set the status
    // The animation step of the screen pattern for the box (x0, y0)-(x1, y1): in the
    // opening or closing state it makes the box when there is none, steps it, and when it
    // is done releases it and sets state 0.
    int runBox(int x0, int y0, int x1, int y1, uint32_t colour);
};
