// Replays the zip reader's fuzz entry on seed archives and on a fixed series of their
// mutations, so that every build checks what a fuzzer would (under the sanitizers too).
#include <gtest/gtest.h>

#include <vector>

#include "tests/storage/legacy_streams.h"
#include "tests/storage/test_support.h"
#include "tests/storage/zip_builder.h"
#include "tests/storage/zip_fuzz.h"

namespace {

using test_support::make_entry;
using test_support::pattern_bytes;
using test_support::zip_archive;

struct seed {
    std::vector<uint8_t> bytes;
    std::vector<size_t> fields;  // offsets of header fields worth aiming at
};

seed make_seed(zip_archive z) {
    seed s;
    s.bytes = z.build();
    size_t base = z.prefix.size();
    for (uint32_t off : z.local_offsets)
        for (size_t f : {6, 8, 14, 18, 22, 26, 28}) s.fields.push_back(base + off + f);
    for (size_t f : {4, 6, 8, 10, 12, 16, 20}) s.fields.push_back(base + z.built_end_offset + f);
    size_t central = base + z.built_central_offset;
    for (size_t f : {8, 10, 16, 20, 24, 28, 30, 32, 42}) s.fields.push_back(central + f);
    return s;
}

std::vector<seed> seeds() {
    std::vector<seed> out;
    std::vector<uint8_t> text(1500);
    for (size_t i = 0; i < text.size(); i++) text[i] = uint8_t("ROVA zip seed "[i % 14]);
    {
        zip_archive z;
        z.entries.push_back(make_entry("game.bin", pattern_bytes(1200, 1), 0));
        out.push_back(make_seed(z));
    }
    {
        zip_archive z;
        z.entries.push_back(make_entry("readme.txt", text, 8));
        z.entries.push_back(make_entry("game.bin", pattern_bytes(900, 2), 8));
        z.comment = {'s', 'e', 'e', 'd'};
        out.push_back(make_seed(z));
    }
    {
        zip_archive z;
        z.prefix = pattern_bytes(64, 3);
        z.entries.push_back(make_entry("a.bin", text, 8));
        z.entries[0].local.flags = z.entries[0].central.flags = 8;
        z.entries[0].local.crc = z.entries[0].local.compressed_size = z.entries[0].local.uncompressed_size = 0;
        z.entries.push_back(make_entry("b.smd", {}, 0));
        out.push_back(make_seed(z));
    }
    {
        // The older methods, small enough that mutations reach their codes.
        std::vector<uint8_t> small(text.begin(), text.begin() + 300);
        small.insert(small.end(), 40, 144);
        zip_archive z;
        std::vector<test_support::zip_entry> all = legacy_streams::every_method("m", ".bin", small);
        for (size_t i : {0, 1, 4, 5, 8}) z.entries.push_back(all[i]);
        // One larger than a read, which the reader decodes whole and hands out in parts.
        std::vector<uint8_t> large = pattern_bytes(3000, 4);
        large.insert(large.end(), text.begin(), text.end());
        z.entries.push_back(legacy_streams::entry("large.bin", large, legacy_streams::reduce(large, 3), 4));
        out.push_back(make_seed(z));
    }
    {
        // A stored archive inside, whose end record lies further back, and padding after
        // the outer one, whose record then only holds together.
        zip_archive inner;
        inner.entries.push_back(make_entry("inner.bin", pattern_bytes(300, 5), 0));
        zip_archive z;
        z.entries.push_back(make_entry("game.bin", pattern_bytes(700, 6), 8));
        z.entries.push_back(make_entry("inner.zip", inner.build(), 0));
        seed s = make_seed(z);
        s.bytes.insert(s.bytes.end(), 10, 0x1A);
        out.push_back(s);
    }
    return out;
}

// A small fixed generator: the same series of mutations on every run.
struct xorshift {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

void put(std::vector<uint8_t>& b, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes && at + size_t(i) < b.size(); i++) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> mutate(const seed& s, xorshift& rng) {
    static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x10000,
                                           0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
    std::vector<uint8_t> b = s.bytes;
    int count = 1 + int(rng.below(4));
    for (int m = 0; m < count && !b.empty(); m++) {
        switch (rng.below(7)) {
        case 0: b[rng.below(uint32_t(b.size()))] ^= uint8_t(1u << rng.below(8)); break;
        case 1: b[rng.below(uint32_t(b.size()))] = uint8_t(interesting[rng.below(12)]); break;
        case 2:
        case 3: {
            size_t at = s.fields[rng.below(uint32_t(s.fields.size()))];
            put(b, at, interesting[rng.below(12)], rng.below(2) ? 4 : 2);
            break;
        }
        case 4: b.resize(rng.below(uint32_t(b.size()))); break;
        case 5: {
            size_t at = rng.below(uint32_t(b.size()));
            size_t n = rng.below(64);
            b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(std::min(b.size(), at + n)));
            break;
        }
        default: {
            size_t at = rng.below(uint32_t(b.size()));
            size_t n = std::min<size_t>(rng.below(64), b.size() - at);
            std::vector<uint8_t> chunk(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
            b.insert(b.begin() + std::ptrdiff_t(rng.below(uint32_t(b.size()))), chunk.begin(), chunk.end());
            break;
        }
        }
    }
    return b;
}

TEST(ZipFuzzReplay, SeedsReadWhole) {
    zip_fuzz_count = {};
    std::vector<seed> all = seeds();
    for (const seed& s : all) LLVMFuzzerTestOneInput(s.bytes.data(), s.bytes.size());
    EXPECT_EQ(zip_fuzz_count.archives, 5);
    EXPECT_EQ(zip_fuzz_count.members_read, 5 + 6 + 2);
}

TEST(ZipFuzzReplay, Mutations) {
    zip_fuzz_count = {};
    std::vector<seed> all = seeds();
    xorshift rng{0x524F5641};
    const int rounds = 40000;
    for (int i = 0; i < rounds; i++) {
        const seed& s = all[size_t(i) % all.size()];
        std::vector<uint8_t> b = mutate(s, rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    EXPECT_EQ(zip_fuzz_count.inputs, rounds);
    // The mutations must reach past the end record and into the members, or the replay
    // checks little: most keep the archive readable, a good share keep whole members.
    EXPECT_GT(zip_fuzz_count.archives, rounds / 4);
    EXPECT_GT(zip_fuzz_count.members, rounds / 4);
    EXPECT_GT(zip_fuzz_count.members_read, rounds / 10);
    // A quarter of the seeds hold members of the older methods: their decoders run on
    // damaged data too.
    EXPECT_GT(zip_fuzz_count.legacy_members, rounds / 8);
    EXPECT_LT(zip_fuzz_count.members_read, zip_fuzz_count.members);
}

}  // namespace
