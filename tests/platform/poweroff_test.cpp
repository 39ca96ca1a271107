/*
 * Runs a headless console in a gtest death-test child, switches it off by one of several routes,
 * and checks the child's exit status and stderr. The routes are SIGTERM, SIGINT, SIGHUP, a
 * window-close request and a headless power-off request. The stderr regex checks order: the
 * callback set with poweroffSetCallback must print before the shutdown hook. Other tests check the
 * final status. poweroff_finish keeps the program's status, except that a nonzero hook status
 * replaces a zero one. Without poweroffInit, SIGTERM kills the process as usual.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "host/video.h"
#include "platform/poweroff.h"

namespace {

// What the system's callback and the shutdown hook leave behind, told on stderr so the
// parent sees the order.
void callback(void*) {
    std::fprintf(stderr, "callback ran\n");
}

int hook(void*) {
    std::fprintf(stderr, "hook ran\n");
    return 0;
}

// A shutdown hook whose last write failed.
int failing_hook(void*) {
    std::fprintf(stderr, "hook failed\n");
    return 8;
}

// The console as the program has it: the service started, then its main loop waits for
// vertical blanks until the power-off ends the process.
[[noreturn]] void run_console(void (*switch_off)()) {
    video_request_mode(VIDEO_MODE_HEADLESS);
    // Status 90 can never match the expected 0 or 8, so an init failure reports as a wrong exit
    // code instead of passing.
    if (poweroffInit() != 0) std::_Exit(90);
    poweroffSetCallback(callback, nullptr);
    poweroff_set_shutdown_hook(hook, nullptr);
    // The switch-off comes only after both registrations, so the power-off already sees the
    // callback and the hook when it is requested.
    switch_off();
    // Nothing breaks out of this loop, which [[noreturn]] requires; the child may end only by the
    // power-off ending the process.
    for (;;) video_wait_vblank();
}

struct switch_off_case {
    const char* name;
    void (*switch_off)();
};

const switch_off_case SWITCH_OFF_CASES[] = {
    {"SIGTERM", [] { kill(getpid(), SIGTERM); }},
    {"SIGINT", [] { kill(getpid(), SIGINT); }},
    {"SIGHUP, the terminal closed", [] { kill(getpid(), SIGHUP); }},
    {"the window closing", [] { video_request_power_off(); }},
    {"the end of a headless run", [] { poweroff_request(); }},
};

TEST(PowerOffDeathTest, RunsTheCallbackThenTheHookAndEndsCleanly) {
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const switch_off_case& c : SWITCH_OFF_CASES) {
        SCOPED_TRACE(c.name);
        // The regex needs "callback ran" immediately followed by "hook ran", so a hook printed
        // first, or either one missing, fails the case.
        EXPECT_EXIT(run_console(c.switch_off), ::testing::ExitedWithCode(0), "callback ran\nhook ran\n");
    }
}

TEST(PowerOffDeathTest, FinishingFromTheProgramKeepsItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            video_request_mode(VIDEO_MODE_HEADLESS);
            poweroffInit();
            poweroffSetCallback(callback, nullptr);
            poweroff_set_shutdown_hook(hook, nullptr);
            poweroff_request();
            poweroff_finish(5);
        },
        ::testing::ExitedWithCode(5), "callback ran\nhook ran\n");
}

TEST(PowerOffDeathTest, AFailedLastWriteEndsWithTheHooksStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct status_case { const char* name; int asked; int ends; };
    // A zero status from the run gives way to the hook's 8, while an earlier failure's 5 is kept
    // over the hook's status.
    const status_case cases[] = {{"a run that went well", 0, 8}, {"a run that failed already", 5, 5}};
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                video_request_mode(VIDEO_MODE_HEADLESS);
                poweroffInit();
                poweroff_set_shutdown_hook(failing_hook, nullptr);
                poweroff_request();
                poweroff_finish(c.asked);
            },
            ::testing::ExitedWithCode(c.ends), "hook failed\n");
    }
    // The window closing finishes with the hook's status too.
    EXPECT_EXIT(
        {
            video_request_mode(VIDEO_MODE_HEADLESS);
            poweroffInit();
            poweroff_set_shutdown_hook(failing_hook, nullptr);
            video_request_power_off();
            for (;;) video_wait_vblank();
        },
        ::testing::ExitedWithCode(8), "hook failed\n");
}

TEST(PowerOffDeathTest, WithoutTheServiceASignalStillKills) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This child never calls poweroffInit, so SIGTERM keeps its default action and the process
    // dies of the signal with exit code unset.
    EXPECT_EXIT(kill(getpid(), SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
