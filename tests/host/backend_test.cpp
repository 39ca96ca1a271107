// The host without a desktop, as rova-bench has it: the headless defaults of the
// backend, and the process's wake-up, thread and end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/backend.h"
#include "host/signals.h"
#include "host/video.h"

namespace {

// Counts calls to count_blank; SetUp zeroes it so each test sees only its own blanks.
int blanks = 0;

void count_blank(void*) {
    blanks++;
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test then reaches video, pads and songs through the headless backend.
        host_backend = host_backend_headless;
        blanks = 0;
    }
    void TearDown() override {
        // Passes the same owner pointer that the tests gave to video_open, restores headless mode,
        // and drops the DISPLAY that the :99 test sets, so that no later test inherits them.
        video_close(this);
        video_request_mode(VIDEO_MODE_HEADLESS);
        unsetenv("DISPLAY");
    }
};

TEST_F(Headless, AWindowAskedForOpensTheVirtualDisplayAndSaysWhy) {
    video_request_mode(VIDEO_MODE_WINDOW);
    testing::internal::CaptureStderr();
    // Asked for a window, the headless backend answers with the headless mode and prints the
    // reason once on stderr.
    EXPECT_EQ(video_open(60, count_blank, this), VIDEO_MODE_HEADLESS);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "video: no window (this program has no window); running headless\n");
    EXPECT_TRUE(video_headless());
    // The virtual display: each wait is one vertical blank, at once.
    uint32_t frames = video_frame_count();
    // Each wait runs the blank callback once and moves the frame counter by one, so two waits give
    // 2 and 2; the unsigned difference stays right even if the counter wraps.
    video_wait_vblank();
    video_wait_vblank();
    EXPECT_EQ(blanks, 2);
    EXPECT_EQ(video_frame_count() - frames, 2u);
}

TEST_F(Headless, ADisplayInTheEnvironmentStillMeansNoWindow) {
    setenv("DISPLAY", ":99", 1);
    // With AUTO, a set DISPLAY still gives headless, and nothing is printed because no window was
    // asked for.
    video_request_mode(VIDEO_MODE_AUTO);
    EXPECT_TRUE(video_headless());
    testing::internal::CaptureStderr();
    EXPECT_EQ(video_open(50, count_blank, this), VIDEO_MODE_HEADLESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing was asked that failed";
}

TEST_F(Headless, PadsStandPluggedInAndSongsAreRefused) {
    pad_host_input pads[3] = {};
    host_backend.pads_sample(pads, 3);
    for (const pad_host_input& p : pads) {
        EXPECT_EQ(p.plugged, 1);
        EXPECT_EQ(p.buttons, 0);
    }
    // Filled beforehand to show that a refused song_load leaves the caller's buffer untouched.
    char title[16] = "unchanged";
    const char song[] = "M.K.";
    EXPECT_EQ(host_backend.song_load(song, 4, title, int(sizeof title)), -1);
    EXPECT_STREQ(title, "unchanged");
    int16_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(host_backend.song_render(out, 2), -1);
    EXPECT_FALSE(host_backend.audio_open(48000, 1024, nullptr)) << "no sound device";
}

void* wake_after_start(void*) {
    host_wake();
    return nullptr;
}

TEST(HostProcess, AThreadOfItsOwnWakesTheWaiter) {
    ASSERT_EQ(host_wake_open(), 0);
    ASSERT_EQ(host_thread_start(wake_after_start, nullptr), 0);
    EXPECT_TRUE(host_wake_wait());
    // Wake-ups sent before the wait are kept for it.
    host_wake();
    EXPECT_TRUE(host_wake_wait());
    host_wake_close();
    // Once the channel is closed, the wait returns false instead of blocking.
    EXPECT_FALSE(host_wake_wait()) << "a closed channel wakes no one";
}

TEST(HostProcess, TheMainThreadIsTheOneMarked) {
    host_mark_main_thread();
    EXPECT_TRUE(host_on_main_thread());
    bool other = true;
    ASSERT_EQ(host_wake_open(), 0);
    struct probe {
        bool* answer;
    } p{&other};
    // The lambda captures nothing, so it converts to the plain function pointer that
    // host_thread_start takes; it stores its answer before waking, so the main thread reads it
    // only after the wait.
    ASSERT_EQ(host_thread_start(
                  [](void* arg) -> void* {
                      *static_cast<probe*>(arg)->answer = host_on_main_thread();
                      host_wake();
                      return nullptr;
                  },
                  &p),
              0);
    ASSERT_TRUE(host_wake_wait());
    EXPECT_FALSE(other);
    host_wake_close();
}

TEST(HostProcessDeathTest, TheEndClosesTheDesktopAndKeepsTheStatus) {
    // The threadsafe style runs the death test in a fresh run of the test binary, since earlier
    // tests here have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // host_exit must call the backend's shutdown hook, whose stderr line is matched, and end with
    // status 7.
    EXPECT_EXIT(
        {
            host_backend.shutdown = [] { std::fprintf(stderr, "desktop closed\n"); };
            std::printf("unflushed");
            host_exit(7);
        },
        ::testing::ExitedWithCode(7), "desktop closed\n");
}

}  // namespace
