#pragma once
// Writers of the older zip methods' streams, for tests: shrunk (literal codes and any
// code list), reduced and imploded (greedy matching over a sliding dictionary), written
// from the methods' definitions, so that the decoders can be checked on any content.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/zip_builder.h"

namespace legacy_streams {

// Bits go out first bit lowest, as every one of these methods packs them.
struct bit_writer {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int count = 0;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; i++) {
            acc |= uint64_t((value >> i) & 1) << count;
            if (++count == 8) {
                out.push_back(uint8_t(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    std::vector<uint8_t> finish() {
        if (count) out.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
        return out;
    }
};

// ---- shrink ----

// A code and its width.
using shrink_code = std::pair<uint32_t, int>;

inline std::vector<uint8_t> shrink_codes(const std::vector<shrink_code>& codes) {
    bit_writer w;
    for (const shrink_code& c : codes) w.put(c.first, c.second);
    return w.finish();
}

// Every byte as its own 9-bit code: valid, if no smaller.
inline std::vector<uint8_t> shrink_literals(const std::vector<uint8_t>& data) {
    bit_writer w;
    for (uint8_t b : data) w.put(b, 9);
    return w.finish();
}

// ---- matching ----

struct match {
    uint32_t length;    // 0: a literal
    uint32_t distance;  // 1 = the byte before
};

// Greedy longest matches within `max_distance`, `min_length` to `max_length` bytes;
// `allowed` may refuse a length and distance pair that the method cannot write.
template <typename Allowed>
std::vector<match> find_matches(const std::vector<uint8_t>& data, uint32_t max_distance, uint32_t min_length,
                                uint32_t max_length, Allowed allowed) {
    std::vector<match> out;
    size_t i = 0;
    while (i < data.size()) {
        match best{0, 0};
        uint32_t reach = uint32_t(std::min<size_t>(i, max_distance));
        // Nearby distances, then a sparse look further back, keeps the search quick.
        for (uint32_t d = 1; d <= reach; d = d < 300 ? d + 1 : d + 97) {
            uint32_t len = 0;
            while (len < max_length && i + len < data.size() && data[i + len] == data[i + len - d]) len++;
            while (len >= min_length && !allowed(len, d)) len--;
            if (len >= min_length && len > best.length) best = {len, d};
            if (best.length == max_length) break;
        }
        if (best.length) {
            out.push_back(best);
            i += best.length;
        } else {
            out.push_back({0, data[i]});
            i++;
        }
    }
    return out;
}

// ---- reduce ----

// A reduced stream with the given follower sets (index: the byte before), greedy
// matches when `matches` is set.
inline std::vector<uint8_t> reduce(const std::vector<uint8_t>& data, int factor, bool matches = true,
                                   const std::vector<std::vector<uint8_t>>& sets = {}) {
    static const uint32_t length_mask[5] = {0, 127, 63, 31, 15};
    static const int distance_shift[5] = {0, 7, 6, 5, 4};
    static const uint32_t distance_mask[5] = {0, 1, 3, 7, 15};
    bit_writer w;
    auto set_of = [&](int b) -> const std::vector<uint8_t>* {
        return size_t(b) < sets.size() ? &sets[size_t(b)] : nullptr;
    };
    for (int b = 255; b >= 0; b--) {
        const std::vector<uint8_t>* s = set_of(b);
        w.put(s ? uint32_t(s->size()) : 0, 6);
        if (s)
            for (uint8_t f : *s) w.put(f, 8);
    }
    uint8_t last = 0;
    auto put = [&](uint8_t c) {
        const std::vector<uint8_t>* s = set_of(last);
        if (s && !s->empty()) {
            auto it = std::find(s->begin(), s->end(), c);
            if (it != s->end()) {
                int bits = 1;
                while ((size_t(1) << bits) < s->size()) bits++;
                w.put(0, 1);
                w.put(uint32_t(it - s->begin()), bits);
            } else {
                w.put(1, 1);
                w.put(c, 8);
            }
        } else {
            w.put(c, 8);
        }
        last = c;
    };
    uint32_t mask = length_mask[factor];
    uint32_t max_distance = (distance_mask[factor] + 1) * 256;
    std::vector<match> ms;
    if (matches) {
        ms = find_matches(data, max_distance, 3, mask + 255 + 3, [&](uint32_t len, uint32_t d) {
            uint32_t v = ((d - 1) >> 8) << distance_shift[factor] | std::min(len - 3, mask);
            return v != 0;  // 144 then 0 is a plain 144
        });
    } else {
        for (uint8_t b : data) ms.push_back({0, b});
    }
    for (const match& m : ms) {
        if (m.length == 0) {
            put(uint8_t(m.distance));
            if (m.distance == 144) put(0);
            continue;
        }
        uint32_t len = m.length - 3;
        uint32_t d = m.distance - 1;
        put(144);
        put(uint8_t((d >> 8) << distance_shift[factor] | std::min(len, mask)));
        if (len >= mask) put(uint8_t(len - mask));
        put(uint8_t(d & 0xFF));
    }
    return w.finish();
}

// ---- implode ----

// A complete set of 64 lengths with codes of 2 to 8 bits.
inline std::vector<uint8_t> skewed_64() {
    std::vector<uint8_t> l(64);
    l[0] = l[1] = 2;
    l[2] = 3;
    for (int i = 3; i < 38; i++) l[size_t(i)] = 7;
    for (int i = 38; i < 64; i++) l[size_t(i)] = 8;
    return l;
}

// A complete set of 256 lengths with codes of 7 to 9 bits.
inline std::vector<uint8_t> skewed_256() {
    std::vector<uint8_t> l(256);
    for (int i = 0; i < 256; i++) l[size_t(i)] = i < 128 ? 8 : i < 192 ? 9 : i < 224 ? 7 : 8;
    return l;
}

// Canonical codes of a set of lengths: shorter first, in symbol order within a length.
inline std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size());
    uint32_t code = 0;
    for (int len = 1; len <= 16; len++) {
        for (size_t i = 0; i < lengths.size(); i++)
            if (lengths[i] == len) codes[i] = code++;
        code <<= 1;
    }
    return codes;
}

// The coded length list: runs of up to 16 equal lengths, one byte each.
inline void put_length_list(bit_writer& w, const std::vector<uint8_t>& lengths) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
        bytes.push_back(uint8_t((run - 1) << 4 | (lengths[i] - 1)));
        i += run;
    }
    w.put(uint32_t(bytes.size() - 1), 8);
    for (uint8_t b : bytes) w.put(b, 8);
}

// A code goes out from its top bit, each bit inverted.
inline void put_code(bit_writer& w, uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) w.put(((code >> i) & 1) ^ 1, 1);
}

struct implode_trees {
    std::vector<uint8_t> literals = skewed_256();  // used with a literal tree
    std::vector<uint8_t> lengths = skewed_64();
    std::vector<uint8_t> distances = skewed_64();
};

// An imploded stream; general-purpose flag 2 (8 KB dictionary) and 4 (literal tree)
// as `big_dictionary` and `literal_tree` say.
inline std::vector<uint8_t> implode(const std::vector<uint8_t>& data, bool big_dictionary, bool literal_tree,
                                    bool matches = true, const implode_trees& trees = {}) {
    bit_writer w;
    if (literal_tree) put_length_list(w, trees.literals);
    put_length_list(w, trees.lengths);
    put_length_list(w, trees.distances);
    std::vector<uint32_t> lit = canonical(trees.literals), len = canonical(trees.lengths),
                          dist = canonical(trees.distances);
    int low_bits = big_dictionary ? 7 : 6;
    uint32_t min_length = literal_tree ? 3 : 2;
    std::vector<match> ms;
    if (matches) {
        ms = find_matches(data, big_dictionary ? 8192 : 4096, min_length, min_length + 63 + 255,
                          [](uint32_t, uint32_t) { return true; });
    } else {
        for (uint8_t b : data) ms.push_back({0, b});
    }
    for (const match& m : ms) {
        if (m.length == 0) {
            w.put(1, 1);
            if (literal_tree) put_code(w, lit[m.distance], trees.literals[m.distance]);
            else w.put(m.distance, 8);
            continue;
        }
        w.put(0, 1);
        uint32_t d = m.distance - 1;
        w.put(d & ((1u << low_bits) - 1), low_bits);
        uint32_t dc = d >> low_bits;
        put_code(w, dist[dc], trees.distances[dc]);
        uint32_t lc = std::min<uint32_t>(m.length - min_length, 63);
        put_code(w, len[lc], trees.lengths[lc]);
        if (lc == 63) w.put(m.length - min_length - 63, 8);
    }
    return w.finish();
}

// An archive entry holding `content` packed as `stream` with `method` and `flags`.
inline test_support::zip_entry entry(const std::string& name, const std::vector<uint8_t>& content,
                                     const std::vector<uint8_t>& stream, uint16_t method, uint16_t flags = 0) {
    test_support::zip_entry e = test_support::make_entry(name, content, 0);
    e.data = stream;
    for (test_support::zip_fields* f : {&e.local, &e.central}) {
        f->method = method;
        f->flags = flags;
        f->compressed_size = uint32_t(stream.size());
        f->version_needed = 10;
    }
    return e;
}

// The imploded flag bits.
inline uint16_t implode_flags(bool big_dictionary, bool literal_tree) {
    return uint16_t((big_dictionary ? 2 : 0) | (literal_tree ? 4 : 0));
}

// `content` in every older method: shrunk, reduced 1-4, imploded with each dictionary
// and tree count. Names are `stem` and the method.
inline std::vector<test_support::zip_entry> every_method(const std::string& stem, const std::string& ext,
                                                         const std::vector<uint8_t>& content) {
    std::vector<test_support::zip_entry> out;
    out.push_back(entry(stem + "-shrunk" + ext, content, shrink_literals(content), 1));
    for (int f = 1; f <= 4; f++)
        out.push_back(entry(stem + "-reduced" + std::to_string(f) + ext, content, reduce(content, f), uint16_t(1 + f)));
    for (int big = 0; big < 2; big++)
        for (int lit = 0; lit < 2; lit++)
            out.push_back(entry(stem + "-imploded" + (big ? "8k" : "4k") + (lit ? "3" : "2") + ext, content,
                                implode(content, big, lit), 6, implode_flags(big, lit)));
    return out;
}

}  // namespace legacy_streams
