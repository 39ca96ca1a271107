// Replays the saved-state fuzz entry on seed files and on a fixed series of their
// mutations, so that every build checks what a fuzzer would (under the sanitizers too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "cpu68k/cpu68k.h"
#include "tests/storage/state_fuzz.h"
#include "tests/storage/test_support.h"
#include "tests/support/cart_boot.h"

namespace {

using test_support::pattern_bytes;

std::vector<uint8_t> make_file(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> f(76, 0);
    std::memcpy(f.data(), "ROVA", 4);
    f[4] = 0xD0;
    f[5] = 0x07;
    f[6] = type;
    std::memcpy(f.data() + 8, "SEED", 4);
    uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; i++) f[72 + size_t(i)] = uint8_t(n >> (8 * i));
    uLongf packed = compressBound(uLong(body.size()));
    std::vector<uint8_t> z(packed);
    EXPECT_EQ(compress2(z.data(), &packed, body.data(), uLong(body.size()), 9), Z_OK);
    f.insert(f.end(), z.begin(), z.begin() + std::ptrdiff_t(packed));
    return f;
}

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<uint8_t> state(140292, 0);
    // Mostly empty memories with a little content, as a running game's state is.
    std::vector<uint8_t> noise = pattern_bytes(4096, 1);
    std::copy(noise.begin(), noise.end(), state.begin() + 0x100F6);
    std::vector<uint8_t> battery(STATE_FUZZ_BATTERY_BYTES, 0xFF);
    for (size_t i = 1; i < battery.size(); i += 64) battery[i] = uint8_t(i);
    return {make_file(1, state), make_file(2, battery), make_file(2, pattern_bytes(STATE_FUZZ_BATTERY_BYTES, 2))};
}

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

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, xorshift& rng) {
    static const uint32_t interesting[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 1999, 2000, 0xFFFF, 0x2000,
                                           140292, 140291, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    static const size_t fields[] = {0, 3, 4, 6, 7, 8, 40, 71, 72, 76, 77, 78};
    std::vector<uint8_t> b = seed;
    int count = 1 + int(rng.below(3));
    for (int m = 0; m < count && !b.empty(); m++) {
        switch (rng.below(7)) {
        case 0: b[rng.below(uint32_t(b.size()))] ^= uint8_t(1u << rng.below(8)); break;
        case 1:
            if (b.size() > 76) b[76 + rng.below(uint32_t(b.size() - 76))] = uint8_t(rng.next());
            break;
        case 2:
        case 3: put(b, fields[rng.below(12)], interesting[rng.below(15)], 1 + int(rng.below(4))); break;
        case 4: b.resize(rng.below(uint32_t(b.size()))); break;
        case 5: {
            size_t at = rng.below(uint32_t(b.size()));
            b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(std::min(b.size(), at + rng.below(32))));
            break;
        }
        default: {
            size_t at = rng.below(uint32_t(b.size()));
            std::vector<uint8_t> chunk(rng.below(48), uint8_t(rng.next()));
            b.insert(b.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
            break;
        }
        }
    }
    return b;
}

// The loads restore into a booted machine, so that every memory a state reaches is
// there.
class StateFuzzReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<uint8_t> rom;
        ASSERT_TRUE(cart_image_load(ROVA_BINARY_DIR "/carts/saves.bin", &rom));
        cart_boot(rom);
        ASSERT_NE(cpu68k_ram, nullptr);
    }
    static void TearDownTestSuite() { cart_eject(); }
};

TEST_F(StateFuzzReplay, SeedsLoadWhole) {
    state_fuzz_count = {};
    for (const std::vector<uint8_t>& s : seeds()) LLVMFuzzerTestOneInput(s.data(), s.size());
    EXPECT_EQ(state_fuzz_count.states_loaded, 1);
    EXPECT_EQ(state_fuzz_count.batteries_loaded, 2);
    // The state seed's work RAM reached the machine.
    std::vector<uint8_t> noise = pattern_bytes(4096, 1);
    EXPECT_TRUE(std::equal(noise.begin(), noise.end(), cpu68k_ram));
}

TEST_F(StateFuzzReplay, Mutations) {
    state_fuzz_count = {};
    std::vector<std::vector<uint8_t>> all = seeds();
    xorshift rng{0x53415645};
    const int rounds = 3000;
    for (int i = 0; i < rounds; i++) {
        std::vector<uint8_t> b = mutate(all[size_t(i) % all.size()], rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    EXPECT_EQ(state_fuzz_count.inputs, rounds);
    // Every input is tried both ways, so each battery seed is also refused as a state.
    // Some mutations keep a file whole (the reserved byte, the name), most are refused,
    // and both kinds of refusal come up.
    EXPECT_GT(state_fuzz_count.states_loaded, rounds / 150);
    EXPECT_GT(state_fuzz_count.batteries_loaded, rounds / 60);
    EXPECT_GT(state_fuzz_count.refused_read, rounds / 5);
    EXPECT_GT(state_fuzz_count.refused_format, rounds / 4);
}

}  // namespace
