// A screenshot and the sound file over what a user has at their paths, written where the
// shell's `>` would write them and refused wherever `>` is refused: a link leads to the
// file it names, made there when it is not yet, unless the kernel refuses to follow it; a
// file there is written in place and keeps its owner, group, mode, ACL and other names;
// and the check before a run answers exactly as the write then does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/program_files.h"
#include "host/regular_file.h"
#include "host/video.h"
#include "tests/storage/test_support.h"
#include "tests/support/png_read.h"
#include "tests/support/wav_read.h"

namespace {

constexpr uid_t OTHER = 65534;  // another user (nobody)
constexpr uid_t THIRD = 1;      // a third user (daemon)

enum writer { PICTURE, SOUND };

// The check before a run is the same for both writers.
int check_output(const std::string& path) {
    return plat_output_check(path.c_str());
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
// `as_other`, so that the test's own rights never lend a hand; `between` runs in the
// child between the check and the write, as another user's doing while the run goes on.
outcome run_writer(writer w, const std::string& path, bool as_other, const std::function<void()>& between = {}) {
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
        got.check = check_output(path);
        if (between) between();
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
    OWN_FILE_WITH_ACL,        // the user's own file whose ACL lets in another user
    TWO_NAMES,                // a file with a second name (a hard link)
    ANOTHER_USERS_FILE,       // a file of another user that the writer (root) may write
    FILE_OF_ANOTHER_GROUP,    // the user's file, in a group not the user's own
    LINK_TO_A_NEW_NAME,       // a link to a name not yet made, in a folder that exists
    RELATIVE_LINK_IN_A_FOLDER,  // sub/out -> ../rec/new: taken from the link's own folder
    CHAIN_OF_LINKS,           // out -> middle -> rec/new
    LINK_ON_THE_WAY,          // st/way -> ../rec, another user's link in a shared sticky folder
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
    {"the user's own file is written in place", OWN_FILE, false, 0, "out", "out", true, nullptr},
    {"a file with an ACL keeps it", OWN_FILE_WITH_ACL, false, 0, "out", "out", true, nullptr},
    {"a file with two names is written in place", TWO_NAMES, false, 0, "out", "out", true, nullptr},
    {"another user's file is written in place and stays theirs", ANOTHER_USERS_FILE, false, 0, "out", "out", true,
     nullptr},
    {"a file of another group is written in place and keeps its group", FILE_OF_ANOTHER_GROUP, false, 0, "out", "out",
     true, nullptr},
    {"a link to a name not yet made makes it there", LINK_TO_A_NEW_NAME, false, 0, "out", "rec/new", false, "out"},
    {"a relative link is read from its own folder", RELATIVE_LINK_IN_A_FOLDER, false, 0, "sub/out", "rec/new", false,
     "sub/out"},
    {"a chain of links is followed to its end", CHAIN_OF_LINKS, false, 0, "out", "rec/new", false, "middle"},
    {"a link on the way is followed as the shell follows it", LINK_ON_THE_WAY, false, 0, "st/way/new", "rec/new", false,
     "st/way"},
    {"the user's file in a folder they may not write", OWN_FILE_LOCKED_FOLDER, true, 0, "ro/out", "ro/out", true,
     nullptr},
    {"a shared file in a sticky folder", SHARED_FILE_STICKY, true, 0, "st/out", "st/out", true, nullptr},
    {"the user's file in another user's sticky folder", OWN_FILE_STICKY, true, 0, "st/out", "st/out", true, nullptr},
    {"a new name in a folder the user may not write", NEW_NAME_LOCKED_FOLDER, true, -EACCES, "ro/new", nullptr, false,
     nullptr},
    {"a file the user may not write", FILE_NOT_WRITABLE, true, -EACCES, "ro/theirs", nullptr, true, nullptr},
    {"a file another is mounted on is written in place", MOUNT_POINT, false, 0, "out", "out", true, nullptr},
};

// An access ACL as the kernel stores it (system.posix_acl_access): the owner may read
// and write, the group read, `uid` read and write, nobody else anything.
std::string acl_letting_in(uid_t uid) {
    std::string a;
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) a += char(v >> (8 * i));
    };
    le(2, 4);  // the format's version
    const uint32_t entries[][3] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 6, uid}, {0x04, 4, 0xFFFFFFFF},
                                   {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        le(e[0], 2);
        le(e[1], 2);
        le(e[2], 4);
    }
    return a;
}

// The file's access ACL, or "" when it has none.
std::string acl_of(const std::string& path) {
    char buf[256];
    ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The other user's rights, and a mount, need root; each case that needs them is left out
// otherwise.
bool needs_root(const replace_case& c) {
    return c.as_other || c.kind == ANOTHER_USERS_FILE || c.kind == FILE_OF_ANOTHER_GROUP || c.kind == MOUNT_POINT ||
           c.kind == LINK_ON_THE_WAY;
}

class Outputs : public ::testing::TestWithParam<writer> {
protected:
    // Lays out `c`'s situation in a fresh folder; false when this machine cannot (a mount
    // refused).
    // The test's folder, empty but for rec/, which anyone may enter.
    void fresh() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir + "/rec");
        EXPECT_EQ(chmod(dir.c_str(), 0755), 0);
    }

    // A file `name` in the test's folder holding "an earlier file", of `uid`.
    void file(const std::string& name, mode_t mode, uid_t uid) {
        EXPECT_TRUE(test_support::write_text(dir + "/" + name, "an earlier file"));
        EXPECT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
        EXPECT_EQ(chown((dir + "/" + name).c_str(), uid, gid_t(-1)), 0);
    }

    bool lay_out(const replace_case& c) {
        fresh();
        uid_t me = geteuid();
        switch (c.kind) {
        case OWN_FILE: file("out", 0640, me); break;
        case OWN_FILE_WITH_ACL: {
            file("out", 0640, me);
            std::string acl = acl_letting_in(OTHER);
            // A file system without ACLs cannot show the case.
            if (setxattr((dir + "/out").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                return false;
            break;
        }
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
        case LINK_ON_THE_WAY:
            // The kernel's protections judge a link at the end of a path, not one on the way.
            EXPECT_EQ(mkdir((dir + "/st").c_str(), 0755), 0);
            EXPECT_EQ(chmod((dir + "/st").c_str(), 01777), 0);
            EXPECT_EQ(symlink("../rec", (dir + "/st/way").c_str()), 0);
            EXPECT_EQ(lchown((dir + "/st/way").c_str(), OTHER, OTHER), 0);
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

    // A folder of each test's own: ctest runs them side by side.
    std::string dir = std::string(ROVA_BINARY_DIR) + "/test-output/outputs/" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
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
        std::string acl_before = acl_of(watched);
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
        if (c.kind == OWN_FILE_WITH_ACL) {
            EXPECT_FALSE(acl_before.empty());
            EXPECT_EQ(acl_of(watched), acl_before) << "the ACL";
        }
        if (c.kind == TWO_NAMES) {
            EXPECT_TRUE(holds_output(w, dir + "/other")) << "the second name";
        }
        if (c.link) {
            EXPECT_TRUE(S_ISLNK(lstat_of(dir + "/" + c.link).st.st_mode)) << c.link << " stays a link";
        }
        if (c.result == 0 && before.there) {
            EXPECT_EQ(names(), names_before) << "nothing made beside it";
        }
    }
    if (left_out > 0) {
        std::printf("%d cases need root (another user's rights, a mount) and were left out\n", left_out);
    }
}

// The kernel's protection `name` ("protected_symlinks") as this machine has it set: 0
// when it is off or cannot be read.
int protection(const char* name) {
    std::ifstream f(std::string("/proc/sys/fs/") + name);
    int level = 0;
    f >> level;
    return level;
}

// What another local user has laid in the writer's way in a shared sticky folder `st`
// (world-writable, root's, as /tmp is), where the shell's `>` is refused.
enum hostile_kind {
    PLANTED_LINK,           // their link there to the writer's file
    PLANTED_LINK_TO_A_NEW_NAME,  // their link there to a name not yet made in the writer's folder
    THEIR_FILE,             // a file they made there
    THEIR_HARD_LINK,        // a second name they gave there to a third user's shared file
    A_THIRD_USERS_FILE,     // a third user's shared file there, written by the other user
    THEIR_FILE_GROUP_STICKY,  // their file in a sticky folder that only a group may write
    LINK_PLANTED_DURING_THE_RUN,  // their link made at a new name after the check
};

struct hostile_case {
    const char* name;
    hostile_kind kind;
    const char* protection;  // the kernel's protection that refuses it
    int level;               // from this level on
    bool as_other;           // written by the other user, else by root
    const char* path;        // the output's path
    const char* victim;      // what must be left as it was
};

const hostile_case HOSTILE_CASES[] = {
    {"another user's link to the writer's file", PLANTED_LINK, "protected_symlinks", 1, false, "st/out", "victim"},
    {"another user's link to a new name", PLANTED_LINK_TO_A_NEW_NAME, "protected_symlinks", 1, false, "st/out",
     nullptr},
    {"another user's file", THEIR_FILE, "protected_regular", 1, false, "st/out", "st/out"},
    {"another user's hard link to a third user's file", THEIR_HARD_LINK, "protected_regular", 1, false, "st/out",
     "third"},
    {"a third user's file, written by another", A_THIRD_USERS_FILE, "protected_regular", 1, true, "st/out", "st/out"},
    {"another user's file where only a group may write", THEIR_FILE_GROUP_STICKY, "protected_regular", 2, false,
     "gs/out", "gs/out"},
    {"a link planted while the run goes on", LINK_PLANTED_DURING_THE_RUN, "protected_symlinks", 1, false, "st/late",
     "victim"},
};

// Where the kernel's protections for shared sticky folders refuse the shell's `>`, an
// output is refused too, by the check before the run and by the write, and nothing it
// would have reached changes; a link planted after the check is not followed either.
// Rows whose protection is off on this machine are left out; the test never turns one on.
TEST_P(Outputs, WhereTheShellIsRefusedSoIsTheOutput) {
    writer w = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, for the files of other users";
    int left_out = 0;
    for (const hostile_case& c : HOSTILE_CASES) {
        SCOPED_TRACE(c.name);
        if (protection(c.protection) < c.level) {
            left_out++;
            continue;
        }
        fresh();
        ASSERT_EQ(mkdir((dir + "/st").c_str(), 0755), 0);
        ASSERT_EQ(chmod((dir + "/st").c_str(), 01777), 0);
        // A link is its owner's: the kernel asks who owns the link, not who made it.
        auto their_link = [&](const char* target, const std::string& name) {
            EXPECT_EQ(symlink(target, (dir + "/" + name).c_str()), 0);
            EXPECT_EQ(lchown((dir + "/" + name).c_str(), OTHER, OTHER), 0);
        };
        file("victim", 0644, 0);
        switch (c.kind) {
        case PLANTED_LINK: their_link("../victim", "st/out"); break;
        case PLANTED_LINK_TO_A_NEW_NAME: their_link("../rec/new", "st/out"); break;
        case THEIR_FILE: file("st/out", 0666, OTHER); break;
        case THEIR_HARD_LINK:
            file("third", 0666, THIRD);
            ASSERT_EQ(link((dir + "/third").c_str(), (dir + "/st/out").c_str()), 0);
            break;
        case A_THIRD_USERS_FILE: file("st/out", 0666, THIRD); break;
        case THEIR_FILE_GROUP_STICKY:
            ASSERT_EQ(mkdir((dir + "/gs").c_str(), 0755), 0);
            ASSERT_EQ(chmod((dir + "/gs").c_str(), 01775), 0);
            file("gs/out", 0666, OTHER);
            break;
        case LINK_PLANTED_DURING_THE_RUN: break;
        }
        std::string names_before = names();
        std::function<void()> between;
        if (c.kind == LINK_PLANTED_DURING_THE_RUN) between = [&] { their_link("../victim", "st/late"); };
        outcome o = run_writer(w, dir + "/" + c.path, c.as_other, between);
        EXPECT_EQ(o.check, c.kind == LINK_PLANTED_DURING_THE_RUN ? 0 : -EACCES) << "the check";
        EXPECT_EQ(o.write, -EACCES) << "the write";
        if (c.victim) {
            std::vector<uint8_t> kept = test_support::read_file(dir + "/" + c.victim);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier file") << c.victim;
        }
        std::string names_after = names();
        if (c.kind == LINK_PLANTED_DURING_THE_RUN) names_before = names_after;  // the planted link
        EXPECT_EQ(names_after, names_before) << "nothing made";
    }
    if (left_out > 0) {
        std::printf("%d cases need a protection that is off on this machine and were left out\n", left_out);
    }
}

// One end of a pipe, a terminal, a socket, a device: whatever stands at the path, the
// check and the write agree, and only a regular file takes the output. Nothing waits
// and nothing arrives at what is refused.
TEST_P(Outputs, CheckAndWriteAgreeWhateverThePathIs) {
    writer w = GetParam();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/folder"));
    ASSERT_TRUE(test_support::write_text(dir + "/file", "an earlier file"));
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((dir + "/read-fifo").c_str(), 0666), 0);
    int fifo_reader = ::open((dir + "/read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
    int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", dir.c_str());
    bool socket_made = socket_fd >= 0 && std::strlen(address.sun_path) < sizeof address.sun_path - 1 &&
                       bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    bool have_terminal = terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0 && ptsname(terminal);
    std::string terminal_path = have_terminal ? ptsname(terminal) : "";
    if (have_terminal) {
        ASSERT_EQ(fcntl(terminal, F_SETFL, O_NONBLOCK), 0);
    }
    struct target {
        const char* name;
        std::string path;
        int result;
        int watch;  // a descriptor that must receive nothing, or -1
        bool there;  // the case can be laid out here
    };
    const target targets[] = {
        {"a regular file", dir + "/file", 0, -1, true},
        {"a new name", dir + "/new", 0, -1, true},
        {"/dev/null", "/dev/null", PLAT_ERR_NOT_REGULAR, -1, true},
        {"a pipe through /dev/fd", "/dev/fd/" + std::to_string(pipe_fds[1]), PLAT_ERR_NOT_REGULAR, pipe_fds[0], true},
        {"a pipe through /proc/self/fd", "/proc/self/fd/" + std::to_string(pipe_fds[1]), PLAT_ERR_NOT_REGULAR,
         pipe_fds[0], true},
        {"a named pipe that nobody reads", dir + "/fifo", PLAT_ERR_NOT_REGULAR, -1, true},
        {"a named pipe that is read", dir + "/read-fifo", PLAT_ERR_NOT_REGULAR, fifo_reader, true},
        {"a terminal", terminal_path, PLAT_ERR_NOT_REGULAR, terminal, have_terminal},
        {"a socket", dir + "/socket", PLAT_ERR_NOT_REGULAR, -1, socket_made},
        {"a folder", dir + "/folder", -EISDIR, -1, true},
    };
    for (const target& t : targets) {
        SCOPED_TRACE(t.name);
        if (!t.there) continue;
        outcome o = run_writer(w, t.path, false);
        EXPECT_EQ(o.check, t.result) << "the check";
        EXPECT_EQ(o.write, t.result) << "the write";
        if (t.watch >= 0) {
            char byte;
            EXPECT_LT(::read(t.watch, &byte, 1), 1) << "nothing arrived";
        }
    }
    EXPECT_TRUE(holds_output(w, dir + "/file"));
    EXPECT_TRUE(holds_output(w, dir + "/new"));
    for (int fd : {fifo_reader, pipe_fds[0], pipe_fds[1], socket_fd, terminal})
        if (fd >= 0) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Writers, Outputs, ::testing::Values(PICTURE, SOUND),
                         [](const ::testing::TestParamInfo<writer>& i) {
                             return std::string(i.param == PICTURE ? "Picture" : "Sound");
                         });

}  // namespace
