// The console's storage services over a console folder made for each test: paths stay
// inside their medium, listings look as each medium's do, and the host's limits hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/storage_root.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/hdd.h"
#include "platform/mc.h"
#include "platform/usb.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::exists;
using test_support::read_file;
using test_support::temp_folder;
using test_support::write_text;

// Builds a console folder for each test under a temporary folder. It holds four media (cdfs, mc0,
// hdd/PART, usb), each with the same files and links, and a folder outside the root holds a file
// that no path may reach. The file, memory-card, extended and USB services are driven through
// their console calls, and the host tree is inspected to prove what was read, written or refused.
// The ConsoleRoot tests set the root themselves and check how it is chosen, locked, first filled
// and recognised, and each test puts the default root back on the way out.
std::string text_of(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Collects the one pending memory-card request: mcSync must report it finished (1), and the
// request's result is returned. Memory-card calls only queue a request, and a second one is
// refused until the first is collected, so every call needs this before the next.
int mc_result() {
    int cmd = 0, result = 0;
    EXPECT_EQ(mcSync(0, &cmd, &result), 1);
    return result;
}

// The USB client takes backslash-separated paths, so the shared test paths are converted:
// /GAMES/a.bin becomes \GAMES\a.bin.
std::string usb_path(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// One storage service, as a test reaches it.
struct service {
    const char* name;
    const char* medium;  // its folder under the root
    // The longest single name the medium takes: 128 for the CD, 31 for a memory card, 255 for the
    // others.
    int max_name;
    int (*open)(const std::string& path, int flags);
    int (*read)(int fd, void* buf, int n);
    void (*close)(int fd);
    // Whether a plain create at the medium's top must succeed.
    bool writable;
};

// The memory-card library entry wraps its queued calls, so each one returns the collected result
// like the direct services do. The USB entry ignores the flags and always opens with the same
// value, and the table marks it not writable.
const service SERVICES[] = {
    {"basic file service, CD", "cdfs", 128,
     [](const std::string& p, int flags) { return fioOpen(("cdfs:" + p).c_str(), flags); },
     [](int fd, void* b, int n) { return fioRead(fd, b, n); }, [](int fd) { fioClose(fd); }, false},
    {"basic file service, memory card", "mc0", 31,
     [](const std::string& p, int flags) { return fioOpen(("mc0:" + p).c_str(), flags); },
     [](int fd, void* b, int n) { return fioRead(fd, b, n); }, [](int fd) { fioClose(fd); }, true},
    {"extended file service", "hdd/PART", 255,
     [](const std::string& p, int flags) { return fileXioOpen(("pfs0:" + p).c_str(), flags, 0777); },
     [](int fd, void* b, int n) { return fileXioRead(fd, b, n); }, [](int fd) { fileXioClose(fd); }, true},
    {"memory-card library", "mc0", 31,
     [](const std::string& p, int flags) {
         EXPECT_EQ(mcOpen(0, 0, p.c_str(), flags), 0);
         return mc_result();
     },
     [](int fd, void* b, int n) {
         EXPECT_EQ(mcRead(fd, b, n), 0);
         return mc_result();
     },
     [](int fd) {
         mcClose(fd);
         mc_result();
     },
     true},
    {"USB client", "usb", 255,
     [](const std::string& p, int) { return umass_open(usb_path(p).c_str(), 0x10000); },
     [](int fd, void* b, int n) { return umass_read(fd, b, n); }, [](int fd) { umass_close(fd); }, false},
};

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        root = dir / "root";
        outside = dir / "outside";
        ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0777), 0);
        ASSERT_TRUE(write_text(outside + "/secret.bin", "secret"));
        // Files named x sit at the root and in the temp folder, and each medium gets its own x, so
        // a path that climbs out would find a real x one or two levels up instead of simply
        // missing.
        ASSERT_TRUE(write_text(root + "/x", "root file"));
        ASSERT_TRUE(write_text(dir / "x", "folder file"));
        ASSERT_EQ(::mkdir((root + "/hdd").c_str(), 0777), 0);
        // hdd is made first because the partition folder hdd/PART lies inside it.
        for (const char* m : {"cdfs", "mc0", "hdd/PART", "usb"}) make_medium(root + "/" + m);
        ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
        // pfs0: is mounted on partition PART, which is root/hdd/PART; TearDown unmounts it before
        // the root is reset.
        ASSERT_EQ(fileXioMount("pfs0:", "hdd0:PART", 0), 0);
    }

    void TearDown() override {
        fileXioUmount("pfs0:");
        plat_storage_set_root(nullptr);
    }

    void make_medium(const std::string& m) {
        ASSERT_EQ(::mkdir(m.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((m + "/GAMES").c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((m + "/dir").c_str(), 0777), 0);
        ASSERT_TRUE(write_text(m + "/GAMES/a.bin", "inside"));
        ASSERT_TRUE(write_text(m + "/top.bin", "top of the medium"));
        ASSERT_TRUE(write_text(m + "/readme.txt", "text"));
        // A path that climbs out must be refused, never clamped onto this file.
        ASSERT_TRUE(write_text(m + "/x", "medium file"));
        // out leads to the outside folder, in leads to GAMES within the medium, and dangling leads
        // to an outside file that does not exist, so a create through it would make that file
        // outside.
        ASSERT_EQ(::symlink(outside.c_str(), (m + "/out").c_str()), 0);
        ASSERT_EQ(::symlink("GAMES", (m + "/in").c_str()), 0);
        ASSERT_EQ(::symlink((outside + "/created.bin").c_str(), (m + "/dangling").c_str()), 0);
    }

    // Opens for reading and returns the content, or the error.
    int read_whole(const service& s, const std::string& path, std::string* content) {
        // One read of at most 256 bytes holds every file these tests read; an error from open or
        // read is passed back unchanged.
        int fd = s.open(path, FIO_READ);
        if (fd < 0) return fd;
        char buf[256];
        int n = s.read(fd, buf, sizeof buf);
        s.close(fd);
        if (n < 0) return n;
        content->assign(buf, size_t(n));
        return 0;
    }

    temp_folder dir{"console"};
    std::string root, outside;
};

TEST_F(Console, PathsStayInsideTheirMedium) {
    struct {
        const char* name;
        std::string path;
        const char* content;  // null: refused
    } cases[] = {
        {"plain file", "/GAMES/a.bin", "inside"},
        {"no leading slash", "GAMES/a.bin", "inside"},
        {"dots that stay inside", "/dir/../GAMES/./a.bin", "inside"},
        {"link that stays inside", "/in/a.bin", "inside"},
        {"same name in the medium", "/x", "medium file"},
        {"parent of the root", "/../x", nullptr},
        {"climbing out after a folder", "a/../../x", nullptr},
        {"climbing out of a real folder", "/GAMES/../../x", nullptr},
        {"two levels up", "/../../x", nullptr},
        {"link out of the root", "/out/secret.bin", nullptr},
        {"dangling link out of the root", "/dangling", nullptr},
        {"folder opened as a file", "/GAMES", nullptr},
        {"link to a folder opened as a file", "/in", nullptr},
        {"the root opened as a file", "/", nullptr},
        {"missing file", "/missing.bin", nullptr},
        {"file used as a folder", "/top.bin/x", nullptr},
        {"path too long", "/" + std::string(1100, 'p'), nullptr},
    };
    // Every case is tried through all five services; a refused case needs only a negative result,
    // not a particular error.
    for (const service& s : SERVICES) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            std::string content;
            int rc = read_whole(s, c.path, &content);
            if (c.content) {
                ASSERT_EQ(rc, 0);
                EXPECT_EQ(content, c.content);
            } else {
                EXPECT_LT(rc, 0);
            }
        }
    }
}

TEST_F(Console, NamesLongerThanTheMediumAllows) {
    for (const service& s : SERVICES) {
        SCOPED_TRACE(s.name);
        // A name one byte over the medium's limit: 32 bytes for a memory card, 129 for the CD, 256
        // elsewhere. Host files of both lengths are written only for the shorter limits, so a
        // service that shortened the long name would open the short one.
        std::string name(size_t(s.max_name + 1), 'n');
        // Names a host can hold but the medium cannot are refused, never cut.
        if (s.max_name < 255) {
            ASSERT_TRUE(write_text(root + "/" + s.medium + "/" + name, "long"));
            ASSERT_TRUE(write_text(root + "/" + s.medium + "/" + name.substr(0, size_t(s.max_name)), "cut"));
        }
        std::string content;
        EXPECT_LT(read_whole(s, "/" + name, &content), 0);
        // The name at exactly the limit is accepted as a path step. The .. after it cancels it,
        // although that name is a file or missing, and the open reaches top.bin.
        EXPECT_EQ(read_whole(s, "/" + name.substr(0, size_t(s.max_name)) + "/../top.bin", &content), 0);
        EXPECT_EQ(content, "top of the medium");
    }
}

TEST_F(Console, CreatesStayInsideTheirMedium) {
    struct {
        const char* name;
        const char* path;
    } refused[] = {
        {"parent of the root", "/../new.bin"},
        {"climbing out after a folder", "a/../../new.bin"},
        {"through a link out of the root", "/out/new.bin"},
        {"through a dangling link", "/dangling"},
        {"folder opened as a file", "/dir"},
        {"folder that does not exist", "/nothing/new.bin"},
    };
    for (const service& s : SERVICES) {
        for (const auto& c : refused) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            // Read-write with create is tried for every refused path, and a descriptor that comes
            // back anyway is closed before the check so it does not stay open.
            int fd = s.open(c.path, FIO_READ_WRITE | FIO_CREATE);
            if (fd >= 0) s.close(fd);
            EXPECT_LT(fd, 0);
        }
        // created.bin is the target of the dangling link, and new.bin is the name the refused
        // creates used; neither may appear in the temp folder, the root or the outside folder.
        for (const char* p : {"/new.bin", "/created.bin"}) {
            EXPECT_FALSE(exists(dir / p));
            EXPECT_FALSE(exists(root + p));
            EXPECT_FALSE(exists(outside + p));
        }
        SCOPED_TRACE(s.name);
        // A create at the medium's top works only for writable services; the CD and USB must
        // refuse it and leave no file.
        int fd = s.open("/new.bin", FIO_WRITE | FIO_CREATE);
        if (s.writable) {
            ASSERT_GE(fd, 0);
            s.close(fd);
            EXPECT_TRUE(exists(root + "/" + s.medium + "/new.bin"));
        } else {
            EXPECT_LT(fd, 0);
            EXPECT_FALSE(exists(root + "/" + s.medium + "/new.bin"));
        }
    }
}

TEST_F(Console, TheCdIsReadOnly) {
    const std::string cd = root + "/cdfs";
    struct {
        const char* name;
        int (*call)();
    } cases[] = {
        {"create a file", [] { return fioOpen("cdfs:/new.bin", FIO_WRITE | FIO_CREATE); }},
        {"open for writing", [] { return fioOpen("cdfs:/top.bin", FIO_WRITE); }},
        {"open read-write", [] { return fioOpen("cdfs:/top.bin", FIO_READ_WRITE | FIO_CREATE); }},
        {"truncate", [] { return fioOpen("cdfs:/top.bin", 0x603); }},
        {"append", [] { return fioOpen("cdfs:/top.bin", FIO_READ | FIO_APPEND); }},
        {"make a folder", [] { return fioMkdir("cdfs:/newdir"); }},
        {"remove a file", [] { return fioRemove("cdfs:/top.bin"); }},
        {"remove a folder", [] { return fioRmdir("cdfs:/dir"); }},
        {"write to a file opened for reading",
         [] {
             int fd = fioOpen("cdfs:/top.bin", FIO_READ);
             int rc = fioWrite(fd, "xx", 2);
             fioClose(fd);
             return rc;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.call(), 0);
    }
    // After every refused call, the CD's files and folders are as SetUp left them.
    EXPECT_EQ(text_of(read_file(cd + "/top.bin")), "top of the medium");
    EXPECT_FALSE(exists(cd + "/new.bin"));
    EXPECT_FALSE(exists(cd + "/newdir"));
    EXPECT_TRUE(exists(cd + "/dir"));
}

TEST_F(Console, ChangesStayInsideTheirMedium) {
    struct {
        const char* name;
        int (*call)();
    } cases[] = {
        {"fio remove above the root", [] { return fioRemove("mc0:/../x"); }},
        {"fio remove through a link out", [] { return fioRemove("mc0:/out/secret.bin"); }},
        {"fio remove the root", [] { return fioRemove("mc0:/"); }},
        {"fio rmdir the root", [] { return fioRmdir("mc0:/"); }},
        {"fio mkdir above the root", [] { return fioMkdir("mc0:/../newdir"); }},
        {"fio remove a folder", [] { return fioRemove("mc0:/dir"); }},
        {"fio on an unknown device", [] { return fioRemove("host:/x"); }},
        {"extended remove above the root", [] { return fileXioRemove("pfs0:/../../x"); }},
        {"extended rmdir through a link out", [] { return fileXioRmdir("pfs0:/out"); }},
        {"extended mkdir above the root", [] { return fileXioMkdir("pfs0:/../newdir", 0777); }},
        {"extended rename out of the root", [] { return fileXioRename("pfs0:/top.bin", "pfs0:/../moved.bin"); }},
        {"extended rename over another file", [] { return fileXioRename("pfs0:/top.bin", "pfs0:/readme.txt"); }},
        {"extended rename to another mount", [] { return fileXioRename("pfs0:/top.bin", "pfs1:/top.bin"); }},
        {"memory-card delete above the root",
         [] {
             mcDelete(0, 0, "/../x");
             return mc_result();
         }},
        {"memory-card rename out of the root",
         [] {
             mcRename(0, 0, "/top.bin", "/../moved.bin");
             return mc_result();
         }},
        {"memory-card mkdir through a link out",
         [] {
             mcMkDir(0, 0, "/out/newdir");
             return mc_result();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.call(), 0);
    }
    // These checks cover every host place that a climbing or redirected change could reach:
    // root/x, the outside file, and new folders or moved files in the temp folder and the root.
    // Both partition files keep their text, so the refused renames moved nothing.
    EXPECT_TRUE(exists(root + "/x"));
    EXPECT_TRUE(exists(outside + "/secret.bin"));
    EXPECT_FALSE(exists(dir / "newdir"));
    EXPECT_FALSE(exists(root + "/newdir"));
    EXPECT_FALSE(exists(outside + "/newdir"));
    EXPECT_FALSE(exists(dir / "moved.bin"));
    EXPECT_FALSE(exists(root + "/moved.bin"));
    EXPECT_EQ(text_of(read_file(root + "/hdd/PART/readme.txt")), "text");
    EXPECT_EQ(text_of(read_file(root + "/hdd/PART/top.bin")), "top of the medium");
}

TEST_F(Console, ChangesInsideTheMedium) {
    // Create, write, truncate, seek and remove through mc0: all land in root/mc0.
    EXPECT_EQ(fioMkdir("mc0:/ROVA11"), 0);
    int fd = fioOpen("mc0:/ROVA11/settings.cfg", 0x202);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fioWrite(fd, "0123456789abcdef", 16), 16);
    EXPECT_EQ(fioClose(fd), 0);
    EXPECT_EQ(text_of(read_file(root + "/mc0/ROVA11/settings.cfg")), "0123456789abcdef");
    // Truncation on open.
    fd = fioOpen("mc0:/ROVA11/settings.cfg", 0x603);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fioWrite(fd, "abc", 3), 3);
    // After truncation and a 3-byte write the file holds 3 bytes: seeking 0 from the end (whence
    // 2) gives 3, seeking -1 from the end gives 2, and both a negative absolute seek and the
    // unknown whence 3 fail.
    EXPECT_EQ(fioLseek(fd, 0, 2), 3);
    EXPECT_EQ(fioLseek(fd, -1, 2), 2);
    EXPECT_LT(fioLseek(fd, -10, 0), 0);
    EXPECT_LT(fioLseek(fd, 0, 3), 0);
    EXPECT_EQ(fioClose(fd), 0);
    // A second close of the same descriptor fails.
    EXPECT_LT(fioClose(fd), 0);
    EXPECT_EQ(fioRemove("mc0:/ROVA11/settings.cfg"), 0);
    EXPECT_EQ(fioRmdir("mc0:/ROVA11"), 0);
    EXPECT_FALSE(exists(root + "/mc0/ROVA11"));

    EXPECT_EQ(fileXioRename("pfs0:/top.bin", "pfs0:/GAMES/moved.bin"), 0);
    EXPECT_TRUE(exists(root + "/hdd/PART/GAMES/moved.bin"));
    // The new name has no leading slash and lands beside the source, in the card's top folder.
    EXPECT_EQ(mcRename(0, 0, "/top.bin", "renamed.bin"), 0);
    EXPECT_EQ(mc_result(), 0);
    EXPECT_TRUE(exists(root + "/mc0/renamed.bin"));
    // mcDelete removes an empty folder as well as files.
    EXPECT_EQ(mcDelete(0, 0, "/dir"), 0);
    EXPECT_EQ(mc_result(), 0);
    EXPECT_FALSE(exists(root + "/mc0/dir"));
}

TEST_F(Console, MissingMedia) {
    ASSERT_EQ(::rmdir((root + "/mc0/dir").c_str()), 0);
    std::string usb = root + "/usb";
    // The USB medium is removed whole; the USB status then reads 0, and searching and opening
    // fail.
    ASSERT_EQ(std::system(("rm -rf " + test_support::shell_quote(usb)).c_str()), 0);
    EXPECT_EQ(umass_status(), 0);
    umass_dir_record r;
    EXPECT_LT(umass_dirfirst("\\*", 0x37, &r), 0);
    EXPECT_LT(umass_open("\\top.bin", 0x10000), 0);
    // mc1 has no folder under the root, so fio calls on it fail at once. Memory-card requests for
    // it are accepted but report a result below -1, lower than the -1 that a new card gives.
    EXPECT_LT(fioOpen("mc1:/top.bin", FIO_READ), 0);
    EXPECT_LT(fioMkdir("mc1:/ROVA11"), 0);
    int type = 0, free_kb = 0, format = 0;
    EXPECT_EQ(mcGetInfo(1, 0, &type, &free_kb, &format), 0);
    EXPECT_LT(mc_result(), -1);
    mc_dir_record table[4];
    EXPECT_EQ(mcGetDir(1, 0, "/*", 0, 4, table), 0);
    EXPECT_LT(mc_result(), -1);
    // hdd0:NOPART has no folder, so it cannot be mounted.
    EXPECT_LT(fileXioMount("pfs1:", "hdd0:NOPART", 0), 0);
    // With no root at all, every medium is missing.
    ASSERT_EQ(plat_storage_set_root((dir / "nowhere").c_str()), 0);
    EXPECT_LT(fioOpen("cdfs:/top.bin", FIO_READ), 0);
    EXPECT_EQ(hddCheckPresent(), -1);
    EXPECT_EQ(hddCheckFormatted(), -1);
}

// A change never goes through a link in the last place of its path: a write to a link
// is refused, and a remove or a rename takes the link itself, so the file it names (a
// memory card's icon file, say) stays as it was.
TEST_F(Console, ChangesTakeALinkItselfNeverWhatItNames) {
    struct {
        const char* name;
        const char* medium;  // where the link "save.new" to top.bin stands
        int (*call)();
        bool done;            // the call succeeds (on the link itself)
        bool link_left;       // save.new is still a link afterwards
    } cases[] = {
        {"fio open for writing", "mc0", [] { return fioOpen("mc0:/save.new", 0x603); }, false, true},
        {"fio remove", "mc0", [] { return fioRemove("mc0:/save.new"); }, true, false},
        {"fio mkdir", "mc0", [] { return fioMkdir("mc0:/save.new"); }, false, true},
        {"memory-card open for writing", "mc0",
         [] {
             mcOpen(0, 0, "/save.new", 0x603);
             return mc_result();
         },
         false, true},
        {"memory-card delete", "mc0",
         [] {
             mcDelete(0, 0, "/save.new");
             return mc_result();
         },
         true, false},
        {"memory-card rename", "mc0",
         [] {
             mcRename(0, 0, "/save.new", "save");
             return mc_result();
         },
         true, false},
        {"memory-card rename onto it", "mc0",
         [] {
             mcRename(0, 0, "/readme.txt", "save.new");
             return mc_result();
         },
         false, true},
        {"extended open for writing", "hdd/PART", [] { return fileXioOpen("pfs0:/save.new", 0x603, 0777); }, false, true},
        {"extended remove", "hdd/PART", [] { return fileXioRemove("pfs0:/save.new"); }, true, false},
        {"extended rename", "hdd/PART", [] { return fileXioRename("pfs0:/save.new", "pfs0:/save"); }, true, false},
        {"extended rmdir", "hdd/PART", [] { return fileXioRmdir("pfs0:/save.new"); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh link save.new to top.bin and no file named save, whatever
        // the previous case left.
        std::string m = root + "/" + c.medium;
        ::unlink((m + "/save.new").c_str());
        ::unlink((m + "/save").c_str());
        ASSERT_EQ(::symlink("top.bin", (m + "/save.new").c_str()), 0);
        int rc = c.call();
        // An open that succeeds is closed through its own service. Partition cases have a medium
        // starting with 'h', fio cases have "fio" in their name, and the rest are memory-card
        // opens, whose close must also be collected.
        if (rc >= 0 && std::string(c.name).find("open") != std::string::npos) {
            if (c.medium[0] == 'h') fileXioClose(rc);
            else if (std::string(c.name).find("fio") != std::string::npos) fioClose(rc);
            else {
                mcClose(rc);
                mc_result();
            }
        }
        if (c.done) EXPECT_GE(rc, 0);
        else EXPECT_LT(rc, 0);
        struct stat st;
        // lstat does not follow the link, so this checks save.new itself. top.bin must still hold
        // its text and still be a regular file, so no call reached it through the link.
        EXPECT_EQ(::lstat((m + "/save.new").c_str(), &st) == 0 && S_ISLNK(st.st_mode), c.link_left);
        EXPECT_EQ(text_of(read_file(m + "/top.bin")), "top of the medium");
        EXPECT_EQ(::lstat((m + "/top.bin").c_str(), &st) == 0 && S_ISREG(st.st_mode), true);
    }
    // A link that stays inside the medium still reads through.
    std::string content;
    // An open through the in link reaches GAMES/a.bin.
    int fd = fioOpen("mc0:/in/a.bin", FIO_READ);
    ASSERT_GE(fd, 0);
    fioClose(fd);
}

// The rule for a medium's own folder: it may be a link to a folder inside the console
// folder; one that leads elsewhere (or to the console folder itself) is a missing medium,
// and nothing is read or written there.
TEST_F(Console, MediumFoldersThatAreLinks) {
    // elsewhere lies in the temp folder beside the root, so links to it lead out of the console.
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/cards").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/cards/one").c_str(), 0777), 0);
    struct {
        const char* name;
        const char* medium;
        std::string target;
        bool present;
    } cases[] = {
        {"memory card leading out of the console", "mc0", dir / "elsewhere", false},
        {"memory card leading to the console folder", "mc0", ".", false},
        {"memory card inside the console", "mc0", "cards/one", true},
        {"partition leading out of the console", "hdd/PART", dir / "elsewhere", false},
        {"disk leading out of the console", "hdd", dir / "elsewhere", false},
        {"CD leading out of the console", "cdfs", dir / "elsewhere", false},
    };
    // pfs0: is unmounted because its partition folder is replaced by links below.
    ASSERT_EQ(fileXioUmount("pfs0:"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string m = root + "/" + c.medium;
        // The medium folder is removed whole and replaced by a link to the case's target. A target
        // of "." is relative to the link's own folder, so for mc0 it points at the root itself.
        ASSERT_EQ(std::system(("rm -rf " + test_support::shell_quote(m)).c_str()), 0);
        if (std::string(c.medium) == "hdd/PART") {
            // The partition link needs its parent folder hdd to exist.
            std::filesystem::create_directories(root + "/hdd");
        }
        ASSERT_EQ(::symlink(c.target.c_str(), m.c_str()), 0);
        // elsewhere/top.bin is written anew each round, so the check below catches any write the
        // round made to it.
        ASSERT_TRUE(write_text(dir / "elsewhere/top.bin", "elsewhere"));
        std::string medium = c.medium;
        int rc;
        if (medium == "mc0") {
            rc = fioMkdir("mc0:/ROVA11");
            int type = 0, free_kb = 0, format = 0;
            mcGetInfo(0, 0, &type, &free_kb, &format);
            // A memory-card result of 0, or -1 for a new card, means the card is present; anything
            // lower means it is missing.
            EXPECT_EQ(mc_result() >= -1, c.present);
        } else if (medium == "cdfs") {
            rc = fioOpen("cdfs:/top.bin", FIO_READ);
            if (rc >= 0) fioClose(rc);
        } else {
            // Partition and disk cases are judged by whether pfs0: can be mounted on PART; a mount
            // that succeeds is undone at once.
            rc = fileXioMount("pfs0:", "hdd0:PART", 0);
            if (rc >= 0) fileXioUmount("pfs0:");
        }
        EXPECT_EQ(rc >= 0, c.present);
        EXPECT_FALSE(exists(dir / "elsewhere/ROVA11"));
        EXPECT_EQ(text_of(read_file(dir / "elsewhere/top.bin")), "elsewhere");
        // Only the link is removed; its target stays.
        ASSERT_EQ(::unlink(m.c_str()), 0);
    }
    // With the links gone, the partition folder is made and mounted again as in SetUp.
    // cards/one/ROVA11 proves that the one allowed link was written through.
    std::filesystem::create_directories(root + "/hdd/PART");
    ASSERT_EQ(fileXioMount("pfs0:", "hdd0:PART", 0), 0);
    EXPECT_TRUE(exists(root + "/cards/one/ROVA11"));
}

// Collects the names of the first result records, where result is the count the listing reported.
std::vector<std::string> mc_names(int result, const mc_dir_record* table) {
    std::vector<std::string> names;
    for (int i = 0; i < result; i++) names.push_back(table[i].name);
    return names;
}

using names = std::vector<std::string>;

TEST_F(Console, MemoryCardListings) {
    // The 32-byte name exists only on the host; it is one byte over a card's 31.
    ASSERT_TRUE(write_text(root + "/mc0/" + std::string(32, 'n'), "too long for a card"));
    mc_dir_record table[16];
    struct {
        const char* pattern;
        int max;
        names expected;
    } cases[] = {
        // The link out of the card and the over-long name are not shown.
        {"/*", 16, {"GAMES", "dir", "in", "readme.txt", "top.bin", "x"}},
        {"/GAMES/*", 16, {".", "..", "a.bin"}},
        {"/dir/*", 16, {".", ".."}},
        {"/*.bin", 16, {"top.bin"}},
        {"/GAMES/*", 2, {".", ".."}},
        {"/top.bin", 16, {"top.bin"}},
        {"/GAMES", 16, {"GAMES"}},
    };
    // The card's top lists no . or .., but each subfolder does. max cuts the list (2 gives . and
    // ..), and a pattern without * lists the one entry it names, file or folder. dangling, like
    // out, is not listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(mcGetDir(0, 0, c.pattern, 0, c.max, table), 0);
        int result = mc_result();
        ASSERT_GE(result, 0);
        EXPECT_EQ(mc_names(result, table), c.expected);
    }
    ASSERT_EQ(mcGetDir(0, 0, "/top.bin", 0, 1, table), 0);
    ASSERT_EQ(mc_result(), 1);
    // top.bin holds 17 bytes; in the GAMES listing, table[1] is .., a folder.
    EXPECT_EQ(table[0].size, 17u);
    EXPECT_EQ(table[0].attributes & MC_ATTR_FOLDER, 0);
    ASSERT_EQ(mcGetDir(0, 0, "/GAMES/*", 0, 16, table), 0);
    ASSERT_EQ(mc_result(), 3);
    EXPECT_NE(table[1].attributes & MC_ATTR_FOLDER, 0);
    // A missing folder, a missing file, a path above the card and a file used as a folder are all
    // accepted as requests whose result is below -1.
    for (const char* missing : {"/nothing/*", "/missing.bin", "/../*", "/top.bin/*"}) {
        SCOPED_TRACE(missing);
        ASSERT_EQ(mcGetDir(0, 0, missing, 0, 16, table), 0);
        EXPECT_LT(mc_result(), -1);
    }
}

TEST_F(Console, MemoryCardRequestsAndInfo) {
    int cmd = 0, result = 0;
    // With no request pending, mcSync returns -1 instead of 1.
    EXPECT_EQ(mcSync(0, &cmd, &result), -1);
    int type = 0, free_kb = 0, format = 0;
    ASSERT_EQ(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    // A second request before the first was collected is refused.
    EXPECT_LT(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    EXPECT_EQ(mcSync(0, &cmd, &result), 1);
    EXPECT_EQ(cmd, MC_CMD_GET_INFO);
    // The first look at a card reports a new card; the next ones the same card.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(type, MC_TYPE_PS2);
    EXPECT_EQ(format, 1);
    int before = free_kb;
    EXPECT_GT(before, 0);
    EXPECT_LE(before, MC_CAPACITY_KB);
    // 10 * 1024 + 1 = 10241 bytes takes 11 KB off the free count, so space is counted in whole
    // kilobytes rounded up.
    ASSERT_TRUE(test_support::write_file(root + "/mc0/big.bin", test_support::pattern_bytes(10 * 1024 + 1, 1)));
    ASSERT_EQ(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    EXPECT_EQ(mc_result(), 0);
    EXPECT_EQ(before - free_kb, 11);

    // Another card in the slot (another folder) is new again; so is one after none.
    ASSERT_EQ(::rename((root + "/mc0").c_str(), (root + "/mc0-old").c_str()), 0);
    ASSERT_EQ(::mkdir((root + "/mc0").c_str(), 0777), 0);
    ASSERT_EQ(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    EXPECT_EQ(mc_result(), -1);
    // An empty card folder reports the full MC_CAPACITY_KB free.
    EXPECT_EQ(free_kb, MC_CAPACITY_KB);
    ASSERT_EQ(::rmdir((root + "/mc0").c_str()), 0);
    // With no folder the slot is empty, so the result is below -1.
    ASSERT_EQ(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    EXPECT_LT(mc_result(), -1);
    ASSERT_EQ(::rename((root + "/mc0-old").c_str(), (root + "/mc0").c_str()), 0);
    // Putting the old folder back counts as another card again, so the result is -1.
    ASSERT_EQ(mcGetInfo(0, 0, &type, &free_kb, &format), 0);
    EXPECT_EQ(mc_result(), -1);
}

TEST_F(Console, CdListings) {
    // The name is 133 bytes, over the CD's 128, so the listing must leave it out.
    ASSERT_TRUE(write_text(root + "/cdfs/" + std::string(129, 'n') + ".bin", "too long"));
    cdvd_dir_record records[16];
    struct {
        const char* path;
        const char* extensions;
        int mode;
        int max;
        names expected;
    } cases[] = {
        {"/", nullptr, CDVD_GET_ALL, 16, {"GAMES", "dir", "in", "readme.txt", "top.bin", "x"}},
        {"/", ".bin, .smd", CDVD_GET_ALL, 16, {"GAMES", "dir", "in", "top.bin"}},
        {"/", ".BIN", CDVD_GET_FILES, 16, {"top.bin"}},
        {"/", nullptr, CDVD_GET_FOLDERS, 16, {"GAMES", "dir", "in"}},
        {"/GAMES", ".zip", CDVD_GET_ALL, 16, {".."}},
        {"/GAMES", nullptr, CDVD_GET_ALL, 16, {"..", "a.bin"}},
        {"/GAMES/", nullptr, CDVD_GET_ALL, 1, {".."}},
        {"/in", nullptr, CDVD_GET_ALL, 16, {"..", "a.bin"}},
    };
    // CD listings give .. in subfolders but neither . nor .. at the top. Extension lists match
    // without regard to case, and CDVD_GET_ALL keeps folders whatever the extensions; the in link
    // lists like GAMES.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.extensions ? c.extensions : "(all)"));
        int n = CDVD_GetDir(c.path, c.extensions, c.mode, records, c.max);
        ASSERT_GE(n, 0);
        names got;
        for (int i = 0; i < n; i++) got.push_back(records[i].name);
        EXPECT_EQ(got, c.expected);
    }
    for (const char* bad : {"/../", "/out", "/missing", "/top.bin", "a/../../"}) {
        SCOPED_TRACE(bad);
        EXPECT_LT(CDVD_GetDir(bad, nullptr, CDVD_GET_ALL, records, 16), 0);
    }
    cdvd_dir_record r;
    // CDVD_FindFile returns 1 and fills the record when it finds the path, and 0 when it does not,
    // which includes paths through the out link or above the root. a.bin holds the 6 bytes of
    // "inside".
    ASSERT_EQ(CDVD_FindFile("/GAMES/a.bin", &r), 1);
    EXPECT_STREQ(r.name, "a.bin");
    EXPECT_EQ(r.size, 6u);
    EXPECT_EQ(r.properties & CDVD_PROP_FOLDER, 0);
    ASSERT_EQ(CDVD_FindFile("/GAMES", &r), 1);
    EXPECT_NE(r.properties & CDVD_PROP_FOLDER, 0);
    EXPECT_EQ(CDVD_FindFile("/out/secret.bin", &r), 0);
    EXPECT_EQ(CDVD_FindFile("/../x", &r), 0);
}

TEST_F(Console, UsbSearches) {
    umass_dir_record r;
    struct {
        const char* pattern;
        uint32_t attributes;
        names expected;
    } cases[] = {
        {"\\*", 0x37, {"GAMES", "dir", "in", "readme.txt", "top.bin", "x"}},
        {"\\*", 0x20, {"readme.txt", "top.bin", "x"}},
        {"\\GAMES\\*", 0x37, {".", "..", "a.bin"}},
        {"\\games\\*", 0x37, {}},
        {"\\*.BIN", 0x37, {"top.bin"}},
        {"\\top.bin", 0x37, {"top.bin"}},
        {"/GAMES/a.bin", 0x37, {"a.bin"}},
        {"\\..\\*", 0x37, {}},
        {"\\out\\*", 0x37, {}},
    };
    // Each search starts with umass_dirfirst and continues with umass_dirnext until that returns
    // nonzero; dirclose is called even when no search was opened. Name patterns match without
    // regard to case but folder names do not: \*.BIN finds top.bin, while \games\* finds nothing.
    // Forward slashes work too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        names got;
        int h = umass_dirfirst(c.pattern, c.attributes, &r);
        if (h >= 0) {
            do got.push_back(r.name);
            while (umass_dirnext(h, c.attributes, &r) == 0);
        }
        umass_dirclose(h);
        EXPECT_EQ(got, c.expected);
    }
    int h = umass_dirfirst("\\GAMES\\a.bin", 0x37, &r);
    ASSERT_GE(h, 0);
    EXPECT_EQ(r.size, 6u);
    // \GAMES\a.bin names one file, so the first record is that file: 6 bytes, with no folder bit.
    EXPECT_EQ(r.attributes & UMASS_ATTR_FOLDER, 0u);
    EXPECT_EQ(umass_dirclose(h), 0);
}

TEST_F(Console, UsbReadsMoveAtMost16384Bytes) {
    const std::vector<uint8_t> big = test_support::pattern_bytes(40000, 2);
    ASSERT_TRUE(test_support::write_file(root + "/usb/GAMES/big.bin", big));
    // The open uses the same flag value as the USB entry in SERVICES.
    int h = umass_open("\\GAMES\\big.bin", 0x10000);
    ASSERT_GE(h, 0);
    std::vector<uint8_t> got;
    std::vector<int> counts;
    uint8_t buf[50000];
    for (int i = 0; i < 5; i++) {
        int n = umass_read(h, buf, sizeof buf);
        ASSERT_GE(n, 0);
        counts.push_back(n);
        got.insert(got.end(), buf, buf + n);
    }
    // 40000 bytes come as 16384, 16384 and the remaining 7232, then 0 at the end, even though the
    // buffer holds 50000.
    EXPECT_EQ(counts, (std::vector<int>{16384, 16384, 40000 - 32768, 0, 0}));
    EXPECT_EQ(got, big);
    EXPECT_EQ(umass_close(h), 0);
    // A closed handle can no longer be read.
    EXPECT_LT(umass_read(h, buf, 10), 0);
}

TEST_F(Console, PartitionListingsAndStat) {
    int fd = fileXioDopen("pfs0:/");
    ASSERT_GE(fd, 0);
    names got;
    std::vector<uint32_t> types;
    filexio_dirent e;
    // fileXioDread returns a positive value for each entry and 0 or less at the end; each entry's
    // mode carries its type.
    while (fileXioDread(fd, &e) > 0) {
        got.push_back(e.name);
        types.push_back(e.stat.mode & FILEXIO_TYPE_MASK);
    }
    EXPECT_EQ(fileXioDclose(fd), 0);
    // PFS lists "." and ".." in its root too; a link inside the partition is a link.
    EXPECT_EQ(got, (names{".", "..", "GAMES", "dir", "in", "readme.txt", "top.bin", "x"}));
    EXPECT_EQ(types, (std::vector<uint32_t>{FILEXIO_TYPE_FOLDER, FILEXIO_TYPE_FOLDER, FILEXIO_TYPE_FOLDER,
                                            FILEXIO_TYPE_FOLDER, FILEXIO_TYPE_LINK, FILEXIO_TYPE_FILE,
                                            FILEXIO_TYPE_FILE, FILEXIO_TYPE_FILE}));
    fd = fileXioDopen("pfs0:/GAMES");
    ASSERT_GE(fd, 0);
    got.clear();
    while (fileXioDread(fd, &e) > 0) got.push_back(e.name);
    fileXioDclose(fd);
    EXPECT_EQ(got, (names{".", "..", "a.bin"}));
    // A path above the root, the out link, a file and an unmounted point cannot be opened as
    // folders.
    for (const char* bad : {"pfs0:/../", "pfs0:/out", "pfs0:/top.bin", "pfs1:/"}) {
        SCOPED_TRACE(bad);
        EXPECT_LT(fileXioDopen(bad), 0);
    }
    filexio_stat st;
    ASSERT_EQ(fileXioGetStat("pfs0:/top.bin", &st), 0);
    EXPECT_EQ(st.mode & FILEXIO_TYPE_MASK, FILEXIO_TYPE_FILE);
    EXPECT_EQ(st.size, 17u);
    ASSERT_EQ(fileXioGetStat("pfs0:/GAMES", &st), 0);
    EXPECT_EQ(st.mode & FILEXIO_TYPE_MASK, FILEXIO_TYPE_FOLDER);
    EXPECT_LT(fileXioGetStat("pfs0:/out/secret.bin", &st), 0);
    EXPECT_LT(fileXioGetStat("pfs0:/../x", &st), 0);
}

TEST_F(Console, HardDiskPartitions) {
    EXPECT_EQ(hddCheckPresent(), 0);
    EXPECT_EQ(hddCheckFormatted(), 0);
    // The save partition as the hard-disk save device makes it: create, format, mount,
    // make its folder, unmount.
    int fd = fileXioOpen("hdd0:ROVA 1.1,128M", 0x203, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileXioClose(fd), 0);
    // The zone size 8192 is passed by pointer.
    int zone = 8192;
    EXPECT_EQ(fileXioFormat("pfs0:", "hdd0:ROVA 1.1", &zone, 4), 0);
    ASSERT_EQ(fileXioMount("pfs2:", "hdd0:ROVA 1.1", 0), 0);
    EXPECT_EQ(fileXioMkdir("pfs2:/Saves", 0x1FF), 0);
    EXPECT_EQ(fileXioUmount("pfs2:"), 0);
    EXPECT_TRUE(exists(root + "/hdd/ROVA 1.1/Saves"));
    fd = fileXioOpen("hdd0:ROVA 1.1", FIO_READ, 0);
    ASSERT_GE(fd, 0);
    fileXioClose(fd);

    hdd_partition_record parts[8];
    int n = hddGetFilesystemList(parts, 8);
    // PART from SetUp and the new partition are listed in that order; a maximum of 1 cuts the list
    // to one record.
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(parts[0].name, "PART");
    EXPECT_STREQ(parts[0].path, "hdd0:PART");
    EXPECT_STREQ(parts[1].name, "ROVA 1.1");
    EXPECT_EQ(parts[1].group, 1);
    EXPECT_EQ(parts[1].size_mb, 1024u);
    EXPECT_EQ(hddGetFilesystemList(parts, 1), 1);

    struct {
        const char* name;
        int (*call)();
    } refused[] = {
        {"partition name with dots", [] { return fileXioOpen("hdd0:..,128M", 0x203, 0); }},
        {"partition name with a slash", [] { return fileXioOpen("hdd0:a/b,128M", 0x203, 0); }},
        {"partition name too long", [] { return fileXioOpen(("hdd0:" + std::string(33, 'p') + ",128M").c_str(), 0x203, 0); }},
        {"missing partition", [] { return fileXioOpen("hdd0:NONE", FIO_READ, 0); }},
        {"format a missing partition", [] { return fileXioFormat("pfs0:", "hdd0:NONE", nullptr, 0); }},
        {"mount point in use", [] { return fileXioMount("pfs0:", "hdd0:ROVA 1.1", 0); }},
        {"unmount a free point", [] { return fileXioUmount("pfs3:"); }},
        {"mount at a bad point", [] { return fileXioMount("pfsx:", "hdd0:PART", 0); }},
        {"file of an unmounted point", [] { return fileXioOpen("pfs3:/top.bin", FIO_READ, 0); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.call(), 0);
    }
    // Neither the refused slash name nor a climb may leave a folder a under hdd or at the root.
    EXPECT_FALSE(exists(root + "/hdd/a"));
    EXPECT_FALSE(exists(root + "/a"));
}

TEST_F(Console, PartitionFreeSpace) {
    // Zones are 8192 bytes, and the free count may be at most 1024 * 1024 / 8 = 131072 zones.
    EXPECT_EQ(fileXioDevctl("pfs0:", FILEXIO_DEVCTL_ZONE_SIZE, nullptr, 0, nullptr, 0), 8192);
    int before = fileXioDevctl("pfs0:", FILEXIO_DEVCTL_FREE_ZONES, nullptr, 0, nullptr, 0);
    EXPECT_GT(before, 0);
    EXPECT_LE(before, 1024 * 1024 / 8);
    // 3 * 8192 + 1 = 24577 bytes take 4 zones, the last one only partly used.
    ASSERT_TRUE(test_support::write_file(root + "/hdd/PART/big.bin", test_support::pattern_bytes(3 * 8192 + 1, 3)));
    int after = fileXioDevctl("pfs0:", FILEXIO_DEVCTL_FREE_ZONES, nullptr, 0, nullptr, 0);
    EXPECT_EQ(before - after, 4);
    EXPECT_LT(fileXioDevctl("pfs1:", FILEXIO_DEVCTL_FREE_ZONES, nullptr, 0, nullptr, 0), 0);
}

TEST_F(Console, ConsoleRomVersion) {
    struct {
        char region;
        char letter;
    } cases[] = {{'E', 'E'}, {'J', 'J'}, {'U', 'A'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        plat_rom0_set_region(c.region);
        int fd = fioOpen("rom0:ROMVER", FIO_READ);
        ASSERT_GE(fd, 0);
        char buf[16] = {};
        EXPECT_GT(fioRead(fd, buf, 16), 5);
        EXPECT_EQ(buf[4], c.letter);
        EXPECT_EQ(fioClose(fd), 0);
    }
    plat_rom0_set_region('U');
    // rom0 takes only reads, and only of ROMVER.
    EXPECT_LT(fioOpen("rom0:ROMVER", FIO_WRITE | FIO_CREATE), 0);
    EXPECT_LT(fioOpen("rom0:OTHER", FIO_READ), 0);
    EXPECT_LT(fioRemove("rom0:ROMVER"), 0);
}

TEST_F(Console, DescriptorsRunOut) {
    std::vector<int> fds;
    int fd;
    while ((fd = fioOpen("cdfs:/top.bin", FIO_READ)) >= 0 && fds.size() < 1000) fds.push_back(fd);
    // The cap of 1000 opens ends the loop if descriptors never run out; the test expects them to
    // run out first.
    EXPECT_LT(fd, 0);
    EXPECT_LT(fds.size(), 1000u);
    for (int f : fds) EXPECT_EQ(fioClose(f), 0);
    // Closing all of them makes a descriptor available again.
    fd = fioOpen("cdfs:/top.bin", FIO_READ);
    EXPECT_GE(fd, 0);
    fioClose(fd);
}

TEST(ConsoleRoot, ChoiceOfFolder) {
    // Both variables are saved so the test can put them back at the end.
    const char* saved_env = std::getenv("ROVA_ROOT");
    std::string saved = saved_env ? saved_env : "";
    const char* home_env = std::getenv("HOME");
    std::string home = home_env ? home_env : "";

    ::setenv("ROVA_ROOT", "/from/env", 1);
    ::setenv("HOME", "/home/player", 1);
    // An explicit root wins over ROVA_ROOT. With none given, ROVA_ROOT is used, then HOME plus
    // .local/share/rova; with neither set, the call fails and the root is empty.
    EXPECT_EQ(plat_storage_set_root("/given"), 0);
    EXPECT_STREQ(plat_storage_root(), "/given");
    EXPECT_EQ(plat_storage_set_root(nullptr), 0);
    EXPECT_STREQ(plat_storage_root(), "/from/env");
    ::unsetenv("ROVA_ROOT");
    EXPECT_EQ(plat_storage_set_root(nullptr), 0);
    EXPECT_STREQ(plat_storage_root(), "/home/player/.local/share/rova");
    ::unsetenv("HOME");
    EXPECT_LT(plat_storage_set_root(nullptr), 0);
    EXPECT_STREQ(plat_storage_root(), "");
    // A 5000-byte root is refused.
    EXPECT_LT(plat_storage_set_root(std::string(5000, 'r').c_str()), 0);

    if (saved_env) ::setenv("ROVA_ROOT", saved.c_str(), 1);
    if (home_env) ::setenv("HOME", home.c_str(), 1);
    plat_storage_set_root(nullptr);
}

TEST(ConsoleRoot, EmptyFolderIsANewConsole) {
    temp_folder dir("empty-root");
    ASSERT_TRUE(dir.ok());
    std::string root = dir / "console";
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
    const char demo[] = "demo cartridge";
    // prepare returns 1 when it makes the console: mc0, and the demo in usb written as sizeof demo
    // bytes, here 15 with the closing NUL.
    EXPECT_EQ(plat_storage_prepare(demo, sizeof demo, "demo.bin"), 1);
    EXPECT_TRUE(exists(root + "/mc0"));
    EXPECT_EQ(read_file(root + "/usb/demo.bin").size(), sizeof demo);
    // Once made it is a console of its own, left alone.
    ASSERT_EQ(::rmdir((root + "/mc0").c_str()), 0);
    EXPECT_EQ(plat_storage_prepare(demo, sizeof demo, "demo.bin"), 0);
    EXPECT_FALSE(exists(root + "/mc0"));
    plat_storage_set_root(nullptr);
}

TEST(ConsoleRoot, FirstRunMakesACard) {
    temp_folder dir("first-run");
    ASSERT_TRUE(dir.ok());
    // The nested root does not exist yet; preparing it creates it.
    std::string root = dir / "console/nested";
    ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
    const char demo[] = "demo cartridge";
    EXPECT_EQ(plat_storage_prepare(demo, sizeof demo, "demo.bin"), 1);
    EXPECT_TRUE(exists(root + "/mc0"));
    EXPECT_EQ(read_file(root + "/usb/demo.bin").size(), sizeof demo);
    EXPECT_FALSE(exists(root + "/cdfs"));
    EXPECT_FALSE(exists(root + "/hdd"));
    // A console that exists is left alone.
    ASSERT_EQ(::rmdir((root + "/mc0").c_str()), 0);
    EXPECT_EQ(plat_storage_prepare(demo, sizeof demo, "demo.bin"), 0);
    EXPECT_FALSE(exists(root + "/mc0"));
    ASSERT_EQ(plat_storage_set_root((dir / "other").c_str()), 0);
    // A demo name that climbs out of the root is refused, and nothing is written outside.
    EXPECT_LT(plat_storage_prepare(demo, sizeof demo, "../escape.bin"), 0);
    EXPECT_FALSE(exists(dir / "escape.bin"));
    plat_storage_set_root(nullptr);
}

// The lock: the first claim makes the folder and holds a lock there that another process
// (flock(1) here) cannot take, and the lock file does not make a new console look used.
TEST(ConsoleRoot, OneProcessHoldsTheFolder) {
    temp_folder dir("lock");
    ASSERT_TRUE(dir.ok());
    std::string root = dir / "console";
    ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
    std::string other = "flock -n " + test_support::shell_quote(root + "/rova.lock") + " true";
    int holder = -1;
    // The first lock reports holder 0 and writes this process's id and a newline into rova.lock; a
    // second call from the same process also succeeds.
    ASSERT_EQ(plat_storage_lock(&holder), 0);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(plat_storage_lock(nullptr), 0) << "held already";
    EXPECT_EQ(text_of(read_file(root + "/rova.lock")), std::to_string(getpid()) + "\n");
    // flock -n exits nonzero at once when the lock is held, so a zero exit would mean another
    // process took it.
    EXPECT_NE(std::system(other.c_str()), 0) << "another process takes the lock";
    const char demo[] = "demo cartridge";
    // The lock file does not count as a used console, so prepare still makes a new one.
    EXPECT_EQ(plat_storage_prepare(demo, sizeof demo, "demo.bin"), 1);
    plat_storage_set_root(nullptr);
}

// Everything under `dir` as "path:what" lines, sorted: folders, files with their bytes,
// links with their targets, so that two trees can be compared whole.
std::vector<std::string> tree_of(const std::string& dir) {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        // Paths are made relative by cutting the dir prefix, so trees in different places compare
        // equal. Links are tested first and recorded by their target; the iterator does not follow
        // them, so what they lead to is not listed.
        std::string rel = e.path().string().substr(dir.size());
        if (e.is_symlink()) lines.push_back(rel + ":link " + std::filesystem::read_symlink(e.path()).string());
        else if (e.is_directory()) lines.push_back(rel + ":folder");
        else lines.push_back(rel + ":" + text_of(read_file(e.path().string())));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Makes the folder `root`, then `folders` in it in order, then `files` with their text;
// false when a step failed.
bool lay_out(const std::string& root, const std::vector<std::string>& folders,
             const std::vector<std::pair<std::string, std::string>>& files) {
    // This fails when root already exists, so each case needs a folder of its own.
    if (::mkdir(root.c_str(), 0777) != 0) return false;
    for (const std::string& f : folders)
        if (::mkdir((root + "/" + f).c_str(), 0777) != 0) return false;
    for (const auto& [name, text] : files)
        if (!write_text(root + "/" + name, text)) return false;
    return true;
}

const char DEMO[] = "demo cartridge, long enough to be cut in the middle";
// DEMO_TEXT holds sizeof DEMO bytes, closing NUL included, to match what prepare writes.
const std::string DEMO_TEXT(DEMO, sizeof DEMO);

struct cut_case {
    const char* name;
    std::vector<std::string> folders;                          // made first, in order
    std::vector<std::pair<std::string, std::string>> files;    // then these
    int made;                                                  // what the making returns
};

// What a first run stopped at each of its steps leaves (the lock file comes first), and
// what the next start does with it: every one ends as a whole console.
const cut_case CUT_CASES[] = {
    {"nothing yet", {}, {}, 1},
    {"the lock file only", {}, {{"rova.lock", "123\n"}}, 1},
    {"the card", {"mc0"}, {{"rova.lock", ""}}, 2},
    {"the card and the pen drive", {"mc0", "usb"}, {{"rova.lock", ""}}, 2},
    {"the demo opened", {"mc0", "usb"}, {{"usb/demo.bin", ""}}, 2},
    {"the demo half written", {"mc0", "usb"}, {{"usb/demo.bin", DEMO_TEXT.substr(0, 20)}}, 2},
    {"the demo under its temporary name", {"mc0", "usb"}, {{"usb/demo.bin.new", DEMO_TEXT.substr(0, 7)}}, 2},
    {"the demo whole, not marked", {"mc0", "usb"}, {{"usb/demo.bin", DEMO_TEXT}}, 2},
};

// Each leftover must first pass plat_storage_check_console. prepare then returns made, 1 where
// nothing or only the lock file was there and 2 where a card, pen drive or demo was already
// started, and it leaves mc0, the whole demo, no .new file and the PLAT_STORAGE_MADE_FILE mark. A
// second prepare changes nothing in the tree.
TEST(ConsoleRoot, AMakingCutShortIsFinishedAtTheNextStart) {
    for (const cut_case& c : CUT_CASES) {
        SCOPED_TRACE(c.name);
        temp_folder dir("cut-making");
        ASSERT_TRUE(dir.ok());
        std::string root = dir / "console";
        ASSERT_TRUE(lay_out(root, c.folders, c.files));
        ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
        EXPECT_EQ(plat_storage_check_console(nullptr, 0), 0) << "what a making leaves is taken as a console";
        EXPECT_EQ(plat_storage_prepare(DEMO, sizeof DEMO, "demo.bin"), c.made);
        EXPECT_TRUE(std::filesystem::is_directory(root + "/mc0"));
        EXPECT_EQ(text_of(read_file(root + "/usb/demo.bin")), DEMO_TEXT);
        EXPECT_FALSE(exists(root + "/usb/demo.bin.new"));
        EXPECT_TRUE(exists(root + "/" + PLAT_STORAGE_MADE_FILE));
        // Made whole, it is left alone from now on.
        std::vector<std::string> whole = tree_of(root);
        EXPECT_EQ(plat_storage_prepare(DEMO, sizeof DEMO, "demo.bin"), 0);
        EXPECT_EQ(tree_of(root), whole);
    }
    plat_storage_set_root(nullptr);
}

struct made_case {
    const char* name;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> files;
};

// Consoles that no making cut short leaves: made without the mark, or changed by their
// player since. Each is left exactly as it is.
const made_case MADE_CASES[] = {
    {"started once: its save folder", {"mc0", "mc0/ROVA11", "usb"}, {{"usb/demo.bin", DEMO_TEXT}}},
    {"the card taken out", {"usb"}, {{"usb/demo.bin", DEMO_TEXT}}},
    {"a pen drive with another game", {"mc0", "usb"}, {{"usb/demo.bin", DEMO_TEXT}, {"usb/game.bin", "game"}}},
    {"the demo replaced by the player", {"mc0", "usb"}, {{"usb/demo.bin", "the player's own"}}},
    {"a hard disk", {"mc0", "hdd"}, {}},
    {"a note of the player's beside the media", {"mc0", "usb"}, {{"notes.txt", "mine"}}},
};

// tree_of before and after proves that prepare touched nothing, even where mc0 is missing or the
// demo differs.
TEST(ConsoleRoot, ConsolesMadeBeforeAreLeftAsTheyAre) {
    for (const made_case& c : MADE_CASES) {
        SCOPED_TRACE(c.name);
        temp_folder dir("made-before");
        ASSERT_TRUE(dir.ok());
        std::string root = dir / "console";
        ASSERT_TRUE(lay_out(root, c.folders, c.files));
        ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
        std::vector<std::string> before = tree_of(root);
        EXPECT_EQ(plat_storage_check_console(nullptr, 0), 0);
        EXPECT_EQ(plat_storage_prepare(DEMO, sizeof DEMO, "demo.bin"), 0);
        EXPECT_EQ(tree_of(root), before);
    }
    plat_storage_set_root(nullptr);
}

struct folder_case {
    const char* name;
    // An empty name makes the root itself, so a case without one leaves the root missing.
    std::vector<std::string> folders;
    // Each file is written with the text x.
    std::vector<std::string> files;
    bool console;
    const char* stray;  // the name told for a folder that is none
};

const folder_case FOLDER_CASES[] = {
    {"missing", {}, {}, true, ""},
    {"empty", {""}, {}, true, ""},
    {"only the lock file", {""}, {"rova.lock"}, true, ""},
    {"the mark", {""}, {"rova.console", "notes.txt"}, true, ""},
    {"memory card 2 and other things", {"", "mc1", "Documents"}, {"notes.txt"}, true, ""},
    {"the CD", {"", "cdfs"}, {}, true, ""},
    {"a home folder", {"", "Documents"}, {"rova.lock"}, false, "Documents"},
    {"a file named like a medium", {""}, {"usb"}, false, "usb"},
};

// A folder of other things (a home folder, "/") is never taken as a console folder.
TEST(ConsoleRoot, AFolderOfOtherThingsIsNoConsole) {
    // stray starts as "untouched". The check writes the offending name, or an empty string for a
    // console folder, and returns -ENOTEMPTY for a folder that is no console. Entries such as
    // Documents or notes.txt pass beside a medium folder or the mark, but Documents with only the
    // lock file does not, and a file named usb is refused because usb names a medium.
    for (const folder_case& c : FOLDER_CASES) {
        SCOPED_TRACE(c.name);
        temp_folder dir("not-console");
        ASSERT_TRUE(dir.ok());
        std::string root = dir / "console";
        for (const std::string& f : c.folders) ASSERT_EQ(::mkdir((root + "/" + f).c_str(), 0777), 0);
        for (const std::string& f : c.files) ASSERT_TRUE(write_text(root + "/" + f, "x"));
        ASSERT_EQ(plat_storage_set_root(root.c_str()), 0);
        char stray[64] = "untouched";
        EXPECT_EQ(plat_storage_check_console(stray, sizeof stray), c.console ? 0 : -ENOTEMPTY);
        EXPECT_STREQ(stray, c.stray);
    }
    // The filesystem root holds other folders, so it is refused with -ENOTEMPTY.
    EXPECT_EQ(plat_storage_set_root("/"), 0);
    EXPECT_EQ(plat_storage_check_console(nullptr, 0), -ENOTEMPTY);
    plat_storage_set_root(nullptr);
}

}  // namespace
