// The option values that rova and rova-bench share: what each accepts, and that a
// refused value leaves the output as it was.
#include <gtest/gtest.h>

#include <string>

#include "system/options.h"

namespace {

struct count_case {
    const char* text;
    bool ok;
    int value;  // when ok
};

TEST(Options, Counts) {
    // Leading zeros are accepted, as is 2147483647, while one more than that, zero, a sign, a
    // trailing space or the empty string are refused.
    const count_case cases[] = {
        {"1", true, 1},       {"300", true, 300},      {"007", true, 7},         {"2147483647", true, 2147483647},
        {"0", false, 0},      {"-1", false, 0},        {"2147483648", false, 0}, {"", false, 0},
        {"12x", false, 0},    {"x", false, 0},         {"5 ", false, 0},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The -7 shows that a refused count leaves the output as it was.
        int v = -7;
        EXPECT_EQ(options_parse_count(c.text, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -7);
    }
}

struct shot_case {
    const char* text;
    bool ok;
    int frame;
    const char* path;
};

TEST(Options, Shots) {
    // The path is everything after the first colon, so "12:dir/b:c.png" gives frame 12 and path
    // "dir/b:c.png".
    const shot_case cases[] = {
        {"5:a.png", true, 5, "a.png"},
        {"12:dir/b:c.png", true, 12, "dir/b:c.png"},
        {"5", false, 0, ""},
        {"5:", false, 0, ""},
        {":a.png", false, 0, ""},
        {"0:a.png", false, 0, ""},
        {"x:a.png", false, 0, ""},
    };
    for (const shot_case& c : cases) {
        SCOPED_TRACE(c.text);
        int frame = -7;
        // A refused shot must leave frame at -7 and the path null or empty, because both read as
        // "".
        const char* path = nullptr;
        EXPECT_EQ(options_parse_shot(c.text, &frame, &path), c.ok);
        EXPECT_EQ(frame, c.ok ? c.frame : -7);
        EXPECT_EQ(std::string(path ? path : ""), c.path);
    }
}

TEST(Options, RegionsAndRenderers) {
    const struct {
        const char* text;
        bool ok;
        char region;
    } regions[] = {{"E", true, 'E'}, {"U", true, 'U'}, {"J", true, 'J'}, {"X", false, 0},
                   {"e", false, 0},  {"EU", false, 0}, {"", false, 0}};
    for (const auto& c : regions) {
        SCOPED_TRACE(std::string("region ") + c.text);
        char r = '?';
        EXPECT_EQ(options_parse_region(c.text, &r), c.ok);
        EXPECT_EQ(r, c.ok ? c.region : '?');
    }
    const struct {
        const char* text;
        bool ok;
        int renderer;
    } renderers[] = {{"line", true, 0}, {"cell", true, 1}, {"fast", false, 0}, {"Line", false, 0}, {"", false, 0}};
    for (const auto& c : renderers) {
        SCOPED_TRACE(std::string("renderer ") + c.text);
        int r = -7;
        EXPECT_EQ(options_parse_renderer(c.text, &r), c.ok);
        EXPECT_EQ(r, c.ok ? c.renderer : -7);
    }
}

// A refused value comes with the reason the message gives; each kind of fault its own.
TEST(Options, RefusalsSayWhy) {
    const struct {
        const char* name;
        bool (*parse)(const char* text, const char** why);
        const char* text;
        const char* reason;  // a part of the reason
    } cases[] = {
        {"count 0", [](const char* t, const char** w) { int v; return options_parse_count(t, &v, w); }, "0", "count from 1"},
        {"count -1", [](const char* t, const char** w) { int v; return options_parse_count(t, &v, w); }, "-1", "negative"},
        {"count text", [](const char* t, const char** w) { int v; return options_parse_count(t, &v, w); }, "ten", "not a number"},
        {"count empty", [](const char* t, const char** w) { int v; return options_parse_count(t, &v, w); }, "", "empty"},
        {"count too large", [](const char* t, const char** w) { int v; return options_parse_count(t, &v, w); },
         "99999999999999999999", "too large"},
        {"shot without colon",
         [](const char* t, const char** w) { int f; const char* p; return options_parse_shot(t, &f, &p, w); }, "x.png",
         "FRAME:PATH"},
        {"shot without path",
         [](const char* t, const char** w) { int f; const char* p; return options_parse_shot(t, &f, &p, w); }, "5:",
         "no file name"},
        {"shot without frame",
         [](const char* t, const char** w) { int f; const char* p; return options_parse_shot(t, &f, &p, w); }, ":a.png",
         "no frame"},
        {"shot of frame 0",
         [](const char* t, const char** w) { int f; const char* p; return options_parse_shot(t, &f, &p, w); }, "0:a.png",
         "from 1"},
        {"region", [](const char* t, const char** w) { char r; return options_parse_region(t, &r, w); }, "e", "E (Europe)"},
        {"renderer", [](const char* t, const char** w) { int r; return options_parse_renderer(t, &r, w); }, "tile",
         "line or cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* why = nullptr;
        EXPECT_FALSE(c.parse(c.text, &why));
        // A refusal must set why; the check then needs only the given part of the reason to appear
        // in it.
        ASSERT_NE(why, nullptr);
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    }
}

struct out_case {
    int last;
    int frames[3];
};

// The pictures a headless run saves by itself, up to the largest last frame.
TEST(Options, OutFrames) {
    // The three frames are last/3, 2*last/3 and last, each rounded down. For 300 that gives 100,
    // 200, 300; for 2 it gives 0, 1, 2. For 2147483647 the middle frame is 4294967294/3 =
    // 1431655764, which an int holding 2*last could not reach.
    const out_case cases[] = {
        {1, {0, 0, 1}},
        {2, {0, 1, 2}},
        {300, {100, 200, 300}},
        {1073741824, {357913941, 715827882, 1073741824}},
        {2147483647, {715827882, 1431655764, 2147483647}},
    };
    for (const out_case& c : cases) {
        SCOPED_TRACE(c.last);
        // The -1 start values show that every slot is written.
        int out[3] = {-1, -1, -1};
        options_out_frames(c.last, out);
        EXPECT_EQ(out[0], c.frames[0]);
        EXPECT_EQ(out[1], c.frames[1]);
        EXPECT_EQ(out[2], c.frames[2]);
    }
}

}  // namespace
