// The window path of rova's display on SDL's dummy drivers: a window opens in place of
// the virtual display, its timer brings the vertical blanks, the pads take the keyboard
// (a tap shorter than a frame included), the kit's pictures are scaled filtered or to the
// nearest pixel, and a closed window or SDL_QUIT is the power-off.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "desktop/parts.h"
#include "host/audio.h"
#include "host/backend.h"
#include "host/video.h"
#include "platform/gsScreen.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "platform/poweroff.h"

namespace {

std::atomic<int> blanks{0};

void count_blank(void*) {
    blanks++;
}

struct seen_events {
    int quits = 0;
    int window_events = 0;
};

void listen(const SDL_Event* event, void* arg) {
    seen_events* seen = static_cast<seen_events*>(arg);
    if (event->type == SDL_QUIT) seen->quits++;
    if (event->type == SDL_WINDOWEVENT) seen->window_events++;
}

int power_off_calls = 0;

// The window the display opened: the latest one SDL knows.
SDL_Window* open_window() {
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 100; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
    return found;
}

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ROVA_HEADLESS");
    }
    void SetUp() override {
        video_clear_power_off();
        power_off_calls = 0;
        video_set_power_off_callback([](void*) { power_off_calls++; }, nullptr);
        video_request_mode(VIDEO_MODE_WINDOW, 2);
        ASSERT_EQ(video_open(60, count_blank, this), VIDEO_MODE_WINDOW) << SDL_GetError();
    }
    void TearDown() override {
        video_close(this);
        video_set_power_off_callback(nullptr, nullptr);
        video_clear_power_off();
        video_request_mode(VIDEO_MODE_HEADLESS);
    }
};

TEST_F(Window, OpensInPlaceOfTheVirtualDisplay) {
    EXPECT_EQ(video_mode(), VIDEO_MODE_WINDOW);
    EXPECT_FALSE(video_headless());
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SDL_Window* window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "ROVA");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);   // magnified twice, as asked
    EXPECT_EQ(h, 480);
    std::vector<uint16_t> picture(320 * 240, 0x001F);
    video_present(picture.data());
    video_close(this);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "closing the display closes the window";
}

TEST_F(Window, TheTimerBringsTheVerticalBlanks) {
    int before = blanks.load();
    uint32_t frames = video_frame_count();
    for (int i = 0; i < 3; i++) video_wait_vblank();
    EXPECT_GE(blanks.load() - before, 3);
    EXPECT_GE(video_frame_count() - frames, 3u);
}

TEST_F(Window, QuitAndClosedWindowSwitchTheConsoleOff) {
    struct close_case {
        const char* name;
        SDL_Event event;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event closed{};
    closed.type = SDL_WINDOWEVENT;
    closed.window.event = SDL_WINDOWEVENT_CLOSE;
    closed.window.windowID = SDL_GetWindowID(open_window());
    const close_case cases[] = {{"SDL_QUIT", quit}, {"window closed", closed}};
    for (const close_case& c : cases) {
        SCOPED_TRACE(c.name);
        video_clear_power_off();
        power_off_calls = 0;
        // What the window's opening queued goes first.
        video_pump_events();
        EXPECT_FALSE(video_power_off());
        seen_events seen;
        ASSERT_EQ(video_add_event_listener(listen, &seen), 0);
        SDL_Event e = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        video_pump_events();
        EXPECT_TRUE(video_power_off());
        EXPECT_EQ(power_off_calls, 1);
        EXPECT_EQ(seen.quits + seen.window_events, 1) << "the listener sees the event too";
        // After the power-off no wait blocks.
        video_wait_vblank();
        video_remove_event_listener(listen, &seen);
    }
}

int four_blanks() {
    return 4;
}

// A window's display ends at the run's last frame: the clock brings no blank after it,
// even one that jumps past it, and the waits return at once from then on, so the program
// meets that frame.
TEST_F(Window, TheDisplayStopsAtTheLastFrame) {
    video_set_clock_jump(four_blanks);
    // A tick already under way may still bring one blank.
    video_wait_vblank();
    uint32_t start = video_frame_count();
    uint32_t last = start + 10;
    video_set_last_frame(last);
    std::vector<uint32_t> seen;
    while (seen.size() < 8) {
        video_wait_vblank();
        seen.push_back(video_frame_count());
    }
    video_set_last_frame(0);
    video_set_clock_jump(nullptr);
    // Four blanks a tick from the start, then the two up to the last frame.
    EXPECT_EQ(seen.back(), last);
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i] == last || (seen[i] > start && seen[i] < last && (seen[i] - start) % 4 == 0)) << seen[i];
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]);
        }
    }
}

TEST_F(Window, PadOneIsTheKeyboardAndTheOthersWaitForControllers) {
    pad_host_input pads[PAD_COUNT];
    pad_host_sample(pads);
    EXPECT_EQ(pads[0].plugged, 1);
    EXPECT_EQ(pads[0].buttons, 0);
    for (int i = 1; i < PAD_COUNT; i++) {
        SCOPED_TRACE(testing::Message() << "pad " << i + 1);
        EXPECT_EQ(pads[i].plugged, 0);
    }
}

TEST_F(Window, AKeyTappedBetweenTwoSamplesCountsForOne) {
    // What the window's opening queued goes first.
    video_pump_events();
    pad_host_input pads[PAD_COUNT];
    pad_host_sample(pads);
    ASSERT_EQ(pads[0].buttons, 0);
    // X goes down and up again before the next sample: the keyboard's state shows it
    // released by then.
    SDL_Event down{}, up{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = SDL_SCANCODE_X;
    up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
    ASSERT_EQ(SDL_PushEvent(&up), 1) << SDL_GetError();
    video_pump_events();
    pad_host_sample(pads);
    EXPECT_EQ(pads[0].buttons, PAD_BUTTON_CROSS) << "the tap is seen by the next sample";
    pad_host_sample(pads);
    EXPECT_EQ(pads[0].buttons, 0) << "and by that one only";
}

TEST_F(Window, TheStreamPlaysOnTheSoundDevice) {
    ASSERT_EQ(pcm_init(1), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the stream opens the sound device in a window";
    std::vector<int16_t> left(800, 1000), right(800, -1000);
    EXPECT_EQ(pcm_enqueue(left.data(), right.data(), 800, 0), 800);
    pcm_quit();
    audio_shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// The kit shows its pictures in the window: a picture marked with the Video Filter is
// scaled up with bilinear filtering, any other to the nearest pixel.
class WindowPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("ROVA_HEADLESS");
    }
    void SetUp() override {
        video_clear_power_off();
        video_request_mode(VIDEO_MODE_WINDOW, 2);
        screen = new gsScreen;
        ASSERT_TRUE(screen->ready());
        ASSERT_EQ(video_mode(), VIDEO_MODE_WINDOW) << SDL_GetError();
    }
    void TearDown() override {
        delete screen;
        video_request_mode(VIDEO_MODE_HEADLESS);
    }
    gsScreen* screen = nullptr;
};

// Window pixels of one row that are neither the picture's white nor its black.
int blended_pixels(SDL_Renderer* renderer, int y, int width) {
    std::vector<uint32_t> row(static_cast<size_t>(width));
    SDL_Rect r{0, y, width, 1};
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, row.data(), width * 4) != 0) return -1;
    int n = 0;
    for (uint32_t p : row) {
        uint32_t green = p >> 8 & 0xFF;
        n += green != 0 && green != 0xFF;
    }
    return n;
}

TEST_F(WindowPicture, TheVideoFilterScalesWithFilteringAndElseToTheNearestPixel) {
    struct scale_case {
        const char* name;
        bool filter;
        bool blended;
    };
    const scale_case cases[] = {{"filter off", false, false}, {"filter on", true, true}, {"off again", false, false}};
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.name);
        // White on the left half, black on the right, shown in a window twice as large.
        screen->drawRectFlat(0, 0, GS_WIDTH, GS_HEIGHT, 0, 0x80000000);
        screen->drawRectFlat(0, 0, GS_WIDTH / 2, GS_HEIGHT, 0, 0x80FFFFFF);
        screen->setWindowFilter(c.filter);
        screen->finishFrame();
        screen->nextDrawBuffer();
        screen->showNextFrame();
        screen->waitVSync();
        SDL_Renderer* renderer = SDL_GetRenderer(open_window());
        ASSERT_NE(renderer, nullptr);
        int w = 0, h = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &w, &h), 0);
        ASSERT_EQ(w, 2 * GS_WIDTH);
        int blended = blended_pixels(renderer, h / 2, w);
        ASSERT_GE(blended, 0) << SDL_GetError();
        if (c.blended) EXPECT_GT(blended, 0) << "filtering blends the edge";
        else EXPECT_EQ(blended, 0) << "the nearest pixel keeps the edge sharp";
    }
}

// The window system going away under a running console (a broken connection, the window
// destroyed by another program) is a close: the power-off's last writes run at once, on
// the thread that met it, while SDL's video is still as it was, and the process ends
// cleanly. Xlib's handlers on a real display call the same function; SDL's dummy driver
// has no connection to lose.
TEST(WindowLostDeathTest, IsACloseThatFinishesAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            video_request_mode(VIDEO_MODE_WINDOW, 1);
            if (video_open(60, count_blank, nullptr) != VIDEO_MODE_WINDOW) std::_Exit(90);
            if (poweroffInit() != 0) std::_Exit(91);
            poweroff_set_shutdown_hook(
                [](void*) {
                    std::fprintf(stderr, "hook ran, video %s\n", SDL_WasInit(SDL_INIT_VIDEO) ? "untouched" : "closed");
                    return 0;
                },
                nullptr);
            desktop_window_lost("the test's display went away");
            std::_Exit(92);
        },
        ::testing::ExitedWithCode(0),
        "rova: the test's display went away; the console switches off\nhook ran, video untouched\n");
}

TEST(WindowLostDeathTest, LeavesSdlAloneFromThenOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without the power-off service nothing finishes here: the call returns, the display's
    // waits return at once, and neither the picture nor the event pump reaches SDL.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            video_request_mode(VIDEO_MODE_WINDOW, 1);
            if (video_open(60, count_blank, nullptr) != VIDEO_MODE_WINDOW) std::_Exit(90);
            desktop_window_lost("gone");
            if (!video_power_off()) std::_Exit(93);
            video_wait_vblank();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            seen_events seen;
            video_add_event_listener(listen, &seen);
            video_pump_events();
            std::vector<uint16_t> picture(320 * 240, 0x001F);
            video_present(picture.data());
            std::_Exit(seen.quits == 0 ? 0 : 94);
        },
        ::testing::ExitedWithCode(0), "rova: gone; the console switches off\n");
}

}  // namespace

namespace {

// A display number that no server answers: no socket file, and its abstract socket free.
std::string display_without_server() {
    for (int n = 3000 + getpid() % 1000; n < 6000; n++) {
        std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(path.c_str(), F_OK) == 0) continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool free_number =
            fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address),
                            socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0;
        if (fd >= 0) close(fd);
        if (free_number) return ":" + std::to_string(n);
    }
    return "";
}

bool sdl_has_driver(const char* name) {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++)
        if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) return true;
    return false;
}

struct driver_case {
    const char* name;
    const char* driver;  // SDL_VIDEODRIVER, or null
    bool window;
};

}  // namespace

// A video driver that shows nothing (SDL's offscreen and dummy drivers) is a display
// only when it was chosen by name; SDL's own fall-back to it where no display answered
// means that there is none, and the program runs headless, saying so.
TEST(WindowDriver, ADriverThatShowsNothingIsADisplayOnlyWhenChosen) {
    std::string no_server = display_without_server();
    ASSERT_FALSE(no_server.empty());
    const driver_case cases[] = {
        {"dummy, chosen", "dummy", true},
        {"offscreen, chosen", "offscreen", true},
        {"none chosen, and no server behind DISPLAY", nullptr, false},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.driver && !sdl_has_driver(c.driver)) continue;
        unsetenv("ROVA_HEADLESS");
        unsetenv("WAYLAND_DISPLAY");
        if (c.driver) {
            setenv("SDL_VIDEODRIVER", c.driver, 1);
            unsetenv("DISPLAY");
        } else {
            unsetenv("SDL_VIDEODRIVER");
            setenv("DISPLAY", no_server.c_str(), 1);
            // Without a runtime folder no Wayland server can be reached either, and the
            // Wayland library would say so on stderr if it were asked.
            unsetenv("XDG_RUNTIME_DIR");
        }
        video_request_mode(VIDEO_MODE_AUTO);
        EXPECT_FALSE(video_headless()) << "a display is there to be tried";
        testing::internal::CaptureStderr();
        int mode = video_open(60, count_blank, &blanks);
        std::string err = testing::internal::GetCapturedStderr();
        video_close(&blanks);
        if (c.window) {
            EXPECT_EQ(mode, VIDEO_MODE_WINDOW) << err;
        } else {
            EXPECT_EQ(mode, VIDEO_MODE_HEADLESS);
            EXPECT_NE(err.find("video: no window ("), std::string::npos) << err;
            EXPECT_NE(err.find("); running headless\n"), std::string::npos) << err;
            EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << "a driver that cannot connect is not tried\n"
                                                                      << err;
            EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "nothing of the unseen window stays";
        }
    }
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    video_request_mode(VIDEO_MODE_HEADLESS);
}

// The window's socket may break at any time (its server ends): a write to a connection
// whose other end is gone then fails, and the process is not ended by SIGPIPE.
TEST(WindowExitDeathTest, ABrokenConnectionFailsAWriteInsteadOfEndingTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            signal(SIGPIPE, SIG_DFL);
            video_request_mode(VIDEO_MODE_WINDOW, 1);
            if (video_open(60, count_blank, nullptr) != VIDEO_MODE_WINDOW) std::_Exit(90);
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::_Exit(91);
            close(ends[1]);
            ssize_t n = write(ends[0], "x", 1);
            std::_Exit(n < 0 && errno == EPIPE ? 0 : 92);
        },
        ::testing::ExitedWithCode(0), "");
}

// A program that ends with exit() while its window is open (the fatal box does) ends with
// the status it asked for: the vertical-blank timer does not outlive it.
TEST(WindowExitDeathTest, ExitWithTheWindowOpenKeepsItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            video_request_mode(VIDEO_MODE_WINDOW, 1);
            if (video_open(60, count_blank, nullptr) != VIDEO_MODE_WINDOW) std::_Exit(90);
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "");
}

// SDL's video start-up on a live X server reaches D-Bus, whose library keeps a block for
// the life of the process; the leak checker of a sanitizer build is told that it is
// libdbus's own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// An authority file of one MIT-MAGIC-COOKIE-1 entry that stands for every display on
// every host (family "wild", no display number), as xauth writes them.
bool write_cookie(const std::string& path, const std::string& cookie) {
    std::string b;
    auto field = [&b](const std::string& bytes) {
        b += char(bytes.size() >> 8);
        b += char(bytes.size() & 0xFF);
        b += bytes;
    };
    b += "\xFF\xFF";
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    std::ofstream f(path, std::ios::binary);
    f << b;
    return bool(f.flush());
}

// A virtual X server that takes only the clients that show the cookie in `authority`.
struct x_server_with_cookie {
    pid_t pid = -1;
    std::string display;

    bool start(const std::string& authority) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", authority.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display's number once it takes clients.
        std::string number;
        char c;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
        return !display.empty();
    }
    ~x_server_with_cookie() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

struct authority_case {
    const char* name;
    const char* authority;  // the client's XAUTHORITY, in the test's folder
    const char* refusal;    // the server's reason, or null when the window opens
};

const authority_case AUTHORITY_CASES[] = {
    {"a wrong cookie", "wrong", "Invalid MIT-MAGIC-COOKIE-1 key"},
    {"no authority file", "missing", "Authorization required, but no authorization protocol specified"},
    {"the server's cookie", "right", nullptr},
};

// The lines of `text`, blank ones included.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

}  // namespace

// An X server that refuses the connection (a wrong cookie, or none where it wants one)
// is a display that opens no window: it is said in the one line of the display, with the
// server's reason, and Xlib's own report of it (and its blank line) reaches stderr only
// as the log. Needs Xvfb.
TEST(WindowDriver, ADisplayThatRefusesTheConnectionIsSaidInOneLine) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no display to refuse the connection";
    char folder[] = "/tmp/rova-authority-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    ASSERT_TRUE(write_cookie(dir + "/server", std::string("0123456789abcdef", 16)));
    ASSERT_TRUE(write_cookie(dir + "/right", std::string("0123456789abcdef", 16)));
    ASSERT_TRUE(write_cookie(dir + "/wrong", std::string("fedcba9876543210", 16)));
    {
        x_server_with_cookie x;
        ASSERT_TRUE(x.start(dir + "/server"));
        for (const authority_case& c : AUTHORITY_CASES) {
            SCOPED_TRACE(c.name);
            unsetenv("ROVA_HEADLESS");
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("XDG_RUNTIME_DIR");
            setenv("DISPLAY", x.display.c_str(), 1);
            setenv("XAUTHORITY", (dir + "/" + c.authority).c_str(), 1);
            video_request_mode(VIDEO_MODE_AUTO);
            testing::internal::CaptureStderr();
            int mode = video_open(60, count_blank, &blanks);
            std::string err = testing::internal::GetCapturedStderr();
            video_close(&blanks);
            if (!c.refusal) {
                EXPECT_EQ(mode, VIDEO_MODE_WINDOW) << err;
                EXPECT_EQ(err, "");
                continue;
            }
            EXPECT_EQ(mode, VIDEO_MODE_HEADLESS);
            std::vector<std::string> lines = lines_of(err);
            std::vector<std::string> ours, others;
            for (const std::string& line : lines) (line.rfind("video: ", 0) == 0 ? ours : others).push_back(line);
            ASSERT_EQ(ours.size(), 1u) << err;
            EXPECT_EQ(ours[0].rfind("video: no window (", 0), 0u) << err;
            EXPECT_NE(ours[0].find(c.refusal), std::string::npos) << "the server's reason\n" << err;
            EXPECT_EQ(ours[0].substr(ours[0].size() - 19), "); running headless") << err;
            const char* log = std::getenv("ROVA_LOG");
            if (log && std::strcmp(log, "1") == 0) {
                EXPECT_NE(err.find(std::string(c.refusal) + "\n"), std::string::npos) << "the log has it\n" << err;
            } else {
                EXPECT_TRUE(others.empty()) << "nothing raw of Xlib's\n" << err;
            }
        }
    }
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    video_request_mode(VIDEO_MODE_HEADLESS);
    std::filesystem::remove_all(dir);
}
