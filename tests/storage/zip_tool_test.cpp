// The zip reader on archives made by Debian's zip and Python's zipfile, read from memory
// and from the CD.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/storage_root.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"
#include "storage/zip.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"

namespace {

using test_support::shell_quote;
using test_support::read_file;
using test_support::run;
using test_support::temp_folder;
using test_support::write_file;

// The four ways read_member can end; each table row states the one it expects.
enum outcome {
    CONTENT_OK,     // the member reads back byte for byte and closes with 0
    NOT_AN_ARCHIVE, // unzOpen refuses it
    MEMBER_REFUSED, // unzOpenCurrentFile refuses the member
    CONTENT_BAD,    // the read fails, or the close reports a CRC mismatch
};

// One row of ARCHIVES: name labels the trace, file is the archive's name in the temp folder, and
// open_code is checked only for MEMBER_REFUSED rows, and only from memory.
struct archive_case {
    const char* name;
    const char* file;
    const char* member;
    outcome expected;
    int open_code;  // for MEMBER_REFUSED
};

// Sets the comment of an archive that zip wrote: its end record is the last one.
bool set_comment(std::vector<uint8_t>& zip, size_t length) {
    // Scans back from size - 22, the last offset where a 22-byte end record fits, so the first
    // signature found is the last record. resize then drops any older comment, which lets the same
    // vector be commented again.
    for (size_t i = zip.size() - 22 + 1; i-- > 0;) {
        // PK\5\6 is the end-of-central-directory signature.
        if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 0x05 && zip[i + 3] == 0x06) {
            zip.resize(i + 22);
            // The length goes little-endian into the record's last two bytes: 65513 is 0xFFE9,
            // written as 0xE9, 0xFF.
            zip[i + 20] = uint8_t(length);
            zip[i + 21] = uint8_t(length >> 8);
            zip.insert(zip.end(), length, 'c');
            return true;
        }
    }
    return false;
}

class ZipTool : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so every archive here is rebuilt before each test.
    void SetUp() override {
        if (!test_support::have_program("zip")) GTEST_SKIP() << "Debian's zip is not installed";
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(::mkdir((dir / "cdfs").c_str(), 0777), 0);
        // Half noise, half a repeating pattern, so that deflate has work of both kinds.
        game = test_support::pattern_bytes(60000, 11);
        for (size_t i = 0; i < 60000; i++) game.push_back(uint8_t(i * 7 / 13));
        readme = std::vector<uint8_t>(2000, 'r');
        ASSERT_TRUE(write_file(dir / "game.bin", game));
        ASSERT_TRUE(write_file(dir / "readme.txt", readme));
        const std::string cd = "cd " + shell_quote(dir.path) + " && ";
        // -X leaves out extra file attributes, -0 stores and -9 deflates hardest.
        ASSERT_TRUE(run(cd + "zip -q -X -0 stored.zip readme.txt game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X -9 deflated.zip readme.txt game.bin"));
        // Output to "-" piped through cat cannot be seeked, so zip writes sizes after the data;
        // StreamedArchivesUseDataDescriptors checks this.
        ASSERT_TRUE(run(cd + "zip -q -X - readme.txt game.bin | cat > streamed.zip"));
        // A member read from stdin is named "-", which its table row uses; -fz- keeps zip from
        // marking it Zip64.
        ASSERT_TRUE(run(cd + "cat game.bin | zip -q -X -fz- - - | cat > stdin.zip"));
        // No password is ever given to the reader, so both encrypted rows expect CONTENT_BAD.
        ASSERT_TRUE(run(cd + "zip -q -X -P secret encrypted.zip game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X -0 -P secret encrypted-stored.zip game.bin"));
        // The reader refuses this method with ZIP_ERR_BAD_ARCHIVE, as the table expects.
        ASSERT_TRUE(run(cd + "zip -q -X -Z bzip2 bzip2.zip game.bin"));

        std::vector<uint8_t> deflated = read_file(dir / "deflated.zip");
        // 100 foreign bytes in front leave every stored offset short by 100; zip -A then rewrites
        // the offsets of the copy in adjusted.zip.
        std::vector<uint8_t> prefixed = test_support::pattern_bytes(100, 5);
        prefixed.insert(prefixed.end(), deflated.begin(), deflated.end());
        ASSERT_TRUE(write_file(dir / "prefixed.zip", prefixed));
        ASSERT_TRUE(run(cd + "cp prefixed.zip adjusted.zip && zip -q -A adjusted.zip"));
        std::vector<uint8_t> commented = deflated;
        // 65513 is 65535 - 22, so record plus comment spans 65535 bytes; with 65514 it spans
        // 65536. 65535 is the largest length two bytes hold.
        ASSERT_TRUE(set_comment(commented, 65513));
        ASSERT_TRUE(write_file(dir / "comment-65513.zip", commented));
        ASSERT_TRUE(set_comment(commented, 65514));
        ASSERT_TRUE(write_file(dir / "comment-65514.zip", commented));
        ASSERT_TRUE(set_comment(commented, 65535));
        ASSERT_TRUE(write_file(dir / "comment-65535.zip", commented));
        // A byte after the longest comment puts the end record beyond the search.
        commented.push_back('x');
        // The table expects NOT_AN_ARCHIVE for this one.
        ASSERT_TRUE(write_file(dir / "comment-and-more.zip", commented));
        std::vector<uint8_t> padded = deflated;
        padded.insert(padded.end(), 127, 0x1A);
        ASSERT_TRUE(write_file(dir / "padded.zip", padded));
        // Only these five are copied under cdfs; ArchivesFromTheCd skips every other row.
        for (const char* name : {"stored.zip", "streamed.zip", "encrypted.zip", "comment-65535.zip", "padded.zip"})
            ASSERT_TRUE(run("cp " + shell_quote(dir / name) + " " + shell_quote(dir / (std::string("cdfs/") + name))));
    }

    // Clears the current device and the storage root so no later test uses a device that went out
    // of scope.
    void TearDown() override {
        aio_set_current(nullptr);
        plat_storage_set_root(nullptr);
    }

    // Reads one member of the archive on `device` and tells how it went.
    outcome read_member(abstractIO* device, const char* path, const char* member, const std::vector<uint8_t>& content,
                        int* open_code) {
        // unzOpen gets only a path, so the device must be made current first.
        aio_set_current(device);
        unzFile f = unzOpen(path);
        if (!f) return NOT_AN_ARCHIVE;
        // Stays CONTENT_BAD on a short or negative read or a failing close.
        outcome result = CONTENT_BAD;
        // Case-sensitive lookup; a miss is recorded, and the open that follows shows it too.
        EXPECT_EQ(unzLocateFile(f, member, 1), ZIP_OK);
        *open_code = unzOpenCurrentFile(f);
        if (*open_code != ZIP_OK) {
            result = MEMBER_REFUSED;
        } else {
            // 100 spare bytes let one read return more than expected, which then fails the size
            // check instead of fitting exactly.
            std::vector<uint8_t> out(content.size() + 100);
            int got = unzReadCurrentFile(f, out.data(), int(out.size()));
            // The close is where a CRC mismatch shows, so it must come before the outcome is
            // judged.
            int closed = unzCloseCurrentFile(f);
            // A negative count becomes an empty result.
            out.resize(got > 0 ? size_t(got) : 0);
            // For game.bin both counts must be 120000.
            if (got == int(content.size()) && closed == ZIP_OK) {
                EXPECT_EQ(out, content);
                result = out == content ? CONTENT_OK : CONTENT_BAD;
            }
        }
        // The archive is closed on every path past a successful open.
        EXPECT_EQ(unzClose(f), ZIP_OK);
        return result;
    }

    temp_folder dir{"zip-tool"};
    std::vector<uint8_t> game, readme;
};

const archive_case ARCHIVES[] = {
    {"stored", "stored.zip", "game.bin", CONTENT_OK, 0},
    {"stored, first member", "stored.zip", "readme.txt", CONTENT_OK, 0},
    {"deflated", "deflated.zip", "game.bin", CONTENT_OK, 0},
    {"streamed with data descriptors", "streamed.zip", "game.bin", CONTENT_OK, 0},
    {"streamed from stdin", "stdin.zip", "-", CONTENT_OK, 0},
    {"100 bytes of other data in front", "prefixed.zip", "game.bin", CONTENT_OK, 0},
    {"prefix with adjusted offsets", "adjusted.zip", "game.bin", CONTENT_OK, 0},
    {"comment of 65513 bytes", "comment-65513.zip", "game.bin", CONTENT_OK, 0},
    {"comment of 65514 bytes", "comment-65514.zip", "game.bin", CONTENT_OK, 0},
    {"comment of 65535 bytes", "comment-65535.zip", "game.bin", CONTENT_OK, 0},
    {"a byte after the longest comment", "comment-and-more.zip", "game.bin", NOT_AN_ARCHIVE, 0},
    {"127 bytes of 0x1A after the archive", "padded.zip", "game.bin", CONTENT_OK, 0},
    {"encrypted, deflated", "encrypted.zip", "game.bin", CONTENT_BAD, 0},
    {"encrypted, stored", "encrypted-stored.zip", "game.bin", CONTENT_BAD, 0},
    {"bzip2", "bzip2.zip", "game.bin", MEMBER_REFUSED, ZIP_ERR_BAD_ARCHIVE},
};

// Every row is read from a copy held in memory.
TEST_F(ZipTool, ArchivesFromMemory) {
    for (const archive_case& c : ARCHIVES) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = read_file(dir / c.file);
        ASSERT_FALSE(bytes.empty());
        datafileIO device(bytes.data(), int(bytes.size()));
        // Only readme.txt maps to readme; game.bin and the stdin member "-" both hold the game.
        const std::vector<uint8_t>& content = std::strcmp(c.member, "readme.txt") == 0 ? readme : game;
        int code = 0;
        EXPECT_EQ(read_member(&device, c.file, c.member, content, &code), c.expected);
        if (c.expected == MEMBER_REFUSED) {
            EXPECT_EQ(code, c.open_code);
        }
    }
}

TEST_F(ZipTool, ArchivesFromTheCd) {
    // The temp folder becomes the storage root the CD device reads from.
    ASSERT_EQ(plat_storage_set_root(dir.path.c_str()), 0);
    for (const archive_case& c : ARCHIVES) {
        // Only archives copied under cdfs in SetUp are tried.
        if (!test_support::exists(dir / (std::string("cdfs/") + c.file))) continue;
        SCOPED_TRACE(c.name);
        cdvdIO device(16);
        // A nonzero status means the device did not come up.
        ASSERT_EQ(device.getStatus(), 0u);
        int code = 0;
        std::string path = std::string("/") + c.file;
        const std::vector<uint8_t>& content = std::strcmp(c.member, "readme.txt") == 0 ? readme : game;
        EXPECT_EQ(read_member(&device, path.c_str(), c.member, content, &code), c.expected);
    }
}

// Archives that zip stored inside another are members of it: the outer's entries are
// the ones listed, never those of the last archive it holds, with or without bytes after
// the outer archive.
TEST_F(ZipTool, StoredArchivesInsideAreMembers) {
    const std::string cd = "cd " + shell_quote(dir.path) + " && ";
    // -0 stores the inner archive verbatim, so its own end record lies inside the outer one's
    // bytes.
    ASSERT_TRUE(run(cd + "zip -q -X -0 nested-first.zip game.bin stored.zip"));
    ASSERT_TRUE(run(cd + "zip -q -X -0 nested-text.zip readme.txt stored.zip"));
    ASSERT_TRUE(run(cd + "zip -q -X -9 nested-deflated.zip readme.txt stored.zip deflated.zip"));
    struct {
        const char* file;
        size_t trailing;  // bytes of 0x1A after it
        std::vector<std::string> names;
    } cases[] = {
        {"nested-first.zip", 0, {"game.bin", "stored.zip"}},
        {"nested-text.zip", 0, {"readme.txt", "stored.zip"}},
        {"nested-deflated.zip", 0, {"readme.txt", "stored.zip", "deflated.zip"}},
        {"nested-text.zip", 10, {"readme.txt", "stored.zip"}},
        {"nested-deflated.zip", 127, {"readme.txt", "stored.zip", "deflated.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " + " + std::to_string(c.trailing));
        std::vector<uint8_t> bytes = read_file(dir / c.file);
        ASSERT_FALSE(bytes.empty());
        // Trailing 0x1A bytes follow the outer end record in the last two cases.
        bytes.insert(bytes.end(), c.trailing, 0x1A);
        datafileIO device(bytes.data(), int(bytes.size()));
        aio_set_current(&device);
        unzFile f = unzOpen(c.file);
        EXPECT_NE(f, nullptr);
        // A failed open is already recorded, so the case is left.
        if (!f) continue;
        std::vector<std::string> names;
        // Walks the central directory in stored order until the reader reports no next entry.
        for (int rc = unzGoToFirstFile(f); rc == ZIP_OK; rc = unzGoToNextFile(f)) {
            char name[ZIP_NAME_LIMIT];
            ASSERT_EQ(unzGetCurrentFileInfo(f, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), ZIP_OK);
            names.push_back(name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(unzClose(f), ZIP_OK);
        // The device dies at the end of this iteration, so it is detached first.
        aio_set_current(nullptr);
    }
}

// A file transfer pads a file with 0x1A, a copy onto a device with zeros: archives of
// Debian's zip and of Python's zipfile read whole with such bytes after them.
TEST_F(ZipTool, BytesAfterTheArchive) {
    // Python writes to a pipe, which it cannot seek, with data descriptors.
    const std::string python = "import sys, zipfile as z; "
                               "out = sys.stdout.buffer if sys.argv[1] == '-' else sys.argv[1]; "
                               "a = z.ZipFile(out, 'w', z.ZIP_STORED if sys.argv[2] == 'stored' else z.ZIP_DEFLATED); "
                               "a.write('readme.txt'); a.write('game.bin'); a.close()";
    // argv[1] is "-" for stdout or a file name; argv[2] picks stored or deflated.
    const std::string py = "python3 -c " + shell_quote(python);
    struct {
        const char* name;
        const char* program;
        const char* file;
        std::string command;
    } writers[] = {
        {"zip, stored", "zip", "w-zip-stored.zip", "zip -q -X -0 w-zip-stored.zip readme.txt game.bin"},
        {"zip, deflated", "zip", "w-zip-deflated.zip", "zip -q -X -9 w-zip-deflated.zip readme.txt game.bin"},
        {"zip, streamed", "zip", "w-zip-streamed.zip", "zip -q -X - readme.txt game.bin | cat > w-zip-streamed.zip"},
        {"zipfile, stored", "python3", "w-py-stored.zip", py + " w-py-stored.zip stored"},
        {"zipfile, deflated", "python3", "w-py-deflated.zip", py + " w-py-deflated.zip deflated"},
        {"zipfile, streamed", "python3", "w-py-streamed.zip", py + " - deflated | cat > w-py-streamed.zip"},
    };
    struct {
        const char* name;
        size_t count;
        uint8_t value;
    } paddings[] = {
        {"nothing after", 0, 0},
        {"a byte of 0x1A", 1, 0x1A},
        {"10 bytes of 0x1A", 10, 0x1A},
        {"127 bytes of 0x1A", 127, 0x1A},
        {"4096 zero bytes", 4096, 0},
    };
    // Computed once, for comparison after every writer and padding.
    const uint32_t game_crc = test_support::crc_of(game);
    std::string missing;
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // Absent writers are noted and skipped, so the rest still run.
        if (!test_support::have_program(w.program)) {
            missing += std::string(" ") + w.name;
            continue;
        }
        ASSERT_TRUE(run("cd " + shell_quote(dir.path) + " && " + w.command));
        const std::vector<uint8_t> written = read_file(dir / w.file);
        ASSERT_FALSE(written.empty());
        for (const auto& p : paddings) {
            SCOPED_TRACE(p.name);
            // A fresh copy for each padding, so paddings never pile up.
            std::vector<uint8_t> bytes = written;
            bytes.insert(bytes.end(), p.count, p.value);
            datafileIO device(bytes.data(), int(bytes.size()));
            int code = 0;
            EXPECT_EQ(read_member(&device, w.file, "game.bin", game, &code), CONTENT_OK);
            // The reader matched what it read against the stated CRC-32; that is the game's.
            unzFile f = unzOpen(w.file);
            if (!f) continue;
            unz_file_info info{};
            EXPECT_EQ(unzLocateFile(f, "game.bin", 1), ZIP_OK);
            EXPECT_EQ(unzGetCurrentFileInfo(f, &info, nullptr, 0, nullptr, 0, nullptr, 0), ZIP_OK);
            EXPECT_EQ(info.crc32, game_crc);
            EXPECT_EQ(unzClose(f), ZIP_OK);
        }
    }
    // Marked skipped only after every available writer was checked.
    if (!missing.empty()) GTEST_SKIP() << "not installed, so not written:" << missing;
}

TEST_F(ZipTool, StreamedArchivesUseDataDescriptors) {
    // The premise of the streamed cases: zip left the local sizes to a descriptor.
    for (const char* name : {"streamed.zip", "stdin.zip"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = read_file(dir / name);
        // A local file header is at least 30 bytes long.
        ASSERT_GT(bytes.size(), 30u);
        // Bytes 6 and 7 of the first local header hold its flags; 8 is bit 3, which says sizes and
        // CRC follow the data.
        EXPECT_TRUE(bytes[6] & 8);
    }
}

}  // namespace
