// The display side of the kit, headless: buffer bookkeeping, vertical blanks, the wait
// for a free buffer, power-off and screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/video.h"
#include "platform/gsScreen.h"
#include "tests/support/png_read.h"

namespace {

// Drives a gsScreen in headless video mode and checks its ring of four buffers: which buffer is
// shown, which is drawn, how many finished frames wait and how many are free, as finish, next,
// show and reset calls move them. It also checks that a display mode change clears colour and
// depth and resets the ring, and that each vertical-blank wait advances the video frame count by
// one and runs up to eight handlers in order. Further tests cover power-off making every wait
// return at once, a second thread showing frames, and screenshots of the shown buffer. The fixture
// makes a fresh screen per test; handler_calls counts count_handler runs and SetUp sets it back to
// 0.
int handler_calls = 0;
// The screen that show_handler acts on; tests that install show_handler set it, and TearDown nulls
// it before the screen is deleted.
gsScreen* showing_screen = nullptr;

void count_handler() {
    handler_calls++;
}

// What the display's handler does with the buffers: show a finished frame when one waits.
void show_handler() {
    // Showing only when frameReady holds keeps the handler from moving the ring when nothing
    // waits; with a null screen it does nothing.
    if (showing_screen && showing_screen->frameReady()) showing_screen->showNextFrame();
}

class Screen : public ::testing::Test {
protected:
    // Headless mode is asked for once per suite, before any screen is made, so every gsScreen
    // built in SetUp runs without a window.
    static void SetUpTestSuite() { video_request_mode(VIDEO_MODE_HEADLESS); }
    void SetUp() override {
        // A power-off left over from an earlier test would make every wait return at once, so it
        // is cleared before the screen is made and again in TearDown.
        video_clear_power_off();
        handler_calls = 0;
        screen = new gsScreen;
        ASSERT_TRUE(screen->ready());
        ASSERT_TRUE(video_headless());
    }
    void TearDown() override {
        showing_screen = nullptr;
        delete screen;
        video_clear_power_off();
    }

    gsScreen* screen = nullptr;
};

// Expected ring state: shown and draw are buffer indices 0-3, waiting counts finished frames not
// yet shown, and free_buffers counts the buffers that are neither shown, drawn nor waiting.
struct state {
    int shown, waiting, free_buffers, draw;
};

struct book_case {
    const char* name;
    const char* ops;   // F finish, N next draw buffer, S show next, R reset
    state after;
};

// Four buffers: 0 shown, 1 drawn, 2 and 3 free at the start.
const book_case BOOK_CASES[] = {
    {"start", "", {0, 0, 2, 1}},
    {"finished frame waits", "F", {0, 1, 2, 1}},
    {"drawing moves on", "FN", {0, 1, 1, 2}},
    {"the frame is shown", "FNS", {1, 0, 2, 2}},
    {"three frames ahead", "FNFNF", {0, 3, 0, 3}},
    {"no free buffer: drawing stays", "FNFNFN", {0, 3, 0, 3}},
    {"a show frees the oldest", "FNFNFNS", {1, 2, 1, 3}},
    {"and drawing wraps round", "FNFNFNSN", {1, 2, 0, 0}},
    {"show with nothing waiting", "S", {0, 0, 2, 1}},
    {"shows beyond the waiting ones", "FNSSS", {1, 0, 2, 2}},
    {"next before finish", "N", {0, 0, 2, 1}},
    {"finish twice counts once", "FF", {0, 1, 2, 1}},
    {"finish twice then next", "FFN", {0, 1, 1, 2}},
    {"the finished frame shown before next", "FSN", {1, 0, 2, 2}},
    {"reset", "FNFNR", {0, 0, 2, 1}},
    {"a long run keeps the counts", "FNSFNSFNSFNSFNS", {5 % 4, 0, 2, (5 + 1) % 4}},
};

// Each case starts from resetBuffers and replays its ops. Trace of FNFNFNSN: three F/N pairs
// finish buffers 1, 2 and 3, and the last N finds no free buffer, so draw stays at 3 (waiting 3,
// free 0); S shows buffer 1 and frees 0; the final N wraps draw from 3 to 0. A finished draw
// buffer counts as waiting until it is shown, so in every case of the table free + waiting + 1
// shown, plus 1 for an unfinished draw buffer, comes to 4.
TEST_F(Screen, BookkeepingFollowsTheRing) {
    for (const book_case& c : BOOK_CASES) {
        SCOPED_TRACE(c.name);
        screen->resetBuffers();
        for (const char* op = c.ops; *op; op++) {
            switch (*op) {
            case 'F': screen->finishFrame(); break;
            case 'N': screen->nextDrawBuffer(); break;
            case 'S': screen->showNextFrame(); break;
            case 'R': screen->resetBuffers(); break;
            }
        }
        EXPECT_EQ(screen->shownBufferIndex(), c.after.shown);
        EXPECT_EQ(screen->buffersWaiting(), c.after.waiting);
        EXPECT_EQ(screen->buffersFree(), c.after.free_buffers);
        EXPECT_EQ(screen->drawBufferIndex(), c.after.draw);
        // frameReady and drawBufferFree must agree with the counts, since they are the booleans
        // that the handlers and the wait loops test.
        EXPECT_EQ(screen->frameReady(), c.after.waiting > 0);
        EXPECT_EQ(screen->drawBufferFree(), c.after.free_buffers > 0);
    }
}

TEST_F(Screen, DisplayModeClearsAndResets) {
    // A full-screen draw on buffer 1, a finished frame and a move of the draw buffer to 2 leave
    // both the pixels and the ring changed, so the checks below show that setDisplayMode resets
    // both.
    screen->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 7, 0x800000F8);
    screen->finishFrame();
    screen->nextDrawBuffer();
    screen->setDisplayMode(320, 240, 12, 34, GS_PSM_CT16, 4, GS_TV_PAL, true, true, GS_PSM_CT16);
    EXPECT_EQ(screen->tvMode(), GS_TV_PAL);
    EXPECT_EQ(screen->displayX(), 12);
    EXPECT_EQ(screen->displayY(), 34);
    EXPECT_EQ(screen->shownBufferIndex(), 0);
    EXPECT_EQ(screen->drawBufferIndex(), 1);
    EXPECT_EQ(screen->buffersFree(), 2);
    // Index 160 * 240 / 2 = 19200 lies inside every buffer; one pixel per buffer is enough here
    // because the next test checks every pixel.
    for (int b = 0; b < GS_MAX_BUFFERS; b++) EXPECT_EQ(screen->colourBuffer(b)[160 * 240 / 2], 0);
    EXPECT_EQ(screen->depth(5, 5), 0);
}

// Each kind of draw leaves something that the next display mode clears, also after a
// display mode that found the buffers clear already.
struct clear_case {
    const char* name;
    void (*draw)(gsScreen&);
};

const clear_case CLEAR_CASES[] = {
    {"flat rectangle", [](gsScreen& g) { g.drawRectFlat(100, 100, 200, 200, 7, 0x800000F8); }},
    {"outline", [](gsScreen& g) { g.drawRectOutline(100, 100, 200, 200, 7, 0x800000F8); }},
    {"line", [](gsScreen& g) { g.drawLine(100, 160, 200, 100, 7, 0x800000F8); }},
    {"textured rectangle", [](gsScreen& g) {
         g.selectTexture(g.textureAreaBase(), 64, 6, 6, GS_PSM_CT16);
         g.drawRectTextured(100, 100, 200, 200, 0, 0, 64, 64, 7, 0x80808080);
     }},
    {"Gouraud rectangle", [](gsScreen& g) {
         g.selectTexture(g.textureAreaBase(), 64, 6, 6, GS_PSM_CT16);
         gsVertex a{100, 100, 0, 0, 0x80808080}, b{200, 100, 64, 0, 0x80808080};
         gsVertex c{100, 200, 0, 64, 0x80808080}, d{200, 200, 64, 64, 0x80808080};
         g.drawRectTexturedGouraud(a, b, c, d, 7);
     }},
};

TEST_F(Screen, EveryDrawIsClearedByTheNextDisplayMode) {
    for (int round = 0; round < 2; round++) {
        for (const clear_case& c : CLEAR_CASES) {
            SCOPED_TRACE(c.name);
            c.draw(*screen);
            // The draw index is read before setDisplayMode, because the display mode resets it to
            // 1.
            int drawn = screen->drawBufferIndex();
            // Each sample point lies on one shape: (150,150) inside the rectangles, (101,100) on
            // the outline's top edge, and (150,130) on the line from (100,160) to (200,100), whose
            // y falls by 0.6 per step in x. The OR is nonzero only if the draw wrote its depth
            // somewhere among them.
            EXPECT_NE(screen->depth(150, 150) | screen->depth(101, 100) | screen->depth(150, 130), 0);
            screen->setDisplayMode(320, 240, 0, 0, GS_PSM_CT16, 4, GS_TV_NTSC, true, true, GS_PSM_CT16);
            const uint16_t* buffer = screen->colourBuffer(drawn);
            for (int i = 0; i < GS_WIDTH * GS_HEIGHT; i++)
                ASSERT_EQ(buffer[i], 0) << "pixel " << i;
            for (int y = 0; y < GS_HEIGHT; y++)
                for (int x = 0; x < GS_WIDTH; x++) ASSERT_EQ(screen->depth(x, y), 0) << x << "," << y;
        }
    }
}

TEST_F(Screen, BufferCountIsHeldToTwoToFour) {
    // kept is the asked count held to 2-4 (1 becomes 2, 9 becomes 4), and free_buffers is kept
    // minus 2, because one buffer is shown and one is drawn.
    struct count_case { int asked, kept, free_buffers; };
    for (count_case c : {count_case{2, 2, 0}, {1, 2, 0}, {3, 3, 1}, {9, 4, 2}}) {
        SCOPED_TRACE(c.asked);
        screen->setDisplayMode(320, 240, 0, 0, GS_PSM_CT16, c.asked, GS_TV_NTSC, true, true, GS_PSM_CT16);
        EXPECT_EQ(screen->bufferCount(), c.kept);
        EXPECT_EQ(screen->buffersFree(), c.free_buffers);
    }
}

TEST_F(Screen, TextureAreaFollowsTheBuffers) {
    // Four colour buffers and the depth buffer of 320 x 240 x 2 bytes come first.
    EXPECT_GE(screen->textureAreaBase(), 5u * 320 * 240 * 2);
    // 5 * 320 * 240 * 2 = 768000 bytes come first, and the base must stay below 1 MiB (1048576),
    // which leaves 280576 bytes of room.
    EXPECT_LT(screen->textureAreaBase(), 1u << 20);
}

TEST_F(Screen, EachWaitIsOneVerticalBlank) {
    screen->addVSyncHandler(count_handler);
    uint32_t start = video_frame_count();
    for (int i = 1; i <= 5; i++) {
        // In headless mode each wait advances video_frame_count by exactly one and runs every
        // handler once, so after i waits both counts have grown by i.
        screen->waitVSync();
        EXPECT_EQ(handler_calls, i);
        EXPECT_EQ(video_frame_count(), start + uint32_t(i));
    }
}

TEST_F(Screen, HandlersRunInOrderUpToEight) {
    static std::string order;
    order.clear();
    // Nine handlers are offered and only the first eight are kept, so 'i' never runs; they run in
    // the order addVSyncHandler received them.
    static void (*const handlers[9])() = {
        [] { order += 'a'; }, [] { order += 'b'; }, [] { order += 'c'; }, [] { order += 'd'; },
        [] { order += 'e'; }, [] { order += 'f'; }, [] { order += 'g'; }, [] { order += 'h'; },
        [] { order += 'i'; }};
    for (auto h : handlers) screen->addVSyncHandler(h);
    screen->waitVSync();
    EXPECT_EQ(order, "abcdefgh");
}

TEST_F(Screen, HeadlessWaitForABufferTakesOneBlankForTheFinishedFrame) {
    showing_screen = screen;
    screen->addVSyncHandler(show_handler);
    for (int frame = 1; frame <= 10; frame++) {
        uint32_t before = video_frame_count();
        screen->finishFrame();
        // The test expects exactly one blank per loop. During that blank show_handler shows the
        // frame just finished, so nothing is left waiting and the shown index steps 1, 2, 3, 0,
        // ... with the frame number.
        screen->waitDrawBufferFree();
        screen->nextDrawBuffer();
        EXPECT_EQ(video_frame_count(), before + 1);
        EXPECT_EQ(screen->buffersWaiting(), 0) << "the virtual display keeps pace";
        EXPECT_EQ(screen->shownBufferIndex(), frame % 4);
    }
}

TEST_F(Screen, WaitForABufferEndsWhenNothingIsShown) {
    // No handler shows frames (as outside emulation): the wait gives up, counts intact.
    for (int i = 0; i < 6; i++) {
        screen->finishFrame();
        screen->waitDrawBufferFree();
        screen->nextDrawBuffer();
    }
    // This is the same trace as the FNFNFN book case: after three frames the ring is full, the
    // wait returns anyway, and the later nextDrawBuffer calls leave draw at 3.
    EXPECT_EQ(screen->buffersWaiting(), 3);
    EXPECT_EQ(screen->buffersFree(), 0);
    EXPECT_EQ(screen->drawBufferIndex(), 3);
}

TEST_F(Screen, PowerOffEndsEveryWait) {
    static int callbacks = 0;
    callbacks = 0;
    video_set_power_off_callback([](void*) { callbacks++; }, nullptr);
    screen->addVSyncHandler(count_handler);
    // Power-off is requested twice, yet the callback count below must be 1.
    video_request_power_off();
    video_request_power_off();
    EXPECT_TRUE(video_power_off());
    EXPECT_EQ(callbacks, 1);
    // From here no wait may pass a blank. The frame count stays put and count_handler never runs,
    // although the ring fills and waitDrawBufferFree is called with no free buffer.
    uint32_t before = video_frame_count();
    for (int i = 0; i < 5; i++) {
        screen->finishFrame();
        screen->waitDrawBufferFree();
        screen->nextDrawBuffer();
        screen->waitVSync();
    }
    EXPECT_EQ(video_frame_count(), before);
    EXPECT_EQ(handler_calls, 0);
    // The callback is cleared so that later tests do not run it.
    video_set_power_off_callback(nullptr, nullptr);
}

TEST_F(Screen, ShowingFromAnotherThreadKeepsTheCountsWhole) {
    // The main thread finishes frames while a second thread shows them as fast as it
    // can, as the timer's vertical blank does in a window. Every frame is shown once.
    constexpr int FRAMES = 20000;
    std::atomic<bool> done{false};
    std::thread vblank([&] {
        // The loop drains after done: it keeps showing while a frame is ready, so the final counts
        // see every finished frame shown.
        while (!done.load() || screen->frameReady())
            if (screen->frameReady()) screen->showNextFrame();
    });
    for (int i = 0; i < FRAMES; i++) {
        screen->finishFrame();
        while (!screen->drawBufferFree()) std::this_thread::yield();
        // The main thread busy-waits with yield, not waitDrawBufferFree, so only the other
        // thread's showNextFrame frees buffers. The assertion then checks that the draw buffer
        // never becomes the shown one, whatever the interleaving.
        screen->nextDrawBuffer();
        ASSERT_NE(screen->drawBufferIndex(), screen->shownBufferIndex());
    }
    done = true;
    vblank.join();
    EXPECT_EQ(screen->buffersWaiting(), 0);
    EXPECT_EQ(screen->buffersFree(), 2);
    // 20000 is a multiple of 4, so shown ends at 0 and draw at 1, the same as the state after a
    // reset.
    EXPECT_EQ(screen->shownBufferIndex(), FRAMES % 4);
    EXPECT_EQ(screen->drawBufferIndex(), (FRAMES + 1) % 4);
}

TEST_F(Screen, ScreenshotIsTheShownBufferWithChannelsShiftedUp) {
    // Buffer 1 is filled black, then the one pixel at (10,20) gets the test colour. The frame is
    // finished but not yet shown, so the first screenshot still holds buffer 0.
    screen->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 1, 0x80000000);
    screen->drawRectFlat(10, 20, 11, 21, 1, 0x80F88008);  // r 1, g 16, b 31
    screen->finishFrame();
    screen->nextDrawBuffer();
    std::string before = test_output_path("gskit", "shot_before.png");
    // shownPixels is written before and after showNextFrame, to prove that the screenshot follows
    // the shown buffer and not the draw buffer.
    ASSERT_EQ(video_write_png(before.c_str(), screen->shownPixels(), GS_WIDTH, GS_HEIGHT), 0);
    screen->showNextFrame();
    std::string after = test_output_path("gskit", "shot_after.png");
    ASSERT_EQ(video_write_png(after.c_str(), screen->shownPixels(), GS_WIDTH, GS_HEIGHT), 0);

    png_picture old_pic = png_read(before), pic = png_read(after);
    ASSERT_TRUE(old_pic.ok);
    ASSERT_TRUE(pic.ok);
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 240);
    EXPECT_EQ(old_pic.at(10, 20)[0], 0) << "the drawing was not shown yet";
    // Each 5-bit channel is shifted up three bits: r 1 becomes 8, g 16 becomes 128, b 31 becomes
    // 248. (11,20) lies outside the one-pixel rectangle, so its blue is 0.
    EXPECT_EQ(pic.at(10, 20)[0], 8);
    EXPECT_EQ(pic.at(10, 20)[1], 128);
    EXPECT_EQ(pic.at(10, 20)[2], 248);
    EXPECT_EQ(pic.at(11, 20)[2], 0);
}

TEST_F(Screen, ScreenshotFailuresAreReported) {
    // A folder that does not exist, a null path and null pixels each make video_write_png return a
    // negative value.
    EXPECT_LT(video_write_png("/nonexistent-folder/x.png", screen->shownPixels(), 320, 240), 0);
    EXPECT_LT(video_write_png(nullptr, screen->shownPixels(), 320, 240), 0);
    EXPECT_LT(video_write_png("/tmp/x.png", nullptr, 320, 240), 0);
}

}  // namespace
