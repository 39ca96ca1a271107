// A screenshot and the sound file over what a user has at their paths: a link leads to
// the file it names, made there when it is not yet; a file is replaced by a rename only
// where that leaves it what it was (its one name, its owner and group, a folder where
// the user may replace it), and is written in place otherwise; and the check before a
// run answers exactly as the write then does.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/video.h"
#include "tests/storage/test_support.h"
#include "tests/support/png_read.h"
#include "tests/support/wav_read.h"

namespace {

constexpr uid_t OTHER = 65534;  // another user (nobody)

enum writer { PICTURE, SOUND };

int check_output(writer w, const std::string& path) {
    return w == PICTURE ? video_png_check(path.c_str()) : audio_wav_check(path.c_str());
}

int write_output(writer w, const std::string& path) {
    if (w == PICTURE) {
        std::vector<uint16_t> pixels(320 * 240, uint16_t(31));
        return video_write_png(path.c_str(), pixels.data(), 320, 240);
    }
    video_request_mode(VIDEO_MODE_HEADLESS);
    int rc = audio_wav_open(path.c_str());
    return rc != 0 ? rc : audio_wav_close();
}

bool holds_output(writer w, const std::string& path) {
    if (w == PICTURE) {
        png_picture p = png_read(path);
        return p.ok && p.width == 320 && p.height == 240 && p.at(0, 0)[0] == 248;
    }
    return wav_load(path).header_ok;
}

struct outcome {
    int check = 1;
    int write = 1;
};

// Checks and writes the output at `path` in a child process, as the other user when
// `as_other`, so that the test's own rights never lend a hand.
outcome run_writer(writer w, const std::string& path, bool as_other) {
    int pipe_fds[2];
    outcome o;
    if (pipe(pipe_fds) != 0) return o;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        if (as_other && (setgroups(0, nullptr) != 0 || setresgid(OTHER, OTHER, OTHER) != 0 ||
                         setresuid(OTHER, OTHER, OTHER) != 0))
            _exit(90);
        outcome got;
        got.check = check_output(w, path);
        got.write = write_output(w, path);
        _exit(write(pipe_fds[1], &got, sizeof got) == ssize_t(sizeof got) ? 0 : 91);
    }
    close(pipe_fds[1]);
    if (read(pipe_fds[0], &o, sizeof o) != ssize_t(sizeof o)) o = outcome{};
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return o;
}

struct stat_of {
    bool there = false;
    struct stat st {};
};

stat_of lstat_of(const std::string& path) {
    stat_of s;
    s.there = ::lstat(path.c_str(), &s.st) == 0;
    return s;
}

// What stands at the paths before the output is written, and who writes it.
enum situation {
    OWN_FILE,                 // the user's own file with one name, in a folder the user may write
    TWO_NAMES,                // a file with a second name (a hard link)
    ANOTHER_USERS_FILE,       // a file of another user that the writer (root) may write
    FILE_OF_ANOTHER_GROUP,    // the user's file, in a group not the user's own
    LINK_TO_A_NEW_NAME,       // a link to a name not yet made, in a folder that exists
    RELATIVE_LINK_IN_A_FOLDER,  // sub/out -> ../rec/new: taken from the link's own folder
    CHAIN_OF_LINKS,           // out -> middle -> rec/new
    OWN_FILE_LOCKED_FOLDER,   // the other user's own file in a folder they may not write
    SHARED_FILE_STICKY,       // root's world-writable file in a sticky folder, written by the other user
    OWN_FILE_STICKY,          // the other user's file in root's sticky folder
    NEW_NAME_LOCKED_FOLDER,   // a new name in a folder the other user may not write
    FILE_NOT_WRITABLE,        // root's file that the other user may read but not write
    MOUNT_POINT,              // a file another file is mounted on: a rename cannot replace it
};

struct replace_case {
    const char* name;
    situation kind;
    bool as_other;        // written by the other user (the test must run as root)
    int result;           // of the check and of the write
    const char* path;     // the path the writer is given, in the test's folder
    const char* lands;    // where the output is found afterwards (null: nowhere)
    bool in_place;        // the file there keeps its inode
    const char* link;     // a path that stays a link (or null)
};

const replace_case REPLACE_CASES[] = {
    {"the user's own file is replaced whole", OWN_FILE, false, 0, "out", "out", false, nullptr},
    {"a file with two names is written in place", TWO_NAMES, false, 0, "out", "out", true, nullptr},
    {"another user's file is written in place and stays theirs", ANOTHER_USERS_FILE, false, 0, "out", "out", true,
     nullptr},
    {"a file of another group is replaced and keeps its group", FILE_OF_ANOTHER_GROUP, false, 0, "out", "out", false,
     nullptr},
    {"a link to a name not yet made makes it there", LINK_TO_A_NEW_NAME, false, 0, "out", "rec/new", false, "out"},
    {"a relative link is read from its own folder", RELATIVE_LINK_IN_A_FOLDER, false, 0, "sub/out", "rec/new", false,
     "sub/out"},
    {"a chain of links is followed to its end", CHAIN_OF_LINKS, false, 0, "out", "rec/new", false, "middle"},
    {"the user's file in a folder they may not write", OWN_FILE_LOCKED_FOLDER, true, 0, "ro/out", "ro/out", true,
     nullptr},
    {"a shared file in a sticky folder", SHARED_FILE_STICKY, true, 0, "st/out", "st/out", true, nullptr},
    {"the user's file in another user's sticky folder", OWN_FILE_STICKY, true, 0, "st/out", "st/out", true, nullptr},
    {"a new name in a folder the user may not write", NEW_NAME_LOCKED_FOLDER, true, -EACCES, "ro/new", nullptr, false,
     nullptr},
    {"a file the user may not write", FILE_NOT_WRITABLE, true, -EACCES, "ro/theirs", nullptr, true, nullptr},
    {"a file a rename cannot replace is written in place", MOUNT_POINT, false, 0, "out", "out", true, nullptr},
};

// The other user's rights, and a mount, need root; each case that needs them is left out
// otherwise.
bool needs_root(const replace_case& c) {
    return c.as_other || c.kind == ANOTHER_USERS_FILE || c.kind == FILE_OF_ANOTHER_GROUP || c.kind == MOUNT_POINT;
}

class Outputs : public ::testing::TestWithParam<writer> {
protected:
    // Lays out `c`'s situation in a fresh folder; false when this machine cannot (a mount
    // refused).
    bool lay_out(const replace_case& c) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir + "/rec");
        chmod(dir.c_str(), 0755);
        const std::string old = "an earlier file";
        auto file = [&](const std::string& name, mode_t mode, uid_t uid) {
            EXPECT_TRUE(test_support::write_text(dir + "/" + name, old));
            EXPECT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
            EXPECT_EQ(chown((dir + "/" + name).c_str(), uid, gid_t(-1)), 0);
        };
        uid_t me = geteuid();
        switch (c.kind) {
        case OWN_FILE: file("out", 0640, me); break;
        case TWO_NAMES:
            file("out", 0644, me);
            EXPECT_EQ(link((dir + "/out").c_str(), (dir + "/other").c_str()), 0);
            break;
        case ANOTHER_USERS_FILE: file("out", 0644, OTHER); break;
        case FILE_OF_ANOTHER_GROUP:
            file("out", 0640, me);
            EXPECT_EQ(chown((dir + "/out").c_str(), uid_t(-1), OTHER), 0);
            break;
        case LINK_TO_A_NEW_NAME: EXPECT_EQ(symlink("rec/new", (dir + "/out").c_str()), 0); break;
        case RELATIVE_LINK_IN_A_FOLDER:
            EXPECT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
            EXPECT_EQ(symlink("../rec/new", (dir + "/sub/out").c_str()), 0);
            break;
        case CHAIN_OF_LINKS:
            EXPECT_EQ(symlink("middle", (dir + "/out").c_str()), 0);
            EXPECT_EQ(symlink("rec/new", (dir + "/middle").c_str()), 0);
            break;
        case OWN_FILE_LOCKED_FOLDER:
        case NEW_NAME_LOCKED_FOLDER:
        case FILE_NOT_WRITABLE:
            EXPECT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
            if (c.kind == OWN_FILE_LOCKED_FOLDER) file("ro/out", 0644, OTHER);
            if (c.kind == FILE_NOT_WRITABLE) file("ro/theirs", 0644, me);
            break;
        case SHARED_FILE_STICKY:
        case OWN_FILE_STICKY:
            EXPECT_EQ(mkdir((dir + "/st").c_str(), 0755), 0);
            EXPECT_EQ(chmod((dir + "/st").c_str(), 01777), 0);
            file("st/out", 0666, c.kind == OWN_FILE_STICKY ? OTHER : me);
            break;
        case MOUNT_POINT:
            file("out", 0644, me);
            file("mounted", 0644, me);
            if (mount((dir + "/mounted").c_str(), (dir + "/out").c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
            mounted = dir + "/out";
            break;
        }
        return true;
    }

    void TearDown() override {
        if (!mounted.empty()) umount(mounted.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string names() const {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            all.push_back(e.path().lexically_relative(dir).string());
        std::sort(all.begin(), all.end());
        std::string text;
        for (const std::string& n : all) text += n + " ";
        return text;
    }

    std::string dir = std::string(ROVA_BINARY_DIR) + "/test-output/outputs/" +
                      (GetParam() == PICTURE ? "picture" : "sound");
    std::string mounted;
};

TEST_P(Outputs, ReplaceWhatIsThereAsTheUserHasIt) {
    writer w = GetParam();
    bool root = geteuid() == 0;
    int left_out = 0;
    for (const replace_case& c : REPLACE_CASES) {
        SCOPED_TRACE(c.name);
        if (needs_root(c) && !root) {
            left_out++;
            continue;
        }
        if (!mounted.empty()) umount(mounted.c_str());
        mounted.clear();
        if (!lay_out(c)) {
            left_out++;
            continue;
        }
        std::string path = dir + "/" + c.path;
        std::string watched = c.lands ? dir + "/" + c.lands : path;
        stat_of before = lstat_of(watched);
        std::string names_before = names();
        outcome o = run_writer(w, path, c.as_other);
        EXPECT_EQ(o.check, c.result) << "the check";
        EXPECT_EQ(o.write, c.result) << "the write";
        stat_of after = lstat_of(watched);
        if (c.lands) {
            EXPECT_TRUE(holds_output(w, watched)) << c.lands;
        } else {
            EXPECT_EQ(names(), names_before) << "nothing is made or removed";
            if (before.there) {
                std::vector<uint8_t> kept = test_support::read_file(watched);
                EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier file");
            }
        }
        if (before.there && after.there) {
            EXPECT_EQ(after.st.st_ino == before.st.st_ino, c.in_place) << "written in place";
            EXPECT_EQ(after.st.st_uid, before.st.st_uid) << "the owner";
            EXPECT_EQ(after.st.st_gid, before.st.st_gid) << "the group";
            EXPECT_EQ(after.st.st_mode, before.st.st_mode) << "the mode";
            EXPECT_EQ(after.st.st_nlink, before.st.st_nlink) << "the names";
        }
        if (c.kind == TWO_NAMES) {
            EXPECT_TRUE(holds_output(w, dir + "/other")) << "the second name";
        }
        if (c.link) {
            EXPECT_TRUE(S_ISLNK(lstat_of(dir + "/" + c.link).st.st_mode)) << c.link << " stays a link";
        }
        if (c.result == 0) {
            EXPECT_EQ(names().find(".part"), std::string::npos) << "no temporary file left: " << names();
        }
    }
    if (left_out > 0) {
        std::printf("%d cases need root (another user's rights, a mount) and were left out\n", left_out);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, Outputs, ::testing::Values(PICTURE, SOUND),
                         [](const ::testing::TestParamInfo<writer>& i) {
                             return std::string(i.param == PICTURE ? "Picture" : "Sound");
                         });

}  // namespace
