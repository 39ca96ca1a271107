// The zip reader on archives made by Debian's zip, read from memory and from the CD.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/storage_root.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"
#include "storage/zip.h"
#include "tests/storage/test_support.h"

namespace {

using test_support::shell_quote;
using test_support::read_file;
using test_support::run;
using test_support::temp_folder;
using test_support::write_file;

enum outcome {
    CONTENT_OK,     // the member reads back byte for byte and closes with 0
    NOT_AN_ARCHIVE, // unzOpen refuses it
    MEMBER_REFUSED, // unzOpenCurrentFile refuses the member
    CONTENT_BAD,    // the read fails, or the close reports a CRC mismatch
};

struct archive_case {
    const char* name;
    const char* file;
    const char* member;
    outcome expected;
    int open_code;  // for MEMBER_REFUSED
};

// Sets the comment of an archive that zip wrote: its end record is the last one.
bool set_comment(std::vector<uint8_t>& zip, size_t length) {
    for (size_t i = zip.size() - 22 + 1; i-- > 0;) {
        if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 0x05 && zip[i + 3] == 0x06) {
            zip.resize(i + 22);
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
        ASSERT_TRUE(run(cd + "zip -q -X -0 stored.zip readme.txt game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X -9 deflated.zip readme.txt game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X - readme.txt game.bin | cat > streamed.zip"));
        ASSERT_TRUE(run(cd + "cat game.bin | zip -q -X -fz- - - | cat > stdin.zip"));
        ASSERT_TRUE(run(cd + "zip -q -X -P secret encrypted.zip game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X -0 -P secret encrypted-stored.zip game.bin"));
        ASSERT_TRUE(run(cd + "zip -q -X -Z bzip2 bzip2.zip game.bin"));

        std::vector<uint8_t> deflated = read_file(dir / "deflated.zip");
        std::vector<uint8_t> prefixed = test_support::pattern_bytes(100, 5);
        prefixed.insert(prefixed.end(), deflated.begin(), deflated.end());
        ASSERT_TRUE(write_file(dir / "prefixed.zip", prefixed));
        ASSERT_TRUE(run(cd + "cp prefixed.zip adjusted.zip && zip -q -A adjusted.zip"));
        std::vector<uint8_t> commented = deflated;
        ASSERT_TRUE(set_comment(commented, 65513));
        ASSERT_TRUE(write_file(dir / "comment-65513.zip", commented));
        ASSERT_TRUE(set_comment(commented, 65514));
        ASSERT_TRUE(write_file(dir / "comment-65514.zip", commented));
        ASSERT_TRUE(set_comment(commented, 65535));
        ASSERT_TRUE(write_file(dir / "comment-65535.zip", commented));
        // Bytes after the comment leave no end record whose comment reaches the end.
        commented.push_back('x');
        ASSERT_TRUE(write_file(dir / "comment-and-more.zip", commented));
        for (const char* name : {"stored.zip", "streamed.zip", "encrypted.zip", "comment-65535.zip"})
            ASSERT_TRUE(run("cp " + shell_quote(dir / name) + " " + shell_quote(dir / (std::string("cdfs/") + name))));
    }

    void TearDown() override {
        aio_set_current(nullptr);
        plat_storage_set_root(nullptr);
    }

    // Reads one member of the archive on `device` and tells how it went.
    outcome read_member(abstractIO* device, const char* path, const char* member, const std::vector<uint8_t>& content,
                        int* open_code) {
        aio_set_current(device);
        unzFile f = unzOpen(path);
        if (!f) return NOT_AN_ARCHIVE;
        outcome result = CONTENT_BAD;
        EXPECT_EQ(unzLocateFile(f, member, 1), ZIP_OK);
        *open_code = unzOpenCurrentFile(f);
        if (*open_code != ZIP_OK) {
            result = MEMBER_REFUSED;
        } else {
            std::vector<uint8_t> out(content.size() + 100);
            int got = unzReadCurrentFile(f, out.data(), int(out.size()));
            int closed = unzCloseCurrentFile(f);
            out.resize(got > 0 ? size_t(got) : 0);
            if (got == int(content.size()) && closed == ZIP_OK) {
                EXPECT_EQ(out, content);
                result = out == content ? CONTENT_OK : CONTENT_BAD;
            }
        }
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
    {"encrypted, deflated", "encrypted.zip", "game.bin", CONTENT_BAD, 0},
    {"encrypted, stored", "encrypted-stored.zip", "game.bin", CONTENT_BAD, 0},
    {"bzip2", "bzip2.zip", "game.bin", MEMBER_REFUSED, ZIP_ERR_BAD_ARCHIVE},
};

TEST_F(ZipTool, ArchivesFromMemory) {
    for (const archive_case& c : ARCHIVES) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = read_file(dir / c.file);
        ASSERT_FALSE(bytes.empty());
        datafileIO device(bytes.data(), int(bytes.size()));
        const std::vector<uint8_t>& content = std::strcmp(c.member, "readme.txt") == 0 ? readme : game;
        int code = 0;
        EXPECT_EQ(read_member(&device, c.file, c.member, content, &code), c.expected);
        if (c.expected == MEMBER_REFUSED) {
            EXPECT_EQ(code, c.open_code);
        }
    }
}

TEST_F(ZipTool, ArchivesFromTheCd) {
    ASSERT_EQ(plat_storage_set_root(dir.path.c_str()), 0);
    for (const archive_case& c : ARCHIVES) {
        if (!test_support::exists(dir / (std::string("cdfs/") + c.file))) continue;
        SCOPED_TRACE(c.name);
        cdvdIO device(16);
        ASSERT_EQ(device.getStatus(), 0u);
        int code = 0;
        std::string path = std::string("/") + c.file;
        const std::vector<uint8_t>& content = std::strcmp(c.member, "readme.txt") == 0 ? readme : game;
        EXPECT_EQ(read_member(&device, path.c_str(), c.member, content, &code), c.expected);
    }
}

// Archives that zip stored inside another are members of it: the outer's entries are
// the ones listed, never those of the last archive it holds.
TEST_F(ZipTool, StoredArchivesInsideAreMembers) {
    const std::string cd = "cd " + shell_quote(dir.path) + " && ";
    ASSERT_TRUE(run(cd + "zip -q -X -0 nested-first.zip game.bin stored.zip"));
    ASSERT_TRUE(run(cd + "zip -q -X -0 nested-text.zip readme.txt stored.zip"));
    ASSERT_TRUE(run(cd + "zip -q -X -9 nested-deflated.zip readme.txt stored.zip deflated.zip"));
    struct {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"nested-first.zip", {"game.bin", "stored.zip"}},
        {"nested-text.zip", {"readme.txt", "stored.zip"}},
        {"nested-deflated.zip", {"readme.txt", "stored.zip", "deflated.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = read_file(dir / c.file);
        ASSERT_FALSE(bytes.empty());
        datafileIO device(bytes.data(), int(bytes.size()));
        aio_set_current(&device);
        unzFile f = unzOpen(c.file);
        ASSERT_NE(f, nullptr);
        std::vector<std::string> names;
        for (int rc = unzGoToFirstFile(f); rc == ZIP_OK; rc = unzGoToNextFile(f)) {
            char name[ZIP_NAME_LIMIT];
            ASSERT_EQ(unzGetCurrentFileInfo(f, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), ZIP_OK);
            names.push_back(name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(unzClose(f), ZIP_OK);
        aio_set_current(nullptr);
    }
}

TEST_F(ZipTool, StreamedArchivesUseDataDescriptors) {
    // The premise of the streamed cases: zip left the local sizes to a descriptor.
    for (const char* name : {"streamed.zip", "stdin.zip"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = read_file(dir / name);
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_TRUE(bytes[6] & 8);
    }
}

}  // namespace
