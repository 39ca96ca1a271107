// Screenshots on the host: only a new name or a regular file takes a picture, anything
// else is refused at once and left as it was, and a failed write leaves what `>` would.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/program_files.h"
#include "host/regular_file.h"
#include "host/video.h"
#include "tests/support/png_read.h"

namespace {

// A picture with one known pixel: (3, 2) is red 31, green 0, blue 16.
std::vector<uint16_t> picture() {
    std::vector<uint16_t> p(320 * 240, 0);
    p[2 * 320 + 3] = uint16_t(31 | 16 << 10);
    return p;
}

bool holds_the_picture(const std::string& path) {
    png_picture pic = png_read(path);
    return pic.ok && pic.width == 320 && pic.height == 240 && pic.at(3, 2)[0] == 248 && pic.at(3, 2)[1] == 0 &&
           pic.at(3, 2)[2] == 128;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string read_bytes(const std::string& path) {
    std::vector<uint8_t> b = file_bytes(path);
    return std::string(b.begin(), b.end());
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t kind_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::string fresh_folder(const std::string& name) {
    std::string dir = std::string(ROVA_BINARY_DIR) + "/test-output/png/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

// What stands at the path before the picture is asked for.
enum target_kind { NEW_NAME, REGULAR_FILE, LINK_TO_FILE, NAMED_PIPE, LINK_TO_DEVICE, FOLDER, MISSING_FOLDER, DANGLING_LINK };

struct target_case {
    const char* name;
    target_kind kind;
    int result;         // of video_write_png and plat_output_check
    bool picture;       // the picture is found at the path afterwards
    mode_t left;        // what the path is afterwards (0: nothing)
};

const target_case TARGET_CASES[] = {
    {"a new name", NEW_NAME, 0, true, S_IFREG},
    {"a regular file is written over", REGULAR_FILE, 0, true, S_IFREG},
    {"a link to a regular file writes the file", LINK_TO_FILE, 0, true, S_IFLNK},
    {"a named pipe is refused at once", NAMED_PIPE, PLAT_ERR_NOT_REGULAR, false, S_IFIFO},
    {"a link to a device is refused and kept", LINK_TO_DEVICE, PLAT_ERR_NOT_REGULAR, false, S_IFLNK},
    {"a folder", FOLDER, -EISDIR, false, S_IFDIR},
    {"a folder that does not exist", MISSING_FOLDER, -ENOENT, false, 0},
    {"a link that leads nowhere", DANGLING_LINK, -ENOENT, false, S_IFLNK},
};

TEST(Screenshot, OnlyANewNameOrARegularFileTakesThePicture) {
    std::vector<uint16_t> pixels = picture();
    for (const target_case& c : TARGET_CASES) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh_folder("targets");
        std::string path = dir + "/shot.png";
        int reader = -1;
        switch (c.kind) {
        case NEW_NAME: break;
        case REGULAR_FILE: ASSERT_TRUE(write_bytes(path, "old")); break;
        case LINK_TO_FILE:
            ASSERT_TRUE(write_bytes(dir + "/real.png", "old"));
            ASSERT_EQ(symlink("real.png", path.c_str()), 0);
            break;
        case NAMED_PIPE:
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            // A reader stands by, so that a writer that opened the pipe would not wait but
            // pour the picture into it.
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            break;
        case LINK_TO_DEVICE: ASSERT_EQ(symlink("/dev/full", path.c_str()), 0); break;
        case FOLDER: ASSERT_EQ(mkdir(path.c_str(), 0777), 0); break;
        case MISSING_FOLDER: path = dir + "/missing/shot.png"; break;
        case DANGLING_LINK: ASSERT_EQ(symlink("nowhere/shot.png", path.c_str()), 0); break;
        }
        std::vector<std::string> before = names_in(dir);
        EXPECT_EQ(plat_output_check(path.c_str()), c.result);
        EXPECT_EQ(video_write_png(path.c_str(), pixels.data(), 320, 240), c.result);
        if (reader >= 0) {
            char byte;
            EXPECT_LT(::read(reader, &byte, 1), 1) << "nothing went into the pipe";
            ::close(reader);
        }
        EXPECT_EQ(kind_of(path), c.left);
        // Only a regular file is read back: a pipe would wait for a writer.
        if (c.left == S_IFREG || c.kind == LINK_TO_FILE) {
            EXPECT_EQ(holds_the_picture(path), c.picture);
        }
        if (c.kind == LINK_TO_FILE) {
            EXPECT_TRUE(holds_the_picture(dir + "/real.png"));
        }
        if (c.kind == LINK_TO_DEVICE) {
            EXPECT_EQ(kind_of("/dev/full"), mode_t(S_IFCHR));
        }
        // Nothing is left beside it: no temporary file, and nothing else is gone.
        std::vector<std::string> after = names_in(dir);
        if (c.kind == NEW_NAME) before.push_back("shot.png");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(after, before);
    }
}

TEST(Screenshot, FailureNamesTheKindOfFile) {
    std::string dir = fresh_folder("reasons");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0666), 0);
    char why[160];
    plat_output_failure(PLAT_ERR_NOT_REGULAR, (dir + "/pipe").c_str(), why, sizeof why);
    EXPECT_STREQ(why, "is a named pipe, not a regular file");
    plat_output_failure(PLAT_ERR_NOT_REGULAR, "/dev/full", why, sizeof why);
    EXPECT_STREQ(why, "is a character device, not a regular file");
    plat_output_failure(-EISDIR, dir.c_str(), why, sizeof why);
    EXPECT_STREQ(why, std::strerror(EISDIR));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    plat_output_failure(PLAT_ERR_NOT_REGULAR, ("/dev/fd/" + std::to_string(ends[1])).c_str(), why, sizeof why);
    EXPECT_STREQ(why, "is a pipe, not a regular file");
    close(ends[0]);
    close(ends[1]);
}

// Writes the picture at `path` in `dir` with a file-size limit of 64 bytes (as a full
// disk would stop it) and ends the process: 0 when the write failed as the shell's `>`
// would leave it, and said what it left as `expected`: a file that was there, or one
// made where a link leads, holds the start of the new picture; a file the run made
// itself is not left behind; and `names` are all the folder holds.
[[noreturn]] void write_beyond_the_limit(const std::string& dir, const std::string& path, plat_output_left expected,
                                         const std::vector<std::string>& names) {
    std::vector<uint16_t> pixels = picture();
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    plat_output_left left = PLAT_OUTPUT_LEFT_NOTHING;
    int rc = video_write_png(path.c_str(), pixels.data(), 320, 240, &left);
    std::string bytes = read_bytes(path);
    bool as_expected = left == expected && (expected == PLAT_OUTPUT_LEFT_NOTHING
                                                ? kind_of(path) == 0
                                                : bytes.size() == 64 && bytes.compare(1, 3, "PNG") == 0);
    bool alone = names_in(dir) == names;
    std::fprintf(stderr, "result %d, left %d, as expected %d, nothing beside %d\n", rc, int(left), as_expected, alone);
    std::_Exit(rc < 0 && as_expected && alone ? 0 : 1);
}

// A write that fails half way leaves a file that was there cut short, as `>` would, and
// says so; so it does a file it made where a link leads; where there was nothing,
// nothing is left.
TEST(ScreenshotDeathTest, FailedWriteLeavesTheFileCutAndSaysSo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = fresh_folder("failed");
    std::string path = dir + "/shot.png";
    ASSERT_TRUE(write_bytes(path, "the old picture"));
    EXPECT_EXIT(write_beyond_the_limit(dir, path, PLAT_OUTPUT_LEFT_CUT, {"shot.png"}), ::testing::ExitedWithCode(0),
                "as expected 1, nothing beside 1");
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EXIT(write_beyond_the_limit(dir, path, PLAT_OUTPUT_LEFT_NOTHING, {}), ::testing::ExitedWithCode(0),
                "as expected 1, nothing beside 1");
    ASSERT_EQ(symlink("new.png", path.c_str()), 0);
    EXPECT_EXIT(write_beyond_the_limit(dir, path, PLAT_OUTPUT_LEFT_MADE, {"new.png", "shot.png"}),
                ::testing::ExitedWithCode(0), "as expected 1, nothing beside 1");
}

}  // namespace
