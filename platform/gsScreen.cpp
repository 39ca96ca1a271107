/*
 * Keeps the ring of colour buffers in one packed atomic word and turns the display calls into
 * changes of it through update's compare-and-swap loop. finishFrame queues the drawn buffer,
 * nextDrawBuffer moves drawing to a free one and showNextFrame advances the shown one. The host's
 * vertical-blank callback runs the added handlers. waitVSync and waitDrawBufferFree present the
 * shown buffer, shifted by the display position, in the window.
 */
#include "platform/gsScreen.h"

#include <algorithm>
#include <cstring>

#include "host/video.h"

namespace {

struct book_t {
    int shown;
    int waiting;
    bool finished;  // the drawn buffer is finished and counted among the waiting
    int count;
};

book_t unpack(uint32_t w) {
    return {int(w & 0xFF), int(w >> 8 & 0xFF), (w >> 16 & 1) != 0, int(w >> 24)};
}

uint32_t pack(const book_t& b) {
    return uint32_t(b.shown) | uint32_t(b.waiting) << 8 | uint32_t(b.finished) << 16 |
           uint32_t(b.count) << 24;
}

// A finished drawn buffer is already counted in waiting, so it sits at shown + waiting; an
// unfinished one sits one further. Example with four buffers: shown 3, waiting 1, unfinished gives
// (3 + 1 + 1) % 4 = 1.
int draw_index(const book_t& b) {
    return (b.shown + b.waiting + (b.finished ? 0 : 1)) % b.count;
}

// Four buffers, shown 0, waiting 1, unfinished: 4 - 1 - 1 - 1 = 1 free.
int free_count(const book_t& b) {
    return b.count - 1 - b.waiting - (b.finished ? 0 : 1);
}

// Applies `change` to the bookkeeping as one atomic step; `change` returns false to
// leave it as it is. Returns the new state, or nothing changed.
template <typename F>
bool update(std::atomic<uint32_t>& word, F change, book_t* out = nullptr) {
    uint32_t old = word.load();
    for (;;) {
        book_t b = unpack(old);
        if (!change(b)) return false;
        // On failure compare_exchange_weak loads the current word into old, so change is applied
        // again to the fresh state; it may run several times and must depend only on its argument.
        if (word.compare_exchange_weak(old, pack(b))) {
            if (out) *out = b;
            return true;
        }
    }
}

// A colour or depth buffer of 320 x 240 16-bit pixels, rounded up to whole 8 KB GS pages.
constexpr uint32_t BUFFER_BYTES = (GS_WIDTH * GS_HEIGHT * 2 + 8191) / 8192 * 8192;

}  // namespace

// video_open registers vblank with this object; setDisplayMode then rewrites the word with its own
// buffer count.
gsScreen::gsScreen() : book_(pack({0, 0, false, GS_MAX_BUFFERS})) {
    for (auto& h : handlers_) h.store(nullptr);
    video_open(60, &gsScreen::vblank, this);
    setDisplayMode(GS_WIDTH, GS_HEIGHT, GS_HOME_X, GS_HOME_Y_NTSC, GS_PSM_CT16, GS_MAX_BUFFERS, GS_TV_NTSC,
                   true, true, GS_PSM_CT16);
}

gsScreen::~gsScreen() {
    video_close(this);
}

void gsScreen::setDisplayMode(int, int, int xOffset, int yOffset, int, int buffers, int tvMode,
                              bool, bool, int) {
    tv_mode_ = tvMode == GS_TV_PAL ? GS_TV_PAL : GS_TV_NTSC;
    video_set_refresh(tv_mode_ == GS_TV_PAL ? 50 : 60);
    // resetBuffers keeps this clamped count and rewrites the other fields.
    book_.store(pack({0, 0, false, std::clamp(buffers, 2, GS_MAX_BUFFERS)}));
    clearBuffers();
    for (bool& f : window_filter_) f = false;
    resetBuffers();
    setScissorRect(0, 0, GS_WIDTH, GS_HEIGHT);
    setDisplayPosition(xOffset, yOffset);
}

void gsScreen::setDisplayPosition(int x, int y) {
    display_x_ = x;
    display_y_ = y;
}

// Each buffer is 153600 bytes rounded up to 19 pages of 8192, so five buffers put the base at 5 x
// 155648 = 778240.
uint32_t gsScreen::textureAreaBase() const {
    return BUFFER_BYTES * (GS_MAX_BUFFERS + 1);
}

void gsScreen::finishFrame() {
    update(book_, [](book_t& b) {
        // A second call before nextDrawBuffer would otherwise count the same buffer twice.
        if (b.finished) return false;
        b.waiting++;
        b.finished = true;
        return true;
    });
}

bool gsScreen::drawBufferFree() const {
    return free_count(unpack(book_.load())) > 0;
}

void gsScreen::nextDrawBuffer() {
    book_t now;
    bool moved = update(book_, [](book_t& b) {
        // free_count is taken with the drawn buffer still among the waiting: four buffers, shown 0
        // and waiting 3 leave none, so drawing stays on the finished buffer.
        if (!b.finished || free_count(b) <= 0) return false;
        b.finished = false;
        return true;
    }, &now);
    if (moved) {
        setDrawBuffer(draw_index(now));
        window_filter_[draw_index(now)] = false;
    }
}

bool gsScreen::frameReady() const {
    return unpack(book_.load()).waiting > 0;
}

void gsScreen::showNextFrame() {
    update(book_, [](book_t& b) {
        if (b.waiting == 0) return false;
        // shown + waiting stays the same, so the draw index does not move.
        b.shown = (b.shown + 1) % b.count;
        b.waiting--;
        return true;
    });
}

void gsScreen::resetBuffers() {
    book_t b = unpack(book_.load());
    b = {0, 0, false, b.count};
    book_.store(pack(b));
    setDrawBuffer(draw_index(b));
    window_filter_[draw_index(b)] = false;
}

void gsScreen::setWindowFilter(bool on) {
    window_filter_[drawBufferIndex()] = on;
}

bool gsScreen::shownFiltered() const {
    return window_filter_[shownBufferIndex()];
}

const uint16_t* gsScreen::shownPicture() {
    const uint16_t* shown = shownPixels();
    int dx = display_x_ - GS_HOME_X;
    int dy = display_y_ - (tv_mode_ == GS_TV_PAL ? GS_HOME_Y_PAL : GS_HOME_Y_NTSC);
    // At the home position the shown buffer itself is returned, not picture_.
    if (dx == 0 && dy == 0) return shown;
    // Opaque black, as the kit clears.
    constexpr uint16_t BLACK = 0x8000;
    std::fill(picture_, picture_ + GS_WIDTH * GS_HEIGHT, BLACK);
    // Source columns and rows that land inside the frame.
    int x0 = std::max(0, -dx), x1 = std::min(GS_WIDTH, GS_WIDTH - dx);
    int y0 = std::max(0, -dy), y1 = std::min(GS_HEIGHT, GS_HEIGHT - dy);
    for (int y = y0; y < y1 && x0 < x1; y++)
        std::memcpy(picture_ + (y + dy) * GS_WIDTH + x0 + dx, shown + y * GS_WIDTH + x0,
                    size_t(x1 - x0) * sizeof(uint16_t));
    return picture_;
}

void gsScreen::waitVSync() {
    video_wait_vblank();
    showInWindow();
    video_pump_events();
}

void gsScreen::waitDrawBufferFree() {
    if (video_headless()) {
        if (frameReady()) waitVSync();
    } else {
        showInWindow();
        video_pump_events();
    }
    for (int i = 0; i < 2 * GS_MAX_BUFFERS && !drawBufferFree() && !video_power_off(); i++)
        waitVSync();
}

void gsScreen::addVSyncHandler(gsVSyncHandler handler) {
    for (auto& h : handlers_) {
        // Declared inside the loop because a failed exchange writes the slot's value into empty;
        // with all eight slots taken the handler is not added.
        gsVSyncHandler empty = nullptr;
        if (h.compare_exchange_strong(empty, handler)) return;
    }
}

int gsScreen::bufferCount() const {
    return unpack(book_.load()).count;
}

int gsScreen::shownBufferIndex() const {
    return unpack(book_.load()).shown;
}

int gsScreen::buffersWaiting() const {
    return unpack(book_.load()).waiting;
}

int gsScreen::buffersFree() const {
    return free_count(unpack(book_.load()));
}

void gsScreen::vblank(void* self) {
    for (auto& h : static_cast<gsScreen*>(self)->handlers_) {
        gsVSyncHandler handler = h.load();
        if (handler) handler();
    }
}

void gsScreen::showInWindow() {
    if (video_mode() != VIDEO_MODE_WINDOW) return;
    uint32_t frame = video_frame_count();
    // At most one present per host frame; the initial ~0u lets the first call through.
    if (frame == shown_in_window_) return;
    shown_in_window_ = frame;
    video_present(shownPicture(), shownFiltered());
}
