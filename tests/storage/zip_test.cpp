// The zip reader on archives built byte by byte: its edge cases and a table of
// damaged archives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "storage/datafileIO.h"
#include "storage/zip.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"

namespace {

using test_support::make_entry;
using test_support::pattern_bytes;
using test_support::zip_archive;
using test_support::zip_entry;

// An archive held in memory and made the facade's current device while it lives.
class memory_archive {
public:
    // The vector is moved into bytes_ before device_ is built over its data, and this only works
    // because bytes_ is declared first. After this, unzOpen reads from this buffer, so the vector
    // must not grow or shrink while the object lives.
    explicit memory_archive(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), device_(bytes_.data(), int(bytes_.size())) {
        aio_set_current(&device_);
    }
    // The open handle is closed before the current device is cleared, so unzClose still runs while
    // its device is in place. Only the handle stored by open() is closed here.
    ~memory_archive() {
        if (file) unzClose(file);
        aio_set_current(nullptr);
    }
    // The handle stays owned by this object, since the destructor closes whatever open() last
    // returned. A null result is stored as well, and the destructor then skips the close.
    unzFile open() {
        file = unzOpen("/test.zip");
        return file;
    }
    // This is null until open() is called, and stays null when the archive is refused.
    unzFile file = nullptr;

private:
    // This must stay declared before device_: the device is built over this buffer's data in the
    // constructor's initializer list.
    std::vector<uint8_t> bytes_;
    datafileIO device_;
};

std::string current_name(unzFile f) {
    char name[ZIP_NAME_LIMIT];
    if (unzGetCurrentFileInfo(f, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != ZIP_OK) return "<none>";
    return name;
}

// The member `name` read whole and closed, its CRC-32 checked: what was read, empty
// when the member would not open (each failure reported).
std::vector<uint8_t> read_member(unzFile f, const char* name, size_t size) {
    // This stays empty and is returned as is when the member will not open.
    std::vector<uint8_t> out;
    // Sensitivity 1 matches the exact case, as LocateFileCaseRules shows.
    EXPECT_EQ(unzLocateFile(f, name, 1), ZIP_OK);
    int opened = unzOpenCurrentFile(f);
    EXPECT_EQ(opened, ZIP_OK);
    if (opened != ZIP_OK) return out;
    // The buffer is ten bytes larger than expected. A member that yields more than size comes back
    // longer, and the equality check then fails instead of the excess being silently cut off.
    out.resize(size + 10);
    int got = unzReadCurrentFile(f, out.data(), int(out.size()));
    // The close comes after a read of the whole member, which is when a CRC mismatch is reported
    // (see StoredMemberInHalvesAndCrc).
    EXPECT_EQ(unzCloseCurrentFile(f), ZIP_OK);
    // A negative error from the read becomes an empty vector; otherwise the vector keeps exactly
    // the bytes delivered.
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
}

// The archive has a stored 300-byte text first and a deflated 5000-byte member second. Many tests
// depend on this order and on these exact names.
zip_archive two_members() {
    zip_archive z;
    z.entries.push_back(make_entry("readme.txt", pattern_bytes(300, 1), 0));
    z.entries.push_back(make_entry("Game.Bin", pattern_bytes(5000, 2), 8));
    return z;
}

TEST(ZipReader, OpensAndWalksEntriesInOrder) {
    zip_archive z = two_members();
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->entries, 2u);
    // No prefix was built, so nothing lies before the archive.
    EXPECT_EQ(f->bytes_before, 0u);
    EXPECT_EQ(current_name(f), "readme.txt");
    EXPECT_EQ(unzGoToNextFile(f), ZIP_OK);
    EXPECT_EQ(current_name(f), "Game.Bin");
    // The last entry stays current after the end of the list.
    EXPECT_EQ(unzGoToNextFile(f), ZIP_END_OF_LIST);
    EXPECT_EQ(current_name(f), "Game.Bin");
    EXPECT_EQ(unzGoToFirstFile(f), ZIP_OK);
    EXPECT_EQ(current_name(f), "readme.txt");
}

TEST(ZipReader, InfoFieldsAndDate) {
    zip_archive z = two_members();
    // Both headers get the same date so that they agree. The value is read back through the
    // central directory's info.
    z.entries[1].central.dos_date = 0x5A8E5C62;
    z.entries[1].local.dos_date = 0x5A8E5C62;
    z.entries[1].comment = {'h', 'i', '!'};
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(unzGoToNextFile(f), ZIP_OK);
    unz_file_info info;
    // Four bytes hold three characters and the terminator, so "Game.Bin" arrives as "Gam" while
    // name_length still reports the full 8.
    char name[4];
    char comment[8];
    // Filling the buffer with 'x' means a missing terminator would show up in the string
    // comparison.
    std::memset(comment, 'x', sizeof comment);
    ASSERT_EQ(unzGetCurrentFileInfo(f, &info, name, sizeof name, nullptr, 0, comment, sizeof comment), ZIP_OK);
    EXPECT_STREQ(name, "Gam");  // cut to the buffer, terminated
    EXPECT_STREQ(comment, "hi!");
    EXPECT_EQ(info.method, 8u);
    EXPECT_EQ(info.uncompressed_size, 5000u);
    EXPECT_EQ(info.crc32, test_support::crc_of(pattern_bytes(5000, 2)));
    EXPECT_EQ(info.name_length, 8u);
    EXPECT_EQ(info.comment_length, 3u);
    // 0x5A8E: 2025 (45 + 1980), April (4 - 1 = 3), the 14th; 0x5C62: 11:35:04.
    EXPECT_EQ(info.date.year, 2025u);
    EXPECT_EQ(info.date.month, 3u);
    EXPECT_EQ(info.date.day, 14u);
    EXPECT_EQ(info.date.hours, 11u);
    EXPECT_EQ(info.date.minutes, 35u);
    EXPECT_EQ(info.date.seconds, 4u);
}

// The end record is the last one whose comment reaches exactly to the end of the file or,
// when bytes follow its comment, one that holds together (the test after this one). Either
// way it lies within 22 + 65535 bytes of the end, where the longest comment puts it.
TEST(ZipReader, EndRecordSearchLimits) {
    // Each case sets how much follows the end record and what its comment length claims. For
    // example, the wrapping case writes 65536 comment bytes but states 0, which puts the record
    // 65558 bytes from the end, one past the 65557-byte limit.
    struct {
        const char* name;
        size_t comment;         // comment bytes after the end record
        int32_t stated;         // the end record's comment length; -1: the real one
        size_t trailing;        // other bytes after the comment
        bool opens;
    } cases[] = {
        {"no comment", 0, -1, 0, true},
        {"record at the first read's lowest place", 1023, -1, 0, true},
        {"record at the second read's highest place", 1024, -1, 0, true},
        {"comment of 1020 bytes", 1020, -1, 0, true},
        {"comment of 65513 bytes", 65513, -1, 0, true},
        {"comment of 65514 bytes", 65514, -1, 0, true},
        {"longest comment: the record at the search limit", 65535, -1, 0, true},
        {"longest comment and a byte more: the record past the search limit", 65535, -1, 1, false},
        {"comment length short of the end", 100, 99, 0, true},
        {"comment length past the end", 100, 101, 0, false},
        {"bytes after a record without a comment", 0, -1, 16, true},
        {"bytes after a comment", 100, -1, 50, true},
        {"bytes after a comment put the record at the search limit", 65519, -1, 16, true},
        {"bytes after a comment put the record past the search limit", 65519, -1, 17, false},
        {"a comment length that wraps past 65535", 65536, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z = two_members();
        // Both the comment bytes and the trailing bytes go into z.comment, so the builder writes
        // all of them after the record. Only comment_length tells how many the record claims, so
        // 100 bytes with a stated 99 leave one byte trailing.
        z.comment.assign(c.comment, 'c');
        z.comment.insert(z.comment.end(), c.trailing, 't');
        z.comment_length = c.stated >= 0 ? c.stated : int32_t(c.comment);
        memory_archive a(z.build());
        unzFile f = a.open();
        EXPECT_EQ(f != nullptr, c.opens);
        if (!f) continue;
        // built_end_offset is where the builder actually placed the record, so this checks that
        // the search found that exact record.
        EXPECT_EQ(f->end_record_position, z.built_end_offset);
        // The stated length is read back, not the number of bytes that follow.
        EXPECT_EQ(f->comment_length, uint32_t(z.comment_length));
        EXPECT_EQ(f->entries, 2u);
    }
}

// With bytes after the archive no record reaches the end of the file, and the one taken
// is the last that holds together. Behind an archive here lie a copy of its directory and
// a second record naming that copy, which holds together or fails in one way; ten bytes
// of 0x1A follow. Either record names members that read back whole.
TEST(ZipReader, RecordsFollowedByBytesMustHoldTogether) {
    // Ten bytes of padding end the file in every case, so without a change no record's comment
    // reaches the end.
    constexpr uint32_t PADDING = 10;
    struct {
        const char* name;
        void (*change)(zip_archive& later);  // the second record; it names the copy as built
        bool reaches_end;  // the archive's own comment reaches the end, over all that follows
        bool later_taken;
        uint32_t entries;
    } cases[] = {
        {"holds together: the later record is taken", [](zip_archive&) {}, false, true, 2},
        {"an empty directory needs no central header",
         [](zip_archive& r) {
             // Setting both counts to zero and moving the offset past the copy makes offset plus
             // size equal to later_record, so the empty directory starts right at the second
             // record.
             r.entries_here = r.entries_total = 0;
             r.central_offset += r.central_size;
             r.central_size = 0;
         },
         false, true, 0},
        {"a comment that ends a byte short of the end", [](zip_archive& r) { r.comment_length = PADDING - 1; },
         false, true, 2},
        {"second disk", [](zip_archive& r) { r.disk = 1; }, false, false, 2},
        {"central directory on another disk", [](zip_archive& r) { r.central_disk = 1; }, false, false, 2},
        {"entry counts differ", [](zip_archive& r) { r.entries_here = 1; }, false, false, 2},
        {"a comment that runs past the end of the file",
         [](zip_archive& r) { r.comment_length = PADDING + 1; }, false, false, 2},
        {"central directory reaching into the record", [](zip_archive& r) { r.central_offset += 1; }, false,
         false, 2},
        {"no central header where the directory starts", [](zip_archive& r) { r.central_size -= 4; }, false,
         false, 2},
        {"holds together, but the archive's own comment reaches the end", [](zip_archive&) {}, true, false, 2},
    };
    // The expected content of Game.Bin, compared whichever record the reader takes.
    const std::vector<uint8_t> game = pattern_bytes(5000, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z = two_members();
        std::vector<uint8_t> bytes = z.build();
        // The builder writes no comment here, so the copied directory starts right after this
        // record's 22 bytes.
        const uint32_t own_record = z.built_end_offset;
        // These are the archive's own central headers, from the directory's start up to its end
        // record.
        const std::vector<uint8_t> directory(bytes.begin() + z.built_central_offset, bytes.begin() + own_record);
        bytes.insert(bytes.end(), directory.begin(), directory.end());
        // The second record will start where the copy ends.
        const uint32_t later_record = uint32_t(bytes.size());
        zip_archive later;
        // This archive has no entries; its build is used as nothing but the end record's bytes.
        later.entries_here = later.entries_total = 2;
        later.central_size = int64_t(directory.size());
        // Offsets are absolute in the file: the copy sits immediately before the second record.
        // This is set before change() runs, so a case that shrinks central_size keeps this offset.
        later.central_offset = later_record - int64_t(directory.size());
        c.change(later);
        const std::vector<uint8_t> record = later.build();
        bytes.insert(bytes.end(), record.begin(), record.end());
        // The padding is what keeps either record from reaching the end of the file.
        bytes.insert(bytes.end(), PADDING, 0x1A);
        // The own record's comment length, at bytes 20 and 21 in little-endian order, is rewritten
        // to cover everything after it: the copy, the second record and the padding. The own
        // record then reaches the end and is taken even though the later one holds together.
        if (c.reaches_end) {
            const size_t comment = bytes.size() - own_record - 22;
            bytes[own_record + 20] = uint8_t(comment);
            bytes[own_record + 21] = uint8_t(comment >> 8);
        }
        memory_archive a(std::move(bytes));
        unzFile f = a.open();
        EXPECT_NE(f, nullptr);
        if (!f) continue;
        // Whichever record is taken, both directories name the same local headers, so reads go
        // through the same member data.
        EXPECT_EQ(f->end_record_position, c.later_taken ? later_record : own_record);
        EXPECT_EQ(f->bytes_before, 0u);
        EXPECT_EQ(f->entries, c.entries);
        if (c.entries > 0) {
            // The member is read back through the directory of whichever record was taken.
            EXPECT_EQ(read_member(f, "Game.Bin", game.size()), game);
        }
    }
}

// An end signature in the comment is no end record unless its own comment reaches the
// end, or bytes follow the archive and it holds together, which this one does not (no
// central header lies where its directory would start): the search passes it and finds
// the archive's.
TEST(ZipReader, EndSignatureInTheCommentIsPassed) {
    struct {
        const char* name;
        size_t before;    // comment bytes before the copy of the signature
        size_t after;     // and after it
        size_t trailing;  // bytes of 0x1A after the comment
    } cases[] = {
        {"short comment", 10, 40, 0},
        {"signature in the last read, record in the one before", 2000, 100, 0},
        {"signature at the very end", 3000, 0, 0},
        {"short comment, a byte after", 10, 40, 1},
        {"signature and record in reads before the last, 4096 bytes after", 2000, 100, 4096},
        {"bytes after a signature that ended the file early", 3000, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z = two_members();
        // Comment bytes come before the copied signature, so it lands at different distances from
        // the end.
        z.comment.assign(c.before, 'c');
        // A record of a single-entry archive whose directory would start at the file's
        // first byte, and whose comment is left empty.
        const uint8_t fake[] = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 46, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The end signature is copied into the comment, so the search meets it before reaching the
        // archive's own record.
        z.comment.insert(z.comment.end(), fake, fake + sizeof fake);
        z.comment.insert(z.comment.end(), c.after, 'd');
        // This cuts the fake record's last two bytes from the comment.
        if (c.after == 0) z.comment.resize(z.comment.size() - 2);  // the file ends before its comment length
        std::vector<uint8_t> bytes = z.build();
        // Trailing bytes mean no record's comment reaches the end, so the fake must be judged on
        // whether it holds together.
        bytes.insert(bytes.end(), c.trailing, 0x1A);
        memory_archive a(std::move(bytes));
        unzFile f = a.open();
        EXPECT_NE(f, nullptr);
        if (!f) continue;
        // The archive's real record is found, not the copy inside its comment.
        EXPECT_EQ(f->end_record_position, z.built_end_offset);
        EXPECT_EQ(f->entries, 2u);
        EXPECT_EQ(current_name(f), "readme.txt");
    }
}

// A stored archive inside a zip is a member like any other: the outer directory is the
// one the file's last end record names, however many archives its members hold, and
// whatever bytes follow the outer archive.
TEST(ZipReader, StoredArchiveInsideIsAMember) {
    const std::vector<uint8_t> outer_game = pattern_bytes(3000, 21);
    const std::vector<uint8_t> inner_game = pattern_bytes(2000, 22);
    zip_archive inner;
    inner.entries.push_back(make_entry("inner.bin", inner_game, 0));
    // The inner archive is built on its own. Its bytes, end record included, become the data of a
    // stored outer member.
    const std::vector<uint8_t> inner_bytes = inner.build();
    struct {
        const char* name;
        const char* first;     // the outer's first member
        std::vector<uint8_t> first_content;
        uint16_t first_method;
        size_t trailing;       // bytes of 0x1A after the outer archive
    } cases[] = {
        {"a cartridge, then the archive", "x.bin", outer_game, 8, 0},
        {"a stored cartridge, then the archive", "x.bin", outer_game, 0, 0},
        {"a text, then the archive", "readme.txt", pattern_bytes(200, 23), 0, 0},
        {"a cartridge, then the archive, then a byte", "x.bin", outer_game, 8, 1},
        {"a text, then the archive, then 127 bytes", "readme.txt", pattern_bytes(200, 23), 0, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z;
        z.entries.push_back(make_entry(c.first, c.first_content, c.first_method));
        // Stored with method 0, so the inner archive's end record lies raw inside the outer file,
        // ahead of the outer's own record.
        z.entries.push_back(make_entry("zz_inner.zip", inner_bytes, 0));
        std::vector<uint8_t> bytes = z.build();
        bytes.insert(bytes.end(), c.trailing, 0x1A);
        memory_archive a(std::move(bytes));
        unzFile f = a.open();
        EXPECT_NE(f, nullptr);
        if (!f) continue;
        EXPECT_EQ(f->entries, 2u);
        EXPECT_EQ(f->bytes_before, 0u);
        std::vector<std::string> names;
        // This loop stops at the first non-OK result, so it lists exactly the outer directory's
        // entries.
        for (int rc = unzGoToFirstFile(f); rc == ZIP_OK; rc = unzGoToNextFile(f)) names.push_back(current_name(f));
        EXPECT_EQ(names, (std::vector<std::string>{c.first, "zz_inner.zip"}));
        // The inner archive's members are not in the outer directory, so locating one of them
        // fails.
        EXPECT_EQ(unzLocateFile(f, "inner.bin", 0), ZIP_END_OF_LIST);
        // Both members read back as they were put in, the archive as its bytes.
        EXPECT_EQ(read_member(f, c.first, c.first_content.size()), c.first_content);
        // The stored inner archive reads back byte for byte as a plain member.
        EXPECT_EQ(read_member(f, "zz_inner.zip", inner_bytes.size()), inner_bytes);
    }
}

TEST(ZipReader, PrefixShiftsEveryOffset) {
    zip_archive z = two_members();
    // The 100 bytes written before the archive become bytes_before. Every offset in the headers is
    // then shifted by that amount when read.
    z.prefix = pattern_bytes(100, 9);
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bytes_before, 100u);
    ASSERT_EQ(unzGoToNextFile(f), ZIP_OK);
    ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
    std::vector<uint8_t> out(5000);
    // The deflated member comes back whole from one call, which shows that its local header was
    // found past the prefix.
    EXPECT_EQ(unzReadCurrentFile(f, out.data(), 5000), 5000);
    EXPECT_EQ(out, pattern_bytes(5000, 2));
    EXPECT_EQ(unzCloseCurrentFile(f), ZIP_OK);
}

// With sensitivity 1 the case must match. With 0 and 2 these names match ignoring case.
TEST(ZipReader, LocateFileCaseRules) {
    struct {
        const char* name;
        int sensitivity;
        int result;
        const char* current;
    } cases[] = {
        {"Game.Bin", 1, ZIP_OK, "Game.Bin"},
        {"GAME.BIN", 1, ZIP_END_OF_LIST, "readme.txt"},
        {"GAME.BIN", 0, ZIP_OK, "Game.Bin"},
        {"game.bin", 2, ZIP_OK, "Game.Bin"},
        {"missing.bin", 0, ZIP_END_OF_LIST, "readme.txt"},
        {"README.TXT", 0, ZIP_OK, "readme.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.sensitivity));
        zip_archive z = two_members();
        memory_archive a(z.build());
        unzFile f = a.open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(unzLocateFile(f, c.name, c.sensitivity), c.result);
        // A failed locate leaves the freshly opened handle on its first entry, readme.txt.
        EXPECT_EQ(current_name(f), c.current);
    }
}

TEST(ZipReader, LocateRefusesLongNamesAndKeepsTheEntry) {
    zip_archive z = two_members();
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(unzGoToNextFile(f), ZIP_OK);
    // A name of 256 characters is refused as a bad parameter, while one of 255 is only searched
    // and not found. Neither changes the current entry.
    EXPECT_EQ(unzLocateFile(f, std::string(256, 'a').c_str(), 1), ZIP_ERR_PARAM);
    EXPECT_EQ(unzLocateFile(f, std::string(255, 'a').c_str(), 1), ZIP_END_OF_LIST);
    EXPECT_EQ(current_name(f), "Game.Bin");
    EXPECT_EQ(unzLocateFile(nullptr, "x", 1), ZIP_ERR_PARAM);
}

TEST(ZipReader, StoredMemberInHalvesAndCrc) {
    const std::vector<uint8_t> content = pattern_bytes(40000, 3);
    struct {
        const char* name;
        bool damage;
        bool read_all;
        int close;
    } cases[] = {
        {"good member read whole", false, true, ZIP_OK},
        {"damaged member read whole", true, true, ZIP_ERR_CRC},
        {"damaged member closed early", true, false, ZIP_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z;
        z.entries.push_back(make_entry("a.bin", content, 0));
        // The bit is flipped after make_entry, so the headers keep the CRC of the intact content.
        // The flipped byte lies in the second half, so the first half still compares equal.
        if (c.damage) z.entries[0].data[30000] ^= 0x40;
        memory_archive a(z.build());
        unzFile f = a.open();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
        std::vector<uint8_t> half(20000);
        ASSERT_EQ(unzReadCurrentFile(f, half.data(), 20000), 20000);
        EXPECT_TRUE(std::equal(half.begin(), half.end(), content.begin()));
        if (c.read_all) {
            ASSERT_EQ(unzReadCurrentFile(f, half.data(), 20000), 20000);
            EXPECT_EQ(std::equal(half.begin(), half.end(), content.begin() + 20000), !c.damage);
            // After all 40000 bytes the next read returns 0.
            EXPECT_EQ(unzReadCurrentFile(f, half.data(), 20000), 0);
        }
        // The CRC is only checked once the whole member was read, so a damaged member closed after
        // its first half still closes with ZIP_OK.
        EXPECT_EQ(unzCloseCurrentFile(f), c.close);
        // A second close finds no member open.
        EXPECT_EQ(unzCloseCurrentFile(f), ZIP_ERR_PARAM);
    }
}

TEST(ZipReader, DeflatedReadNeverPassesTheSize) {
    const std::vector<uint8_t> content = pattern_bytes(70000, 4);
    zip_archive z;
    z.entries.push_back(make_entry("a.bin", content, 8));
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
    // Filling with 0xEE makes any write past 70000 bytes visible in out[70000].
    std::vector<uint8_t> out(100000, 0xEE);
    EXPECT_EQ(unzReadCurrentFile(f, out.data(), int(out.size())), 70000);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), out.begin()));
    EXPECT_EQ(out[70000], 0xEE);
    EXPECT_EQ(unzCloseCurrentFile(f), ZIP_OK);
}

TEST(ZipReader, MethodsAtOpen) {
    struct {
        const char* name;
        uint16_t central_method;
        uint16_t local_method;
        int result;
    } cases[] = {
        {"stored", 0, 0, ZIP_OK},
        {"deflated", 8, 8, ZIP_OK},
        {"tokenized", 7, 7, ZIP_ERR_UNSUPPORTED},
        {"shrunk", 1, 1, ZIP_OK},
        {"reduced, factor 1", 2, 2, ZIP_OK},
        {"reduced, factor 4", 5, 5, ZIP_OK},
        {"imploded", 6, 6, ZIP_OK},
        {"local method differs", 0, 8, ZIP_ERR_BAD_ARCHIVE},
        {"method 9", 9, 9, ZIP_ERR_BAD_ARCHIVE},
        {"bzip2", 12, 12, ZIP_ERR_BAD_ARCHIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_archive z;
        // Data is deflated only when the central method is 8; otherwise it is stored bytes. The
        // headers' methods are then overwritten, so opening is judged on the method fields alone.
        z.entries.push_back(make_entry("a.bin", pattern_bytes(100, 5), c.central_method == 8 ? 8 : 0));
        z.entries[0].central.method = c.central_method;
        z.entries[0].local.method = c.local_method;
        memory_archive a(z.build());
        unzFile f = a.open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(unzOpenCurrentFile(f), c.result);
        // The member state is set only when the open succeeds.
        EXPECT_EQ(f->member != nullptr, c.result == ZIP_OK);
    }
}

TEST(ZipReader, NoHandleOrMember) {
    char buf[4];
    EXPECT_EQ(unzClose(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(unzGoToFirstFile(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(unzGoToNextFile(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(unzGetCurrentFileInfo(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), ZIP_ERR_PARAM);
    EXPECT_EQ(unzOpenCurrentFile(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(unzReadCurrentFile(nullptr, buf, 4), ZIP_ERR_PARAM);
    EXPECT_EQ(unzCloseCurrentFile(nullptr), ZIP_ERR_PARAM);
    zip_archive z = two_members();
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    // Reading before any member was opened is a parameter error, even on a valid handle.
    EXPECT_EQ(unzReadCurrentFile(f, buf, 4), ZIP_ERR_PARAM);
    // No device current: nothing opens.
    aio_set_current(nullptr);
    EXPECT_EQ(unzOpen("/test.zip"), nullptr);
}

// Damaged archives: how far each gets, and that none crashes, hangs or reads past its
// buffers (the sanitizer build checks the last).
enum stage { REFUSED, NO_ENTRY, MEMBER_REFUSED, READ_FAILS, READ_SHORT, READ_BAD_CRC, READ_OK };

// Each row is a change to the archive before it is built and the stage that walk() must report.
struct damage_case {
    const char* name;
    void (*damage)(zip_archive& z);
    stage expected;
};

// This opens the archive, checks that the first entry is valid and opens that member. It reads up
// to size + 16 bytes in a single call, then maps the outcome to the furthest stage reached.
stage walk(std::vector<uint8_t> bytes, size_t size) {
    memory_archive a(std::move(bytes));
    unzFile f = a.open();
    if (!f) return REFUSED;
    if (!f->entry_valid) return NO_ENTRY;
    if (unzOpenCurrentFile(f) != ZIP_OK) return MEMBER_REFUSED;
    std::vector<uint8_t> out(size + 16);
    int got = unzReadCurrentFile(f, out.data(), int(out.size()));
    // The close runs before got is examined, so every opened member is closed. Its result only
    // separates READ_BAD_CRC from READ_OK.
    int closed = unzCloseCurrentFile(f);
    if (got < 0) return READ_FAILS;
    // However damaged the member, the read never reports more than the buffer it was given.
    EXPECT_LE(size_t(got), size + 16);
    if (size_t(got) != size) return READ_SHORT;
    return closed == ZIP_ERR_CRC ? READ_BAD_CRC : READ_OK;
}

// Every row starts from the same archive: a 7-byte prefix, a deflated 20000-byte a.bin, then a
// stored b.bin. This is why "only an end record" is refused without the prefix but reaches
// NO_ENTRY with it. A count of 0xFFFF still gives READ_OK because only the first entry is read.
const damage_case DAMAGE_CASES[] = {
    {"intact", [](zip_archive&) {}, READ_OK},
    {"no end record", [](zip_archive& z) { z.write_end = false; }, REFUSED},
    {"bad end signature", [](zip_archive& z) { z.end_signature = 0x06054B51; }, REFUSED},
    {"only an end record", [](zip_archive& z) { z.entries.clear(); z.prefix.clear(); }, REFUSED},
    {"only an end record, after other data", [](zip_archive& z) { z.entries.clear(); }, NO_ENTRY},
    {"second disk", [](zip_archive& z) { z.disk = 1; }, REFUSED},
    {"central directory on another disk", [](zip_archive& z) { z.central_disk = 1; }, REFUSED},
    {"entry counts differ", [](zip_archive& z) { z.entries_here = 1; z.entries_total = 2; }, REFUSED},
    {"central directory past the end record", [](zip_archive& z) { z.central_size = 0x1000; }, REFUSED},
    {"central directory offset of 0xFFFFFFFF", [](zip_archive& z) { z.central_offset = 0xFFFFFFFF; }, REFUSED},
    {"bad central signature", [](zip_archive& z) { z.entries[0].central_signature = 0x02014B51; }, NO_ENTRY},
    {"central offset into the data", [](zip_archive& z) { z.central_offset = 10; z.central_size = 0; z.prefix.clear(); }, NO_ENTRY},
    {"bad local signature", [](zip_archive& z) { z.entries[0].local_signature = 0x04034B51; }, MEMBER_REFUSED},
    {"local header offset past the end", [](zip_archive& z) { z.entries[0].local_offset = 0x7FFFFF00; }, MEMBER_REFUSED},
    {"local header offset of 0xFFFFFFFF", [](zip_archive& z) { z.entries[0].local_offset = 0xFFFFFFFF; }, MEMBER_REFUSED},
    {"local size differs", [](zip_archive& z) { z.entries[0].local.compressed_size++; }, MEMBER_REFUSED},
    {"local CRC differs", [](zip_archive& z) { z.entries[0].local.crc ^= 1; }, MEMBER_REFUSED},
    {"local name length differs", [](zip_archive& z) { z.entries[0].local.name_length = 3; }, MEMBER_REFUSED},
    {"local header without sizes, descriptor flag set",
     [](zip_archive& z) {
         zip_entry& e = z.entries[0];
         // Flag 8 is set in both headers and the local CRC and sizes are zeroed. The read still
         // succeeds, so the CRC and sizes come from the central header.
         e.local.flags = e.central.flags = 8;
         e.local.crc = e.local.compressed_size = e.local.uncompressed_size = 0;
     },
     READ_OK},
    {"local header without sizes, no descriptor flag",
     [](zip_archive& z) { z.entries[0].local.crc = z.entries[0].local.compressed_size = 0; }, MEMBER_REFUSED},
    {"truncated deflate",
     [](zip_archive& z) {
         zip_entry& e = z.entries[0];
         // The deflated data is halved and both headers state the halved size, so the stream ends
         // before its last block.
         e.data.resize(e.data.size() / 2);
         e.local.compressed_size = e.central.compressed_size = uint32_t(e.data.size());
     },
     READ_FAILS},
    {"deflate block of the reserved type", [](zip_archive& z) { z.entries[0].data[0] = 0xFF; }, READ_FAILS},
    {"deflated bytes altered", [](zip_archive& z) { z.entries[0].data[5000] ^= 0x10; }, READ_BAD_CRC},
    {"compressed size of 0xFFFFFFFF",
     [](zip_archive& z) { z.entries[0].local.compressed_size = z.entries[0].central.compressed_size = 0xFFFFFFFF; },
     READ_FAILS},
    {"uncompressed size of 0xFFFFFFFF",
     [](zip_archive& z) { z.entries[0].local.uncompressed_size = z.entries[0].central.uncompressed_size = 0xFFFFFFFF; },
     READ_OK},
    {"stored member shorter than its size",
     [](zip_archive& z) {
         zip_entry& e = z.entries[0];
         // A stored 3000-byte member with 9000 stated uncompressed: the read stops after the 3000
         // bytes stored and reports a short read.
         e = make_entry("a.bin", pattern_bytes(3000, 6), 0);
         e.local.uncompressed_size = e.central.uncompressed_size = 9000;
     },
     READ_SHORT},
    {"name length of 0xFFFF",
     [](zip_archive& z) { z.entries[0].central.name_length = 0xFFFF; }, MEMBER_REFUSED},
    {"entry count far too large", [](zip_archive& z) { z.entries_here = z.entries_total = 0xFFFF; }, READ_OK},
};

TEST(ZipReader, DamagedArchives) {
    for (const damage_case& c : DAMAGE_CASES) {
        SCOPED_TRACE(c.name);
        zip_archive z;
        z.entries.push_back(make_entry("a.bin", pattern_bytes(20000, 7), 8));
        z.entries.push_back(make_entry("b.bin", pattern_bytes(100, 8), 0));
        z.prefix = pattern_bytes(7, 1);
        // The damage is applied before the build, so the builder writes the changed fields as they
        // are.
        c.damage(z);
        EXPECT_EQ(walk(z.build(), 20000), c.expected);
    }
}

TEST(ZipReader, WalkingACountTooLargeStopsAtTheEndRecord) {
    zip_archive z = two_members();
    z.entries_here = z.entries_total = 0xFFFF;
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    // The count starts at one because the first entry is current after open.
    int entries = 1;
    int rc;
    while ((rc = unzGoToNextFile(f)) == ZIP_OK) entries++;
    EXPECT_EQ(entries, 2);
    // Walking past the second entry lands on the end record, which is reported as a damaged
    // archive. The next call then reports the end of the list.
    EXPECT_EQ(rc, ZIP_ERR_BAD_ARCHIVE);  // the end record is no central header
    EXPECT_EQ(unzGoToNextFile(f), ZIP_END_OF_LIST);
}

TEST(ZipReader, LongNamesArriveCutAndTerminated) {
    // The name is 304 characters long, which is longer than both the 128-byte buffer and the
    // 255-character limit of locate.
    const std::string long_name = std::string(300, 'n') + ".bin";
    zip_archive z;
    z.entries.push_back(make_entry(long_name, pattern_bytes(10, 1), 0));
    memory_archive a(z.build());
    unzFile f = a.open();
    ASSERT_NE(f, nullptr);
    char name[130];
    std::memset(name, 'z', sizeof name);
    // The size passed is 128 of the 130 bytes, so 127 characters and a terminator are written.
    // name[128] keeps its 'z', showing nothing was written past the given size.
    ASSERT_EQ(unzGetCurrentFileInfo(f, nullptr, name, 128, nullptr, 0, nullptr, 0), ZIP_OK);
    EXPECT_EQ(std::string(name), long_name.substr(0, 127));
    EXPECT_EQ(name[128], 'z');
    // The full 304-character name exceeds 255 and is refused as a parameter error.
    EXPECT_EQ(unzLocateFile(f, long_name.c_str(), 1), ZIP_ERR_PARAM);
    // A name cut at 255 characters is what locate compares against.
    EXPECT_EQ(unzLocateFile(f, long_name.substr(0, 255).c_str(), 1), ZIP_OK);
}

TEST(ZipReader, ShortDeviceReadsInHeadersFail) {
    // Every cut of a small archive: the reader fails cleanly wherever the data ends.
    zip_archive z = two_members();
    const std::vector<uint8_t> whole = z.build();
    int opened = 0;
    // Every length from 0 up to one byte short of the whole archive is tried.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        // The bytes are copied, not moved, because whole is used again on every pass.
        memory_archive a(part);
        if (unzFile f = a.open()) {
            opened++;
            // These results are ignored; the loop only checks that nothing reads past the data or
            // returns more than the member's 5000 bytes.
            unzLocateFile(f, "Game.Bin", 1);
            unzOpenCurrentFile(f);
            uint8_t out[6000];
            int got = unzReadCurrentFile(f, out, sizeof out);
            EXPECT_LE(got, 5000);
        }
    }
    // No archive cut short of its end record opens: the record is found only whole.
    EXPECT_EQ(opened, 0);
}

}  // namespace
