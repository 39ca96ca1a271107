// rova's saves on a console folder where the disk lets them down or something lies in
// their way: a sync of the file or of its folder that fails, a file system without a
// sync of folders, what is no regular file at a save's names, a copy cut short beside
// the file before, copies left beside a whole file, and a saved state that cannot be
// written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/storage/test_support.h"
#include "tests/system/rova_process.h"

namespace {

using rova_process::battery_name;
using rova_process::count;
using rova_process::run_result;
using rova_process::run_rova;
using rova_process::text;
using test_support::exists;
using test_support::pattern_bytes;
using test_support::temp_folder;

const std::string BATTERY_CART = std::string(ROVA_BINARY_DIR) + "/carts/battery.bin";

// A battery file (type 2) or saved state (type 1) as the system writes one: its 76-byte
// header, then the zlib stream of its body.
std::string state_image(const std::vector<uint8_t>& ram, char type = 2) {
    std::string f(76, '\0');
    std::memcpy(f.data(), "ROVA", 4);
    f[4] = char(2000 & 0xFF);
    f[5] = char(2000 >> 8);
    f[6] = type;
    std::memcpy(f.data() + 8, "ROVA BATTERY", 12);
    for (int i = 0; i < 4; i++) f[72 + size_t(i)] = char(uint32_t(ram.size()) >> (8 * i));
    uLongf packed = compressBound(uLong(ram.size()));
    std::string z(packed, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &packed, ram.data(), uLong(ram.size()), 9), Z_OK);
    return f + z.substr(0, packed);
}

// The body a battery file (type 2) or saved state (type 1) holds, when it reads whole.
bool image_body(const std::string& f, char type, std::vector<uint8_t>* body) {
    if (f.size() < 76 || f.compare(0, 4, "ROVA") != 0 || f[6] != type) return false;
    uint32_t length = 0;
    for (int i = 0; i < 4; i++) length |= uint32_t(uint8_t(f[72 + size_t(i)])) << (8 * i);
    if (length == 0 || length > (1u << 20)) return false;
    body->assign(length, 0);
    uLongf produced = length;
    return uncompress(body->data(), &produced, reinterpret_cast<const Bytef*>(f.data() + 76), uLong(f.size() - 76)) ==
               Z_OK &&
           produced == length;
}

// The battery RAM a battery file holds, when it reads whole.
bool battery_ram(const std::string& f, std::vector<uint8_t>* ram) { return image_body(f, 2, ram); }

// The names in a folder.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename());
    return out;
}

// What lies at a path, to tell that it was left where it was.
struct entry_mark {
    bool there = false;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const entry_mark& o) const { return there == o.there && inode == o.inode && mode == o.mode; }
};

entry_mark mark_of(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_ino, st.st_mode};
}

// A console made whole whose battery cartridge has run once, copied afresh for each case.
class Saves : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        std::string root = dir / "whole";
        run_result r = run_rova({BATTERY_CART, "--root", root, "--frames", "5", "--out", dir / "shots"});
        ASSERT_EQ(r.status, 0) << r.err;
        name = battery_name(root);
        ASSERT_FALSE(name.empty());
        std::vector<uint8_t> ram;
        ASSERT_TRUE(battery_ram(text(root + "/mc0/ROVA11/" + name), &ram));
        ram_bytes = ram.size();
        before = state_image(pattern_bytes(ram_bytes, 1));
    }

    // A copy of the whole console, with `before` as its battery file.
    std::string console(const std::string& tag) {
        std::string root = dir / tag;
        std::filesystem::copy(dir / "whole", root, std::filesystem::copy_options::recursive);
        EXPECT_TRUE(test_support::write_text(saves(root) + "/" + name, before));
        return root;
    }
    static std::string saves(const std::string& root) { return root + "/mc0/ROVA11"; }

    run_result play(const std::string& root, std::vector<std::string> env = {}) {
        return run_rova({BATTERY_CART, "--root", root, "--frames", "5", "--out", dir / "shots"}, {env});
    }
    // The options screen left with TRIANGLE (which writes the settings); the run ends
    // while the box of a failed write would show.
    run_result leave_the_options(const std::string& root, std::vector<std::string> env = {}) {
        std::ofstream script(dir / "options.script");
        script << "70 1 DOWN\n71 1 -\n75 1 CROSS\n76 1 -\n130 1 TRIANGLE\n136 1 -\nquit 145\n";
        script.close();
        return run_rova({"--root", root, "--script", dir / "options.script"}, {env});
    }
    // "MC Save State" chosen in the in-game menu (SELECT, then three rows down); the
    // battery RAM is saved as the run ends.
    run_result save_a_state(const std::string& root, std::vector<std::string> env = {}) {
        std::ofstream script(dir / "state.script");
        script << "30 1 SELECT\n31 1 -\n70 1 DOWN\n71 1 -\n72 1 DOWN\n73 1 -\n74 1 DOWN\n75 1 -\n80 1 CROSS\n81 1 -\n"
                  "quit 130\n";
        script.close();
        return run_rova({BATTERY_CART, "--root", root, "--script", dir / "state.script"}, {env});
    }
    std::string state_name() const { return name.substr(0, name.size() - 4) + ".rvs"; }
    std::vector<std::string> preload(const std::string& root) {
        return {"LD_PRELOAD=" CUT_POINTS_LIB, "CUT_UNDER=" + saves(root)};
    }

    temp_folder dir{"saves"};
    std::string name;  // the battery file's name
    size_t ram_bytes = 0;
    std::string before;  // a whole battery file of other RAM than the game's
};

struct sync_case {
    const char* name;
    bool new_kept;  // the sync failed after the file before was removed: the name holds the new file
};

// The syncs of a battery save over a file, in their order.
const sync_case SYNC_CASES[] = {
    {"the new file's own sync", false},
    {"its folder's sync as it is closed", false},
    {"the folder's sync after the file before stepped aside", false},
    {"the folder's sync after the new file took the name", false},
    {"the folder's sync after the file before was removed", true},
};

// A failed sync of the file or of its folder is a failed save: it is named with the
// reason, the run ends with status 8, and the name holds a whole file (the one before,
// or the new one where it says so) with nothing beside it for the next start to misread.
TEST_F(Saves, EachFailedSyncOfASaveFailsItAndLeavesAWholeFile) {
    std::string counted = console("counted");
    std::vector<std::string> env = preload(counted);
    env.push_back("CUT_FSYNC=0");
    run_result all = play(counted, env);
    ASSERT_EQ(all.status, 0) << all.err;
    std::vector<std::string> synced;
    for (size_t at = all.err.find("fsync "); at != std::string::npos; at = all.err.find("fsync ", at + 1)) {
        if (at > 0 && all.err[at - 1] != '\n') continue;
        size_t path = all.err.find(' ', at + 6) + 1;
        synced.push_back(all.err.substr(path, all.err.find('\n', path) - path));
    }
    std::string folder = std::filesystem::canonical(saves(counted));
    std::vector<std::string> expected = {folder + "/" + name + ".new", folder, folder, folder, folder};
    ASSERT_EQ(synced, expected) << "the file, then its folder after each of the save's changes";

    int n = 0;
    for (const sync_case& c : SYNC_CASES) {
        n++;
        SCOPED_TRACE(c.name);
        std::string root = console("sync-" + std::to_string(n));
        std::string path = saves(root) + "/" + name;
        std::vector<std::string> failing = preload(root);
        failing.push_back("CUT_FSYNC=" + std::to_string(n));
        run_result r = play(root, failing);
        EXPECT_EQ(r.status, 8) << r.err;
        EXPECT_EQ(count(r.err, "rova: the battery RAM could not be saved: "), 1) << r.err;
        EXPECT_NE(r.err.find("failed: Input/output error; "), std::string::npos) << r.err;
        std::string now = text(path);
        std::vector<uint8_t> ram;
        EXPECT_TRUE(battery_ram(now, &ram)) << "a whole battery file under the name";
        if (c.new_kept) {
            EXPECT_NE(r.err.find(name + " holds what was just saved, but its folder could not be synced"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(now, before);
        } else {
            EXPECT_NE(r.err.find(name + " keeps what was saved before"), std::string::npos) << r.err;
            EXPECT_EQ(now, before);
        }
        for (const char* leftover : {".new", ".old", ".damaged"}) EXPECT_FALSE(exists(path + leftover)) << leftover;
        run_result next = play(root);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err.find("rova: " + name), std::string::npos) << "nothing to put right: " << next.err;
        EXPECT_EQ(next.err.find("damaged"), std::string::npos) << next.err;
    }
}

struct folder_sync_case {
    const char* name;
    int folder_errno;  // what every sync of a folder answers
    int file_errno;    // what the first sync, the saved file's own, answers; 0 when it succeeds
    bool saved;
};

// File systems without a sync of folders answer EINVAL, EOPNOTSUPP or ENOSYS to one; a
// disk that cannot put a folder down answers EIO.
const folder_sync_case FOLDER_SYNC_CASES[] = {
    {"folders answer EINVAL", EINVAL, 0, true},
    {"folders answer EOPNOTSUPP", EOPNOTSUPP, 0, true},
    {"folders answer ENOSYS", ENOSYS, 0, true},
    {"folders answer EIO", EIO, 0, false},
    {"folders answer EOPNOTSUPP and the file's own sync ENOTSUP", EOPNOTSUPP, ENOTSUP, false},
};

// On a file system that has no sync of folders the battery RAM, the settings and a saved
// state are saved whole, with status 0; a folder sync that fails otherwise, or a failed
// sync of the file itself, fails the save with its reason and status 8, and leaves no
// copy beside the name.
TEST_F(Saves, AFileSystemWithoutFolderSyncSavesWhatAFailedSyncDoesNot) {
    std::string reference = console("reference");
    run_result unhindered = leave_the_options(reference);
    ASSERT_EQ(unhindered.status, 0) << unhindered.err;
    const std::string settings = text(saves(reference) + "/settings.cfg");
    ASSERT_EQ(settings.size(), 16u);
    const std::string state = state_name();

    int n = 0;
    for (const folder_sync_case& c : FOLDER_SYNC_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = console("folder-sync-" + std::to_string(n++));
        std::vector<std::string> env = preload(root);
        env.push_back("CUT_FOLDER_FSYNC_ERRNO=" + std::to_string(c.folder_errno));
        if (c.file_errno) {
            env.push_back("CUT_FSYNC=1");
            env.push_back("CUT_ERRNO=" + std::to_string(c.file_errno));
        }
        const int failed = c.file_errno ? c.file_errno : c.folder_errno;
        const std::string reason = std::string("failed: ") + std::strerror(failed);
        std::string path = saves(root) + "/" + name;
        {
            SCOPED_TRACE("the battery RAM");
            run_result r = play(root, env);
            std::string now = text(path);
            std::vector<uint8_t> ram;
            EXPECT_TRUE(battery_ram(now, &ram)) << "a whole battery file under the name";
            if (c.saved) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
                EXPECT_NE(now, before) << "the game's RAM, not the file before";
            } else {
                EXPECT_EQ(r.status, 8) << r.err;
                EXPECT_EQ(count(r.err, "rova: the battery RAM could not be saved: "), 1) << r.err;
                EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
                EXPECT_EQ(now, before);
            }
            for (const char* leftover : {".new", ".old", ".damaged"}) EXPECT_FALSE(exists(path + leftover)) << leftover;
        }
        {
            SCOPED_TRACE("the settings");
            std::string at = saves(root) + "/settings.cfg";
            run_result r = leave_the_options(root, env);
            if (c.saved) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
                EXPECT_EQ(text(at), settings) << "what a save the disk lets alone writes";
            } else {
                EXPECT_EQ(r.status, 8) << r.err;
                EXPECT_NE(r.err.find("rova: the settings could not be saved: "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
                if (exists(at)) {
                    EXPECT_EQ(text(at), settings) << "no file, or a whole one";
                }
            }
            for (const char* leftover : {".new", ".old"}) EXPECT_FALSE(exists(at + leftover)) << leftover;
        }
        {
            SCOPED_TRACE("a saved state");
            std::string at = saves(root) + "/" + state;
            run_result r = save_a_state(root, env);
            if (c.saved) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
                std::vector<uint8_t> body;
                EXPECT_TRUE(image_body(text(at), 1, &body)) << "a whole saved state under the name";
            } else {
                EXPECT_EQ(r.status, 8) << r.err;
                EXPECT_EQ(count(r.err, "rova: the saved state could not be saved: "), 1) << r.err;
                EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
                EXPECT_FALSE(exists(at));
            }
            for (const char* leftover : {".new", ".old"}) EXPECT_FALSE(exists(at + leftover)) << leftover;
        }
    }
}

struct in_way_case {
    const char* name;
    bool settings;       // the settings, from the options screen; else the battery RAM
    const char* suffix;  // where it lies: at the file's name, or its ".new" or ".old"
    void (*make)(const std::string& at);
};

void make_folder(const std::string& at) { mkdir(at.c_str(), 0777); }
void make_pipe(const std::string& at) { mkfifo(at.c_str(), 0666); }
void make_dangling_link(const std::string& at) { (void)!symlink("/nowhere/at/all", at.c_str()); }

const in_way_case IN_WAY_CASES[] = {
    {"a folder at settings.cfg", true, "", make_folder},
    {"a folder at settings.cfg.old", true, ".old", make_folder},
    {"a named pipe at settings.cfg.new", true, ".new", make_pipe},
    {"a folder at the battery file's .old", false, ".old", make_folder},
    {"a folder at the battery file's .new", false, ".new", make_folder},
    {"a named pipe at the battery file's .new", false, ".new", make_pipe},
    {"a link to nothing at the battery file's .old", false, ".old", make_dangling_link},
};

// What is no regular file at a save's name, or at its ".new" or ".old", is left where it
// is and named on stderr as in the way, and the run ends with status 8, every time.
TEST_F(Saves, WhatLiesInASavesWayIsLeftThereAndNamedEveryTime) {
    int n = 0;
    for (const in_way_case& c : IN_WAY_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = console("in-way-" + std::to_string(n++));
        std::string file = c.settings ? std::string("settings.cfg") : name;
        std::string at = saves(root) + "/" + file + c.suffix;
        c.make(at);
        entry_mark placed = mark_of(at);
        ASSERT_TRUE(placed.there);
        std::set<std::string> listed = names_in(saves(root));
        for (int time = 1; time <= 2; time++) {
            SCOPED_TRACE("time " + std::to_string(time));
            run_result r = c.settings ? leave_the_options(root) : play(root);
            EXPECT_EQ(r.status, 8) << r.err;
            std::string what = c.settings ? "the settings" : "the battery RAM";
            EXPECT_NE(r.err.find("rova: " + what + " could not be saved: mc0:/ROVA11/" + file + c.suffix + " (" + at +
                                 ") is in the way: "),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(count(r.err, "rova: " + what + " could not be saved"), 1) << r.err;
            EXPECT_EQ(r.err.find("File exists"), std::string::npos) << r.err;
            EXPECT_TRUE(mark_of(at) == placed) << "left where it is";
            EXPECT_EQ(names_in(saves(root)), listed) << "nothing moved, made or left beside it";
            if (!c.settings) {
                EXPECT_EQ(text(saves(root) + "/" + name), before);
                EXPECT_NE(r.err.find(name + " keeps what was saved before"), std::string::npos) << r.err;
            }
        }
    }
}

struct state_case {
    const char* name;
    bool full_disk;  // the write fails; else a folder lies at the state file's ".old"
    const char* told;
};

const state_case STATE_CASES[] = {
    {"a full disk", true, "write mc0:/ROVA11/%s.new ("},
    {"a folder in the way", false, "mc0:/ROVA11/%s.old ("},
};

// A saved state that "Save State" cannot write is named on stderr with the step, the
// path and the reason (the menu's own message tells the player), and the run ends with
// status 8.
TEST_F(Saves, AFailedSavedStateIsNamedAndFailsTheRun) {
    std::string state = state_name();
    int n = 0;
    for (const state_case& c : STATE_CASES) {
        SCOPED_TRACE(c.name);
        std::string root = console("state-" + std::to_string(n++));
        std::vector<std::string> env;
        if (c.full_disk) {
            // The save folder's first changes are the state's save: the removal of a
            // leftover copy, the open, then the write.
            env = preload(root);
            env.push_back("CUT_AT=3");
            env.push_back("CUT_ERRNO=" + std::to_string(ENOSPC));
        } else {
            make_folder(saves(root) + "/" + state + ".old");
        }
        run_result r = save_a_state(root, env);
        EXPECT_EQ(r.status, 8) << r.err;
        char told[128];
        std::snprintf(told, sizeof told, c.told, state.c_str());
        EXPECT_NE(r.err.find(std::string("rova: the saved state could not be saved: ") + told), std::string::npos)
            << r.err;
        if (c.full_disk) {
            EXPECT_NE(r.err.find("failed: No space left on device; nothing was saved before"), std::string::npos)
                << r.err;
        }
        EXPECT_EQ(count(r.err, "rova: the saved state could not be saved"), 1) << r.err;
        EXPECT_EQ(r.err.find("Error: "), std::string::npos) << "the in-game menu's message is the player's: " << r.err;
        EXPECT_FALSE(exists(saves(root) + "/" + state));
        EXPECT_FALSE(exists(saves(root) + "/" + state + ".new"));
    }
}

// At the start a ".new" copy takes the name only when it reads whole; a cut one beside a
// whole ".old" is kept aside, and the game gets the file before.
TEST_F(Saves, ACutCopyNeverTakesTheNameFromAWholeOne) {
    const std::vector<uint8_t> old_ram = pattern_bytes(ram_bytes, 2), new_ram = pattern_bytes(ram_bytes, 3);
    for (bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "the .new copy cut short" : "the .new copy whole");
        std::string root = console(cut ? "cut-new" : "whole-new");
        std::string path = saves(root) + "/" + name;
        ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
        ASSERT_TRUE(test_support::write_text(path + ".old", state_image(old_ram)));
        std::string fresh = state_image(new_ram);
        if (cut) fresh.resize(fresh.size() - 8);
        ASSERT_TRUE(test_support::write_text(path + ".new", fresh));
        run_result r = play(root);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> ram;
        ASSERT_TRUE(battery_ram(text(path), &ram));
        ASSERT_EQ(ram.size(), ram_bytes);
        // The game writes its mark into the first bytes; the rest is what it loaded.
        const std::vector<uint8_t>& loaded = cut ? old_ram : new_ram;
        EXPECT_TRUE(std::equal(ram.begin() + 16, ram.end(), loaded.begin() + 16)) << "the game got the right copy";
        if (cut) {
            EXPECT_NE(r.err.find("rova: " + name + " was found as " + name + ".old"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("the cut copy is kept as " + name + ".damaged"), std::string::npos) << r.err;
            EXPECT_EQ(text(path + ".damaged"), fresh);
        } else {
            EXPECT_NE(r.err.find("rova: " + name + " was found as " + name + ".new"), std::string::npos) << r.err;
            EXPECT_FALSE(exists(path + ".damaged"));
        }
        EXPECT_FALSE(exists(path + ".new"));
        EXPECT_FALSE(exists(path + ".old"));
    }
}

enum left_kind { LEFT_SETTINGS, LEFT_BATTERY, LEFT_STATE };

// Copies a save cut short left beside a whole file are removed at the next start: the
// settings' at start-up, a game's battery file's and saved state's when it starts.
TEST_F(Saves, CopiesLeftBesideAWholeFileAreRemovedAtTheStart) {
    const std::string whole_settings = {'\xD0', 7, 2, 2, 1, 0, 0, 1, 0, 1, 0, 0x55, 0x32, 0x55, 0x1A, 0};
    const std::string whole_state = state_image(pattern_bytes(140292, 4), 1);
    for (left_kind kind : {LEFT_SETTINGS, LEFT_BATTERY, LEFT_STATE}) {
        const char* const names[] = {"settings.cfg", "a battery file", "a saved state"};
        SCOPED_TRACE(names[kind]);
        std::string root = console("left-" + std::to_string(int(kind)));
        std::string file = kind == LEFT_SETTINGS ? std::string("settings.cfg")
                           : kind == LEFT_BATTERY ? name
                                                  : state_name();
        std::string path = saves(root) + "/" + file;
        const std::string whole = kind == LEFT_SETTINGS ? whole_settings : kind == LEFT_BATTERY ? before : whole_state;
        ASSERT_TRUE(test_support::write_text(path, whole));
        ASSERT_TRUE(test_support::write_text(path + ".new", "cut"));
        ASSERT_TRUE(test_support::write_text(path + ".old", "the file before"));
        run_result r = kind == LEFT_SETTINGS ? run_rova({"--root", root, "--frames", "1", "--out", dir / "shots"})
                                             : play(root);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* leftover : {".new", ".old"}) {
            EXPECT_FALSE(exists(path + leftover)) << leftover;
            EXPECT_NE(r.err.find("rova: " + file + leftover + ", left beside " + file), std::string::npos) << r.err;
        }
        if (kind != LEFT_BATTERY) {
            EXPECT_EQ(text(path), whole);
        }
        EXPECT_FALSE(exists(path + ".damaged"));
    }
}

}  // namespace
