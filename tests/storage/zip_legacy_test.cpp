// The decoders of the older zip methods (shrunk, reduced, imploded): archives from
// outside the project, hand-made streams for the edge cases, and damaged streams.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "storage/datafileIO.h"
#include "storage/zip.h"
#include "tests/storage/legacy_streams.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"

namespace {

using legacy_streams::shrink_code;
using test_support::crc_of;
using test_support::pattern_bytes;
using test_support::zip_archive;

// Folder of archives from outside the project. The two tests that list it skip when it cannot be
// opened, and the damaged-stream test skips each of its files that reads back empty.
const std::string SHARED_ZIP = std::string(ROVA_SOURCE_DIR) + "/../shared/testdata/zip";

// One member read whole through the reader.
struct member_result {
    // Results of the four calls in read_first. open is unzOpenCurrentFile's result, or
    // ZIP_ERR_BAD_ARCHIVE when unzOpen itself failed. read is unzReadCurrentFile's return: a byte
    // count, or a negative error. close stays 0 when the member never opened.
    int open = 0;
    int read = 0;
    int close = 0;
    std::vector<uint8_t> bytes;  // what the read delivered
};

// Reads the first member of an archive in memory, in one call of `length` bytes (-1:
// the member's size).
member_result read_first(const std::vector<uint8_t>& archive, int length = -1) {
    member_result r;
    // The reader takes its bytes from the device made current here. Both return paths clear it
    // again, so a later test never reads a device that has gone out of scope.
    datafileIO device(archive.data(), int(archive.size()));
    aio_set_current(&device);
    unzFile f = unzOpen("/a.zip");
    if (!f) {
        // An archive that does not open is reported through open, so callers asserting ZIP_OK on
        // it fail there.
        r.open = ZIP_ERR_BAD_ARCHIVE;
        aio_set_current(nullptr);
        return r;
    }
    unz_file_info info;
    // Only the stated uncompressed size is wanted, so no name, extra or comment buffers are
    // passed.
    unzGetCurrentFileInfo(f, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    r.open = unzOpenCurrentFile(f);
    if (r.open == ZIP_OK) {
        size_t size = length >= 0 ? size_t(length) : size_t(info.uncompressed_size);
        // Sixteen guard bytes of 0xEE follow the requested length. The loop below checks that the
        // read wrote none of them.
        r.bytes.assign(size + 16, 0xEE);
        r.read = unzReadCurrentFile(f, r.bytes.data(), int(size));
        // Nothing past the length asked for is touched.
        for (size_t i = size; i < r.bytes.size(); i++) EXPECT_EQ(r.bytes[i], 0xEE) << "byte " << i;
        // A negative result leaves bytes empty. For example, a read returning a decode error keeps
        // zero bytes, and a read of 1234 keeps 1234.
        r.bytes.resize(r.read > 0 ? size_t(r.read) : 0);
        // Closing is where a member read to its end is compared with its CRC-32. ReadsInParts
        // relies on this.
        r.close = unzCloseCurrentFile(f);
    }
    // The archive is closed whether or not the member opened.
    unzClose(f);
    aio_set_current(nullptr);
    return r;
}

// Archive holding just `e`, with no prefix and an end record whose counts and offsets are all
// computed by build.
std::vector<uint8_t> one_member(const test_support::zip_entry& e) {
    zip_archive z;
    z.entries.push_back(e);
    return z.build();
}

std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// ---- archives from outside ----

TEST(ZipLegacy, SharedArchivesDecodeByteExact) {
    // Without the shared folder the test is skipped rather than failed.
    DIR* d = ::opendir(SHARED_ZIP.c_str());
    if (!d) GTEST_SKIP() << SHARED_ZIP << " is absent";
    std::vector<std::string> files;
    // Only names longer than four characters that end in ".zip" are taken, so a file named just
    // ".zip" is left out.
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name).size() > 4 && std::string(e->d_name).substr(std::string(e->d_name).size() - 4) == ".zip")
            files.push_back(e->d_name);
    ::closedir(d);
    // Sorting keeps the order of the archives, and so of any failure messages, the same on every
    // run.
    std::sort(files.begin(), files.end());

    // Methods seen; imploded members by their dictionary and tree count.
    std::map<std::string, int> seen;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes = test_support::read_file(SHARED_ZIP + "/" + file);
        datafileIO device(bytes.data(), int(bytes.size()));
        aio_set_current(&device);
        unzFile f = unzOpen("/x.zip");
        // Every shared archive must open. ASSERT stops the test at the first one that does not.
        ASSERT_NE(f, nullptr) << file;
        for (int rc = unzGoToFirstFile(f); rc == ZIP_OK; rc = unzGoToNextFile(f)) {
            unz_file_info info;
            char name[256];
            ASSERT_EQ(unzGetCurrentFileInfo(f, &info, name, sizeof name, nullptr, 0, nullptr, 0), ZIP_OK);
            SCOPED_TRACE(file + " " + name);
            // Empty members are skipped, so neither the open nor the read is tried on a
            // zero-length buffer.
            if (info.uncompressed_size == 0) continue;
            ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
            std::vector<uint8_t> out(info.uncompressed_size);
            // One read of the whole stated size must deliver exactly that many bytes, and their
            // CRC-32 must equal the stated one.
            EXPECT_EQ(unzReadCurrentFile(f, out.data(), int(out.size())), int(out.size()));
            EXPECT_EQ(crc_of(out), info.crc32);
            EXPECT_EQ(unzCloseCurrentFile(f), ZIP_OK);
            std::string kind = "method " + std::to_string(info.method);
            // For method 6, flag value 2 picks the 8K dictionary and flag value 4 picks three
            // trees. This gives keys such as "method 6 8K 3 trees".
            if (info.method == 6)
                kind += std::string((info.flags & 2) ? " 8K" : " 4K") + ((info.flags & 4) ? " 3 trees" : " 2 trees");
            seen[kind]++;
        }
        unzClose(f);
        aio_set_current(nullptr);
    }
    // Each of methods 1 to 5 and two implode variants must be met at least once. seen[kind] reads
    // 0 for a kind never counted.
    for (const char* kind : {"method 1", "method 2", "method 3", "method 4", "method 5", "method 6 4K 2 trees",
                             "method 6 8K 3 trees"}) {
        EXPECT_GT(seen[kind], 0) << kind << " not among the shared archives";
    }
}

// The zip-test program on the same archives: every member ok, exit status 0.
TEST(ZipLegacy, ZipTestProgramPassesSharedArchives) {
    // Only the folder's presence is checked here; the program itself opens the archives.
    DIR* d = ::opendir(SHARED_ZIP.c_str());
    if (!d) GTEST_SKIP() << SHARED_ZIP << " is absent";
    ::closedir(d);
    test_support::temp_folder dir("zip-test-shared");
    ASSERT_TRUE(dir.ok());
    const std::string out = dir / "out.txt";
    const std::string cmd = std::string(ROVA_BINARY_DIR) + "/bin/zip-test " +
                            test_support::shell_quote(SHARED_ZIP) + "/*.zip > " + test_support::shell_quote(out);
    EXPECT_TRUE(test_support::run(cmd));
    std::vector<uint8_t> text = test_support::read_file(out);
    std::string s(text.begin(), text.end());
    // The program's summary line must report no failures, and no line may contain "error".
    EXPECT_NE(s.find(" ok, 0 failed\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("error"), std::string::npos) << s;
}

TEST(ZipLegacy, ZipTestProgramReportsFailures) {
    test_support::temp_folder dir("zip-test");
    ASSERT_TRUE(dir.ok());
    std::vector<uint8_t> text = bytes_of("a member whose data was damaged");
    zip_archive z;
    // Method 3 is reduce with factor 2, which the program's output names "reduced2".
    z.entries.push_back(legacy_streams::entry("good.txt", text, legacy_streams::reduce(text, 2), 3));
    z.entries.push_back(legacy_streams::entry("bad.txt", text, legacy_streams::reduce(text, 2), 3));
    // Flipping the low CRC bit in both headers leaves the stream decodable, so only the final
    // check fails. The output is expected to show "error -105" and a count of 2 ok and 1 failed.
    z.entries[1].central.crc ^= 1;
    z.entries[1].local.crc ^= 1;
    // A name holding an escape sequence. The output must show the ESC byte as '?' and contain no
    // ESC byte at all.
    z.entries.push_back(legacy_streams::entry("esc\x1b[2J.txt", text, legacy_streams::shrink_literals(text), 1));
    ASSERT_TRUE(test_support::write_file(dir / "t.zip", z.build()));
    const std::string out = dir / "out.txt";
    const std::string bin = std::string(ROVA_BINARY_DIR) + "/bin/zip-test ";
    // One failed member makes the exit status non-zero.
    EXPECT_FALSE(test_support::run(bin + test_support::shell_quote(dir / "t.zip") + " > " + out));
    std::vector<uint8_t> got = test_support::read_file(out);
    std::string s(got.begin(), got.end());
    EXPECT_NE(s.find("good.txt"), std::string::npos) << s;
    EXPECT_NE(s.find("reduced2"), std::string::npos) << s;
    EXPECT_NE(s.find("error -105"), std::string::npos) << s;
    EXPECT_NE(s.find("2 ok, 1 failed\n"), std::string::npos) << s;
    EXPECT_NE(s.find("esc?[2J.txt"), std::string::npos) << s;
    EXPECT_EQ(s.find('\x1b'), std::string::npos) << s;
    // A folder given as an archive fails. "--help" succeeds, and no arguments at all fails.
    EXPECT_FALSE(test_support::run(bin + test_support::shell_quote(dir.path) + " > /dev/null 2>&1"));
    EXPECT_TRUE(test_support::run(bin + "--help > /dev/null"));
    EXPECT_FALSE(test_support::run(bin + "> /dev/null 2>&1"));
}

// ---- every method on our own content ----

TEST(ZipLegacy, EveryMethodRoundTrips) {
    // Code with repeats, a long run and noise: matches of every length and distance.
    std::vector<uint8_t> content = test_support::read_file(std::string(ROVA_BINARY_DIR) + "/carts/cpu.bin");
    ASSERT_FALSE(content.empty());
    // The 700 bytes of 144 make a long run of the value that reduce streams escape, as
    // ReduceStreams shows with "144 then 0 is one 144".
    content.insert(content.end(), 700, 144);
    std::vector<uint8_t> noise = pattern_bytes(12000, 9);
    content.insert(content.end(), noise.begin(), noise.end());
    // Appending the first 20000 bytes again gives matches from far back.
    content.insert(content.end(), content.begin(), content.begin() + 20000);
    // every_method yields one entry per method over the same content. Each entry must decode to
    // exactly that content in a single read and close with ZIP_OK.
    for (const test_support::zip_entry& e : legacy_streams::every_method("c", ".bin", content)) {
        SCOPED_TRACE(e.central.name);
        member_result r = read_first(one_member(e));
        ASSERT_EQ(r.open, ZIP_OK);
        EXPECT_EQ(r.read, int(content.size()));
        EXPECT_TRUE(r.bytes == content);
        EXPECT_EQ(r.close, ZIP_OK);
    }
}

// Reads a member in parts of `part` bytes; the close's result in *closed.
std::vector<uint8_t> read_in_parts(const std::vector<uint8_t>& archive, int part, int* closed, int* last) {
    std::vector<uint8_t> out;
    datafileIO device(archive.data(), int(archive.size()));
    aio_set_current(&device);
    unzFile f = unzOpen("/a.zip");
    *closed = *last = -9999;
    if (f && unzOpenCurrentFile(f) == ZIP_OK) {
        // Eight guard bytes follow each part. Only the first of them is checked, which catches a
        // read one byte too long.
        std::vector<uint8_t> buf(size_t(part) + 8, 0xEE);
        // The bound stops the loop if the reader never returns 0 or an error.
        for (int i = 0; i < 100000; i++) {
            *last = unzReadCurrentFile(f, buf.data(), part);
            // The loop stops on 0, the end, or on a negative error, and *last keeps that value.
            if (*last <= 0) break;
            EXPECT_LE(*last, part);
            EXPECT_EQ(buf[size_t(part)], 0xEE);
            out.insert(out.end(), buf.begin(), buf.begin() + *last);
        }
        *closed = unzCloseCurrentFile(f);
    }
    unzClose(f);
    aio_set_current(nullptr);
    return out;
}

TEST(ZipLegacy, ReadsInParts) {
    // 3000 pattern bytes plus their first 2000 again gives 5000 bytes. The parts below are 1,
    // 1234, 4999, 5000 and 9000 bytes, so the cases cover one byte, uneven parts, one short of the
    // whole, exactly the whole and more than the member.
    std::vector<uint8_t> content = pattern_bytes(3000, 3);
    content.insert(content.end(), content.begin(), content.begin() + 2000);
    for (const test_support::zip_entry& e : legacy_streams::every_method("c", ".bin", content)) {
        SCOPED_TRACE(e.central.name);
        struct {
            const char* name;
            int part;
        } parts[] = {{"one byte", 1}, {"odd parts", 1234}, {"all but one", 4999}, {"whole", 5000}, {"more", 9000}};
        for (const auto& p : parts) {
            SCOPED_TRACE(p.name);
            int closed = 0, last = 0;
            std::vector<uint8_t> got = read_in_parts(one_member(e), p.part, &closed, &last);
            EXPECT_TRUE(got == content);
            // After the member's last byte the next read returns 0, and closing compares the
            // CRC-32.
            EXPECT_EQ(last, 0);
            EXPECT_EQ(closed, ZIP_OK);
        }
        // Read in parts, a damaged member still fails its CRC-32 at the end.
        test_support::zip_entry d = e;
        // Bit 0x100 of the stated CRC is flipped in both headers. The stream and its output are
        // unchanged, so only closing after the full read reports ZIP_ERR_CRC.
        d.central.crc ^= 0x100;
        d.local.crc ^= 0x100;
        int closed = 0, last = 0;
        std::vector<uint8_t> got = read_in_parts(one_member(d), 700, &closed, &last);
        EXPECT_TRUE(got == content);
        EXPECT_EQ(closed, ZIP_ERR_CRC);
        // A first part alone leaves the member unchecked.
        member_result r = read_first(one_member(d), 1234);
        EXPECT_EQ(r.read, 1234);
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), content.begin()));
        EXPECT_EQ(r.close, ZIP_OK);
    }
}

TEST(ZipLegacy, PartsOfAMemberTooLargeToHold) {
    // A member stating more than the reader holds for reads in parts: a whole read
    // still works, a part is refused.
    std::vector<uint8_t> content = bytes_of("small");
    test_support::zip_entry e = legacy_streams::entry("m.bin", content, legacy_streams::shrink_literals(content), 1);
    // The real content is five bytes, but the stated size is one past ZIP_STAGE_LIMIT. A 100-byte
    // read is refused with ZIP_ERR_UNSUPPORTED, and closing still succeeds.
    e.central.uncompressed_size = e.local.uncompressed_size = ZIP_STAGE_LIMIT + 1;
    member_result r = read_first(one_member(e), 100);
    EXPECT_EQ(r.read, ZIP_ERR_UNSUPPORTED);
    EXPECT_EQ(r.close, ZIP_OK);
}

// A memory device whose reads fail from a given offset on.
class failing_device : public datafileIO {
public:
    failing_device(const std::vector<uint8_t>& b, int fail_from) : datafileIO(b.data(), int(b.size())), fail_from(fail_from) {}
    int read(int fd, void* buf, int n) override {
        // position is datafileIO's current offset. Any read whose end would pass fail_from returns
        // -5 without reading anything.
        if (position + n > fail_from) return -5;
        return datafileIO::read(fd, buf, n);
    }
    // Public so that a test can move the point of failure after the archive and the member have
    // opened.
    int fail_from;
};

TEST(ZipLegacy, DeviceFailureEndsTheInput) {
    // Members larger than one input block: the second block's read fails.
    std::vector<uint8_t> content = pattern_bytes(30000, 8);
    for (const test_support::zip_entry& e : legacy_streams::every_method("f", ".bin", content)) {
        SCOPED_TRACE(e.central.name);
        // The compressed data must be larger than one input block, or no second block read would
        // be made to fail.
        ASSERT_GT(e.data.size(), size_t(ZIP_INPUT_BYTES));
        std::vector<uint8_t> archive = one_member(e);
        // INT32_MAX lets the open and the header checks read everything.
        failing_device device(archive, INT32_MAX);
        aio_set_current(&device);
        unzFile f = unzOpen("/a.zip");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
        // The data starts after the local header and the name: its second block fails.
        device.fail_from = int(30 + e.local.name.size()) + ZIP_INPUT_BYTES + 100;
        std::vector<uint8_t> out(content.size());
        int got = unzReadCurrentFile(f, out.data(), int(out.size()));
        // A failing device read is reported like data that ends early.
        EXPECT_EQ(got, ZIP_ERR_DECODE - ZIP_DECODE_SHORT);
        // The member was never read to its end, so closing compares nothing and succeeds.
        EXPECT_EQ(unzCloseCurrentFile(f), ZIP_OK);
        unzClose(f);
        aio_set_current(nullptr);
    }
}

// ---- shrink ----

struct stream_case {
    const char* name;
    std::vector<uint8_t> stream;
    std::string content;  // what the stream decodes to
};

// Each case becomes a one-member archive whose stated content is c.content. That content fixes the
// CRC-32 and the size that the single read must deliver.
void run_cases(const std::vector<stream_case>& cases, uint16_t method) {
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> content = bytes_of(c.content);
        member_result r = read_first(one_member(legacy_streams::entry("m.bin", content, c.stream, method)));
        ASSERT_EQ(r.open, ZIP_OK);
        EXPECT_EQ(r.read, int(content.size()));
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.content);
        EXPECT_EQ(r.close, ZIP_OK);
    }
}

// Runs a case and returns what the output buffer held afterwards.
std::vector<uint8_t> output_of(const std::vector<uint8_t>& stream, size_t size, uint16_t method, int* read,
                               uint16_t flags = 0) {
    // The stated content is `size` zero bytes. Only the read's result and how far the buffer was
    // written are checked, not its CRC-32.
    std::vector<uint8_t> stated(size, 0);
    std::vector<uint8_t> archive = one_member(legacy_streams::entry("m.bin", stated, stream, method, flags));
    datafileIO device(archive.data(), int(archive.size()));
    aio_set_current(&device);
    // 0xEE marks every byte the decoder left untouched, so callers can see exactly where output
    // stopped.
    std::vector<uint8_t> out(size, 0xEE);
    unzFile f = unzOpen("/a.zip");
    *read = -9999;
    if (f && unzOpenCurrentFile(f) == ZIP_OK) *read = unzReadCurrentFile(f, out.data(), int(size));
    unzClose(f);
    aio_set_current(nullptr);
    return out;
}

TEST(ZipLegacy, ShrinkStreams) {
    const int A = 'A', B = 'B', C = 'C';
    // Each pair is a code and its width in bits. Code 256 is an escape: a following 1 widens later
    // codes by one bit, a following 2 is the partial clear, and other values are ignored. In
    // "wider codes after escapes", A is 9 bits, then 10 after the first 256,1, then 11 after the
    // second. 257 is AB, giving ABAB.
    std::vector<stream_case> cases = {
        {"bytes", legacy_streams::shrink_codes({{A, 9}, {B, 9}, {C, 9}}), "ABC"},
        // 257 = AB, 258 = BA, then 259 is used as it is being made: AB + A.
        {"code used while it is made", legacy_streams::shrink_codes({{A, 9}, {B, 9}, {257, 9}, {259, 9}}),
         "ABABABA"},
        {"wider codes after escapes",
         legacy_streams::shrink_codes({{A, 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {B, 11}, {257, 11}}),
         "ABAB"},
        // After the partial clear, 257 (AB, parent of 259) stays; 258 and 259 are free
        // and 258 is the next code made.
        {"partial clear keeps parents",
         legacy_streams::shrink_codes({{A, 9}, {B, 9}, {257, 9}, {257, 9}, {256, 9}, {2, 9}, {258, 9}, {258, 9}, {259, 9}}),
         "ABABAB" "ABA" "ABA" "ABAA"},
        {"other control codes ignored", legacy_streams::shrink_codes({{A, 9}, {256, 9}, {7, 9}, {B, 9}}), "AB"},
    };
    // Method 1 is shrink.
    run_cases(cases, 1);
}

TEST(ZipLegacy, ShrinkRefusals) {
    const int A = 'A', B = 'B', C = 'C';
    struct {
        const char* name;
        std::vector<shrink_code> codes;
        size_t size;
        int read;
        const char* first;  // what came out before the failure
    } cases[] = {
        {"code past the next free one", {{A, 9}, {B, 9}, {300, 9}}, 4, ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE, "AB"},
        {"first code not a byte", {{257, 9}}, 2, ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE, ""},
        {"freed code used", {{A, 9}, {B, 9}, {257, 9}, {257, 9}, {256, 9}, {2, 9}, {259, 9}}, 12,
         ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE, "ABABAB"},
        // The previous code is a freed leaf: the entry made next names itself as its
        // parent, and using it must not walk forever.
        {"entry that is its own parent", {{A, 9}, {B, 9}, {257, 9}, {256, 9}, {2, 9}, {C, 9}, {257, 9}}, 12,
         ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE, "ABABC"},
        // Code sizes go 9 to 13; a fifth rise stops the decoding there.
        {"fourteen-bit codes",
         {{A, 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 13}, {1, 13}, {B, 14}},
         2, ZIP_ERR_DECODE - ZIP_DECODE_SHORT, "A"},
        {"data ends early", {{A, 9}, {B, 9}}, 5, ZIP_ERR_DECODE - ZIP_DECODE_SHORT, "AB"},
        {"escape at the end", {{A, 9}, {256, 9}}, 3, ZIP_ERR_DECODE - ZIP_DECODE_SHORT, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int read = 0;
        // Method 1 over a stated member of c.size zero bytes.
        std::vector<uint8_t> out = output_of(legacy_streams::shrink_codes(c.codes), c.size, 1, &read);
        EXPECT_EQ(read, c.read);
        std::string first(c.first);
        // The bytes before the failure must match `first`, and the byte right after them must
        // still be 0xEE. For example, A and B write "AB" and make 257 = AB, so the next free code
        // is 258. Code 300 is refused with out[2] left as 0xEE.
        EXPECT_EQ(std::string(out.begin(), out.begin() + std::ptrdiff_t(first.size())), first);
        EXPECT_EQ(out[first.size()], 0xEE);
    }
}

TEST(ZipLegacy, ShrinkFullDictionaryAndClears) {
    // 9000 literal codes fill the dictionary (entries stop at 8191); escapes widen the
    // codes, and a clear once it is full frees every entry (none is a parent).
    std::vector<uint8_t> content = pattern_bytes(9000, 12);
    std::vector<shrink_code> codes;
    int bits = 9;
    for (size_t i = 0; i < content.size(); i++) {
        // At bytes 300 and 4000 an escape with 1 widens the codes: 9 to 10, then 10 to 11.
        if (i == 300 || i == 4000) {
            codes.push_back({256, bits});
            codes.push_back({1, bits});
            bits++;
        }
        // At byte 8500 the partial clear is sent at the current width, which stays 11.
        if (i == 8500) {
            codes.push_back({256, bits});
            codes.push_back({2, bits});
        }
        // Each byte goes out as its own literal code at the current width.
        codes.push_back({content[i], bits});
    }
    std::vector<uint8_t> stream = legacy_streams::shrink_codes(codes);
    member_result r = read_first(one_member(legacy_streams::entry("m.bin", content, stream, 1)));
    EXPECT_EQ(r.read, int(content.size()));
    EXPECT_TRUE(r.bytes == content);
    EXPECT_EQ(r.close, ZIP_OK);
}

// ---- reduce ----

TEST(ZipLegacy, ReduceStreams) {
    // Writes 256 follower-set lengths of 6 bits each, for bytes 255 down to 0, each followed by
    // its members in 8 bits. The raw bytes then follow at 8 bits each. With no sets given every
    // length is 0, so each byte reads as a plain literal.
    auto literal_stream = [](const std::vector<uint8_t>& raw, const std::vector<std::vector<uint8_t>>& sets = {}) {
        // Raw bytes through the follower coding, without matches: DLE sequences are
        // written out by hand.
        legacy_streams::bit_writer w;
        for (int b = 255; b >= 0; b--) {
            // A byte has a set only when `sets` reaches its index.
            const std::vector<uint8_t>* s = size_t(b) < sets.size() ? &sets[size_t(b)] : nullptr;
            w.put(s ? uint32_t(s->size()) : 0, 6);
            if (s)
                for (uint8_t f : *s) w.put(f, 8);
        }
        for (uint8_t c : raw) w.put(c, 8);
        return w.finish();
    };
    // Factor 2: V = 63 is the longest length of its own, so one more byte adds 10;
    // 63 + 10 + 3 bytes from 2 back.
    std::string alternating = "qr";
    // Each added character repeats the one two back. This gives q r q r ... of 2 + 76 = 78 bytes,
    // what the match of length 73 + 3 from distance 2 yields.
    for (int i = 0; i < 63 + 10 + 3; i++) alternating += alternating[alternating.size() - 2];
    struct {
        const char* name;
        int factor;
        std::vector<uint8_t> stream;
        std::string stated;
    } cases[] = {
        {"plain bytes", 1, literal_stream(bytes_of("hello")), "hello"},
        {"144 then 0 is one 144", 1, literal_stream({'a', 144, 0, 'b'}), "a\x90" "b"},
        // Length 2 + 3 from 1 back before anything was written: five zero bytes.
        {"match before any byte copies zeros", 1, literal_stream({144, 2, 0, 'x'}), std::string(5, '\0') + "x"},
        {"overlapping match, factor 4", 4, literal_stream({'a', 'b', 'c', 144, 3, 2}), "abcabcabc"},
        // Factor 2: distance bits 6-7 of V give 256s; length 63 reads one more byte.
        {"long match, factor 2", 2, literal_stream({'q', 'r', 144, 63, 10, 1}), alternating},
        {"far match, factor 3", 3, [&] {
             std::vector<uint8_t> raw;
             for (int i = 0; i < 600; i++) raw.push_back(uint8_t('A' + i % 26));
             // distance 2 * 256 + 87 + 1 = 600, length 4 + 3.
             for (uint8_t c : {uint8_t(144), uint8_t(2 << 5 | 4), uint8_t(87)}) raw.push_back(c);
             return literal_stream(raw);
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 600; i++) s += char('A' + i % 26);
             return s + s.substr(0, 7);
         }()},
    };
    // Factors 1 to 4 are methods 2 to 5, so the method is 1 + factor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stated = bytes_of(c.stated);
        member_result r = read_first(one_member(legacy_streams::entry("m.bin", stated, c.stream, uint16_t(1 + c.factor))));
        ASSERT_EQ(r.open, ZIP_OK);
        EXPECT_EQ(r.read, int(stated.size()));
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.stated);
        EXPECT_EQ(r.close, ZIP_OK);
    }

    // Follower sets: after 'a' come 'b', 'c' or 'd' by a 2-bit index.
    std::vector<std::vector<uint8_t>> sets(256);
    sets['a'] = {'b', 'c', 'd'};
    // 'x' after 'a' is not among the followers, and the trailing 144 is the escape byte, so both
    // must be coded without the set's help.
    std::vector<uint8_t> stated = bytes_of("abacadaxa\x90");
    for (int f = 1; f <= 4; f++) {
        SCOPED_TRACE("follower sets, factor " + std::to_string(f));
        std::vector<uint8_t> stream = legacy_streams::reduce(stated, f, false, sets);
        member_result r = read_first(one_member(legacy_streams::entry("m.bin", stated, stream, uint16_t(1 + f))));
        EXPECT_EQ(r.bytes, stated);
        EXPECT_EQ(r.close, ZIP_OK);
    }

    // An index past the set's end (3 of 3 entries) is refused.
    legacy_streams::bit_writer w;
    for (int b = 255; b >= 0; b--) {
        w.put(b == 'a' ? 3 : 0, 6);
        if (b == 'a')
            for (uint8_t c : {'b', 'c', 'd'}) w.put(c, 8);
    }
    w.put('a', 8);
    w.put(0, 1);
    w.put(3, 2);
    int read = 0;
    // Method 2, factor 1, with a stated size of 2. Decoding stops with BAD_CODE after writing only
    // the 'a'.
    std::vector<uint8_t> out = output_of(w.finish(), 2, 2, &read);
    EXPECT_EQ(read, ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE);
    EXPECT_EQ(out[0], 'a');
}

TEST(ZipLegacy, ReduceEndsEarly) {
    std::vector<uint8_t> text = bytes_of("reduced text that ends too soon");
    // A factor 1 stream, cut shorter for each case below.
    std::vector<uint8_t> stream = legacy_streams::reduce(text, 1, false);
    struct {
        const char* name;
        size_t keep;  // bytes of the stream kept
    } cases[] = {
        {"inside the follower sets", 100},
        {"no data at all", 0},
        {"inside the bytes", stream.size() - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(c.keep));
        // Whatever the cut, the result is the short-data error, and closing succeeds.
        member_result r = read_first(one_member(legacy_streams::entry("m.bin", text, cut, 2)));
        EXPECT_EQ(r.read, ZIP_ERR_DECODE - ZIP_DECODE_SHORT);
        EXPECT_EQ(r.close, ZIP_OK);  // never read to its end: not compared
    }
}

// ---- implode ----

TEST(ZipLegacy, ImplodeStreams) {
    std::vector<uint8_t> text = bytes_of("implode implode implode, and then something else entirely: implode!");
    std::vector<uint8_t> runs(300, 'z');  // a length with its extra byte (63 + more)
    runs.insert(runs.end(), text.begin(), text.end());
    // 256 literal codes of 8 bits and 64 codes of 6 bits each fill their code space exactly: 2^8 =
    // 256 and 2^6 = 64.
    legacy_streams::implode_trees uniform;
    uniform.literals.assign(256, 8);
    uniform.lengths.assign(64, 6);
    uniform.distances.assign(64, 6);
    struct {
        const char* name;
        std::vector<uint8_t> content;
        bool big, literal_tree;
        legacy_streams::implode_trees trees;
    } cases[] = {
        {"4K, 2 trees", text, false, false, {}},
        {"8K, 2 trees", text, true, false, {}},
        {"4K, 3 trees", text, false, true, {}},
        {"8K, 3 trees", text, true, true, {}},
        {"long run, 2 trees", runs, false, false, {}},
        {"long run, 3 trees", runs, true, true, {}},
        {"uniform trees", runs, false, true, uniform},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is encoded with the case's dictionary size and tree count, and the member's
        // flags come from the same two choices through implode_flags.
        std::vector<uint8_t> stream = legacy_streams::implode(c.content, c.big, c.literal_tree, true, c.trees);
        member_result r = read_first(one_member(legacy_streams::entry(
            "m.bin", c.content, stream, 6, legacy_streams::implode_flags(c.big, c.literal_tree))));
        ASSERT_EQ(r.open, ZIP_OK);
        EXPECT_EQ(r.read, int(c.content.size()));
        EXPECT_TRUE(r.bytes == c.content);
        EXPECT_EQ(r.close, ZIP_OK);
    }
}

TEST(ZipLegacy, ImplodeMatchBeforeAnyByteCopiesZeros) {
    legacy_streams::bit_writer w;
    legacy_streams::implode_trees t;
    // The length and distance lists are written from the default trees. With flags 0 there is no
    // literal tree, so literals go out as raw bytes.
    legacy_streams::put_length_list(w, t.lengths);
    legacy_streams::put_length_list(w, t.distances);
    // Canonical codes for the two trees, so the match can be written by hand.
    std::vector<uint32_t> len = legacy_streams::canonical(t.lengths), dist = legacy_streams::canonical(t.distances);
    // Distance 100 (low 35, code 1), length 2 + 5.
    w.put(0, 1);
    w.put(35, 6);
    legacy_streams::put_code(w, dist[1], t.distances[1]);
    legacy_streams::put_code(w, len[5], t.lengths[5]);
    w.put(1, 1);
    w.put('k', 8);
    std::vector<uint8_t> stated(7, 0);
    stated.push_back('k');
    member_result r = read_first(one_member(legacy_streams::entry("m.bin", stated, w.finish(), 6, 0)));
    EXPECT_EQ(r.bytes, stated);
    EXPECT_EQ(r.close, ZIP_OK);
}

TEST(ZipLegacy, ImplodeRefusals) {
    std::vector<uint8_t> text = bytes_of("some text to implode, some text to implode");
    auto with_trees = [&](const legacy_streams::implode_trees& t, bool literal_tree) {
        return legacy_streams::implode(text, false, literal_tree, true, t);
    };
    legacy_streams::implode_trees short_literals;
    short_literals.literals.assign(255, 8);  // 255 codes where 256 are needed
    legacy_streams::implode_trees long_lengths;
    // 65 length codes where 64 are read, so the list does not sum to the count.
    long_lengths.lengths.assign(65, 6);
    legacy_streams::implode_trees over;
    over.lengths.assign(64, 5);  // 64 codes of 5 bits: more than exist
    legacy_streams::implode_trees incomplete;
    incomplete.distances.assign(64, 7);  // half of the 7-bit codes unused
    // A good stream with a literal tree, the base for the cut and padded cases.
    std::vector<uint8_t> good = legacy_streams::implode(text, false, true);
    std::vector<uint8_t> padded = good;
    padded.resize(good.size() + 20000, 0x55);  // more than one input block never read

    struct {
        const char* name;
        std::vector<uint8_t> stream;
        bool literal_tree;
        int read;
    } cases[] = {
        {"literal list sums to 255", with_trees(short_literals, true), true, ZIP_ERR_DECODE - ZIP_DECODE_BAD_LIST},
        {"length list sums to 65", with_trees(long_lengths, false), false, ZIP_ERR_DECODE - ZIP_DECODE_BAD_LIST},
        {"over-subscribed lengths", with_trees(over, false), false, ZIP_ERR_DECODE - ZIP_DECODE_BAD_LENGTHS},
        {"incomplete distances", with_trees(incomplete, false), false, ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE},
        {"no data", {}, true, ZIP_ERR_DECODE - ZIP_DECODE_BAD_LIST},
        {"cut inside the codes", std::vector<uint8_t>(good.begin(), good.end() - 4), true,
         ZIP_ERR_DECODE - ZIP_DECODE_SHORT},
        {"data left over", padded, true, ZIP_ERR_DECODE - ZIP_DECODE_LEFT_OVER},
    };
    // Every case must open, since only the stream is wrong, and its one read must return the
    // expected decode error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        member_result r = read_first(
            one_member(legacy_streams::entry("m.bin", text, c.stream, 6, legacy_streams::implode_flags(false, c.literal_tree))));
        ASSERT_EQ(r.open, ZIP_OK);
        EXPECT_EQ(r.read, c.read);
    }
}

// ---- the prefix-code builder ----

// Looks a code (its bits first bit lowest) up in a table; -1 when it does not resolve to
// a value of exactly `length` bits.
int look_up(const zip_huff_table* t, uint32_t bits, int length) {
    // The low root_bits of the code pick a root entry.
    const zip_huff_entry* e = &t->entries[bits & ((1u << t->root_bits) - 1)];
    int used = 0;
    // A link entry's val is where its sub-table starts, and its bits is the sub-table's index
    // width. The next bits of the code index into it.
    if (e->op == ZIP_HUFF_LINK) {
        used = t->root_bits;
        e = &t->entries[e->val + ((bits >> used) & ((1u << e->bits) - 1))];
    }
    // The bits used must equal `length`. For example, with root 4 a 6-bit code takes 4 bits at the
    // root and 2 in the sub-table, and its entry states 2.
    if (e->op == ZIP_HUFF_INVALID || used + e->bits != length) return -1;
    return int(e->val);
}

// Reverses the low `length` bits. Canonical codes are read first bit highest, while the table is
// indexed first bit lowest. For example, 110 of 3 bits becomes 011.
uint32_t reversed(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; i++) r |= ((code >> i) & 1) << (length - 1 - i);
    return r;
}

TEST(ZipLegacy, PrefixCodeBuilder) {
    // Lengths 1 to 16 plus a second 16 sum to 1/2 + ... + 1/2^16 + 1/2^16 = 1 in code space, so
    // the code is complete.
    std::vector<uint8_t> deep(17);  // codes of 1 to 16 bits, and a second of 16 bits
    for (int i = 0; i < 16; i++) deep[size_t(i)] = uint8_t(i + 1);
    deep[16] = 16;
    struct {
        const char* name;
        std::vector<uint8_t> lengths;
        int root;
        int result;
    } cases[] = {
        {"complete, short codes", legacy_streams::skewed_64(), 7, ZIP_DECODE_OK},
        {"complete, through sub-tables", legacy_streams::skewed_64(), 4, ZIP_DECODE_OK},
        {"complete, 1 to 16 bits", deep, 9, ZIP_DECODE_OK},
        {"all unused", std::vector<uint8_t>(10, 0), 7, ZIP_DECODE_OK},
        {"incomplete", std::vector<uint8_t>(64, 7), 7, ZIP_DECODE_BAD_CODE},
        {"over-subscribed", std::vector<uint8_t>(64, 5), 7, ZIP_DECODE_BAD_LENGTHS},
        {"length 17", {1, 17, 1}, 7, ZIP_DECODE_BAD_LENGTHS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Symbols from 2 on take bases[i - 2], which is 1000 + i - 2, so each symbol's value shows
        // which slot it landed in.
        std::vector<uint16_t> bases(c.lengths.size());
        std::vector<uint8_t> extras(c.lengths.size());
        for (size_t i = 0; i < bases.size(); i++) {
            bases[i] = uint16_t(1000 + i);
            extras[i] = uint8_t(i % 3);
        }
        zip_huff_table* t = nullptr;
        int root = c.root;
        // root goes in as the wanted root width and comes back as the width used, which may be
        // smaller.
        int rc = zip_build_huffman(c.lengths.data(), int(c.lengths.size()), 2, bases.data(), extras.data(), &t, &root);
        EXPECT_EQ(rc, c.result);
        // Bad lengths build no table.
        if (rc == ZIP_DECODE_BAD_LENGTHS) {
            EXPECT_EQ(t, nullptr);
        }
        // An incomplete code still builds a table, which must resolve every code it has. An
        // over-subscribed one, 64 × 2^-5 = 2 of code space, is refused outright.
        if (rc == ZIP_DECODE_OK || rc == ZIP_DECODE_BAD_CODE) {
            ASSERT_NE(t, nullptr);
            EXPECT_LE(root, c.root);
            // Every code resolves to its own value: two simple codes, then bases.
            std::vector<uint32_t> codes = legacy_streams::canonical(c.lengths);
            for (size_t i = 0; i < c.lengths.size(); i++) {
                if (!c.lengths[i]) continue;
                int len = c.lengths[i];
                int want = i < 2 ? int(i) : 1000 + int(i) - 2;
                // Bits beyond the code do not matter.
                for (uint32_t tail : {0u, 0xFFFFFFFFu}) {
                    // The len < 32 test keeps the shift below the width of uint32_t.
                    uint32_t bits = reversed(codes[i], len) | (len < 32 ? (tail << len) : 0);
                    EXPECT_EQ(look_up(t, bits, len), want) << "symbol " << i;
                }
            }
        }
        zip_free_huffman(t);
    }
}

// ---- damaged streams ----

// Cuts and flips over members of every method: every read ends, within its buffer, and
// no damaged member passes as whole unless its bytes are right.
TEST(ZipLegacy, DamagedStreamsNeverPassAsGood) {
    std::vector<uint8_t> content = test_support::read_file(std::string(ROVA_BINARY_DIR) + "/carts/cpu.bin");
    ASSERT_FALSE(content.empty());
    std::vector<test_support::zip_entry> entries = legacy_streams::every_method("d", ".bin", content);
    // The shared archives' members too, when they are there.
    for (const char* file : {"Zip.shrink.zip", "Zip.reduce2.zip", "Zip.implode.zip"}) {
        std::vector<uint8_t> bytes = test_support::read_file(SHARED_ZIP + "/" + file);
        if (bytes.empty()) continue;
        datafileIO device(bytes.data(), int(bytes.size()));
        aio_set_current(&device);
        unzFile f = unzOpen("/s.zip");
        ASSERT_NE(f, nullptr);
        for (int rc = unzGoToFirstFile(f); rc == ZIP_OK; rc = unzGoToNextFile(f)) {
            unz_file_info info;
            char name[256];
            unzGetCurrentFileInfo(f, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            // Only methods 1 to 6 with compressed data of at most 40000 bytes are taken.
            if (info.method < 1 || info.method > 6 || info.compressed_size > 40000) continue;
            ASSERT_EQ(unzOpenCurrentFile(f), ZIP_OK);
            // The member's own bytes, found through the local header it checked.
            uint64_t at = f->member->next_position;
            std::vector<uint8_t> stream(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + info.compressed_size));
            std::vector<uint8_t> out(info.uncompressed_size);
            // The member is read whole once to recover its content.
            unzReadCurrentFile(f, out.data(), int(out.size()));
            unzCloseCurrentFile(f);
            // The member is rebuilt with its own method and flags. The stated CRC-32 is taken from
            // the archive, not from what was read.
            test_support::zip_entry e = legacy_streams::entry(name, out, stream, uint16_t(info.method), uint16_t(info.flags));
            e.central.crc = e.local.crc = info.crc32;
            entries.push_back(e);
        }
        unzClose(f);
        aio_set_current(nullptr);
    }

    // A fixed seed gives the same damage on every run.
    uint32_t x = 0x1234567;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int damaged = 0, caught = 0;
    for (const test_support::zip_entry& e : entries) {
        for (int round = 0; round < 24; round++) {
            test_support::zip_entry d = e;
            // Rounds 0 to 7 keep round/8 of the data, so round 0 keeps none and round 3 of 800
            // bytes keeps 300. Rounds 8 to 23 XOR 1 to 3 bytes with a non-zero value: round 8
            // changes 3 bytes, round 9 changes 1.
            if (round < 8) {
                d.data.resize(d.data.size() * size_t(round) / 8);
            } else {
                for (int k = 0; k < 1 + round % 3; k++) d.data[next() % d.data.size()] ^= uint8_t(1 + next() % 255);
            }
            // The stated compressed size follows the damaged data, so the archive still opens and
            // only the stream is wrong.
            d.local.compressed_size = d.central.compressed_size = uint32_t(d.data.size());
            SCOPED_TRACE(e.central.name + " round " + std::to_string(round));
            member_result r = read_first(one_member(d));
            ASSERT_EQ(r.open, ZIP_OK);
            // A damaged member never delivers more than its stated size.
            EXPECT_LE(r.read, int(e.central.uncompressed_size));
            damaged++;
            // A member counts as whole when it delivered its full size and closed with ZIP_OK, and
            // then its bytes must have the original CRC-32. Anything else counts as caught.
            bool whole = r.read == int(e.central.uncompressed_size) && r.close == ZIP_OK;
            if (whole) {
                EXPECT_EQ(crc_of(r.bytes), e.central.crc);
            } else {
                caught++;
            }
        }
    }
    // Nearly all damage is noticed: the odd flip in a byte that does not matter is not.
    EXPECT_GT(caught, damaged * 9 / 10);
}

}  // namespace
