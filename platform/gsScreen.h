#pragma once
// The GS drawing kit, display side: display modes, the multi-buffer bookkeeping and the
// vertical blank. The one object is both the screen and the pipe that draws on it.
//
// Buffers form a ring: the shown buffer, then the finished buffers waiting to be shown
// (oldest first), then the buffer being drawn into, then the free ones. All of it lives
// in one atomic word, so the vertical-blank handler (a timer thread in a window) and the
// main thread never see half an update. Calls that cannot apply leave it untouched:
// showNextFrame with nothing waiting, nextDrawBuffer with no free buffer or before the
// drawn buffer was finished, and a second finishFrame of the same buffer.
#include <atomic>
#include <cstdint>

#include "platform/gsPipe.h"

constexpr int GS_TV_NTSC = 2;
constexpr int GS_TV_PAL = 3;

// The display position at which each TV mode shows the picture where it was drawn; any
// other position moves it by the difference, one pixel a step.
constexpr int GS_HOME_X = 85;
constexpr int GS_HOME_Y_NTSC = 26;
constexpr int GS_HOME_Y_PAL = 50;

using gsVSyncHandler = void (*)();

class gsScreen : public gsPipe {
public:
    // A working display: 320 x 240 NTSC with four buffers, opened in the mode chosen
    // through video_request_mode.
    gsScreen();
    ~gsScreen() override;

    // Only 320 x 240 pictures in 16-bit colour exist here: the size, pixel format,
    // progressive and depth arguments are taken as the system passes them. Clears every
    // buffer and resets the bookkeeping; `buffers` is held to 2-4.
    void setDisplayMode(int width, int height, int xOffset, int yOffset, int psm, int buffers,
                        int tvMode, bool progressive, bool depthBuffer, int depthPsm);
    // Where the picture sits on the television. The window and the screenshots show it
    // moved from the mode's home position by the difference (shownPicture).
    void setDisplayPosition(int x, int y);
    // First GS memory byte after the colour and depth buffers.
    uint32_t textureAreaBase() const;

    void finishFrame();
    bool drawBufferFree() const;
    void nextDrawBuffer();
    bool frameReady() const;
    void showNextFrame();
    // Buffer 0 shown, buffer 1 drawn into, the rest free, none waiting.
    void resetBuffers();

    // Returns after the next vertical blank, shows the shown buffer in the window and
    // pumps the host's events (video_pump_events). Returns at once after the power-off.
    void waitVSync();
    // The wait of a finished frame for a free draw buffer. Headless, the virtual display
    // first takes one vertical blank when a finished frame waits, so it keeps pace with
    // the program exactly. Then vertical blanks pass until a buffer is free, the power-off
    // comes, or a few blanks brought nothing (a handler that shows no frames must not
    // hang the program).
    void waitDrawBufferFree();
    // Up to 8 handlers run at every vertical-blank start, in the order added.
    void addVSyncHandler(gsVSyncHandler handler);

    // Marks the picture being drawn to be scaled into the window with bilinear filtering
    // (the Video Filter); unmarked pictures are scaled to the nearest pixel. Each buffer
    // keeps the mark it was drawn with until it is drawn into again, which starts it
    // unmarked.
    void setWindowFilter(bool on);
    // Whether the shown buffer is to be scaled with filtering.
    bool shownFiltered() const;

    int bufferCount() const;
    int shownBufferIndex() const;
    int buffersWaiting() const;
    int buffersFree() const;
    const uint16_t* shownPixels() const { return colourBuffer(shownBufferIndex()); }
    // The shown buffer as the television shows it: moved by the display position's
    // distance from the mode's home, clipped to the 320 x 240 frame, black where nothing
    // was moved in. Valid until the next call.
    const uint16_t* shownPicture();
    int tvMode() const { return tv_mode_; }
    int displayX() const { return display_x_; }
    int displayY() const { return display_y_; }

private:
    static constexpr int MAX_HANDLERS = 8;
    static void vblank(void* self);
    void showInWindow();

    // Bits 0-7 shown buffer, 8-15 waiting count (the drawn buffer included once it is
    // finished), bit 16 the drawn buffer is finished, bits 24-31 the buffer count.
    std::atomic<uint32_t> book_;
    std::atomic<gsVSyncHandler> handlers_[MAX_HANDLERS];
    int tv_mode_ = GS_TV_NTSC;
    int display_x_ = GS_HOME_X;
    int display_y_ = GS_HOME_Y_NTSC;
    uint32_t shown_in_window_ = ~0u;  // frame count at the last window update
    // Main thread only: the window filter of each buffer's picture.
    bool window_filter_[GS_MAX_BUFFERS] = {};
    uint16_t picture_[GS_WIDTH * GS_HEIGHT];  // the moved picture
};
