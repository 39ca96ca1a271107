#pragma once
// Builds zip archives byte by byte for tests, with every header field open to change,
// so that damaged and unusual archives can be made on purpose.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// The fields one header (local or central) states about a member.
struct zip_fields {
    uint16_t version_needed = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dos_date = 0x5A8E5C62;  // 2025-04-14 11:35:04
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    std::string name;
    std::vector<uint8_t> extra;
    int32_t name_length = -1;  // the stated name length; -1: the name's own
};

struct zip_entry {
    zip_fields local;
    zip_fields central;
    std::vector<uint8_t> data;     // the member's bytes as stored in the archive
    std::vector<uint8_t> comment;  // the central header's comment
    bool write_local = true;
    int64_t local_offset = -1;     // the offset the central header states; -1: the real one
    uint32_t local_signature = 0x04034B50;
    uint32_t central_signature = 0x02014B50;
    std::vector<uint8_t> descriptor;  // bytes written after the data
};

inline std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& in, int level = 9) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, uLong(in.size())) + 16);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline uint32_t crc_of(const std::vector<uint8_t>& data) {
    return uint32_t(crc32(0, data.data(), uInt(data.size())));
}

// An entry whose local and central headers agree. Method 8 deflates the content; any
// other method keeps it as it is.
inline zip_entry make_entry(const std::string& name, const std::vector<uint8_t>& content, uint16_t method = 0) {
    zip_entry e;
    e.data = method == 8 ? deflate_raw(content) : content;
    zip_fields f;
    f.method = method;
    f.crc = crc_of(content);
    f.compressed_size = uint32_t(e.data.size());
    f.uncompressed_size = uint32_t(content.size());
    f.name = name;
    e.local = f;
    e.central = f;
    return e;
}

struct zip_archive {
    std::vector<zip_entry> entries;
    std::vector<uint8_t> prefix;   // bytes in front of the archive
    std::vector<uint8_t> comment;  // the archive comment
    // End-record fields; -1: computed.
    int32_t disk = 0;
    int32_t central_disk = 0;
    int32_t entries_here = -1;
    int32_t entries_total = -1;
    int64_t central_size = -1;
    int64_t central_offset = -1;
    int32_t comment_length = -1;
    uint32_t end_signature = 0x06054B50;
    bool write_end = true;

    // Offsets in the last build, from the archive's start (prefix excluded).
    std::vector<uint32_t> local_offsets;
    uint32_t built_central_offset = 0;
    uint32_t built_end_offset = 0;

    std::vector<uint8_t> build() {
        std::vector<uint8_t> out;
        auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
        auto u16 = [&](uint32_t v) { u8(v); u8(v >> 8); };
        auto u32 = [&](uint32_t v) { u16(v); u16(v >> 16); };
        auto bytes = [&](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
        auto text = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
        auto name_length = [](const zip_fields& f) {
            return f.name_length >= 0 ? uint32_t(f.name_length) : uint32_t(f.name.size());
        };

        local_offsets.clear();
        for (zip_entry& e : entries) {
            local_offsets.push_back(uint32_t(out.size()));
            if (!e.write_local) continue;
            const zip_fields& f = e.local;
            u32(e.local_signature);
            u16(f.version_needed); u16(f.flags); u16(f.method); u32(f.dos_date);
            u32(f.crc); u32(f.compressed_size); u32(f.uncompressed_size);
            u16(name_length(f)); u16(uint32_t(f.extra.size()));
            text(f.name);
            bytes(f.extra);
            bytes(e.data);
            bytes(e.descriptor);
        }
        built_central_offset = uint32_t(out.size());
        for (size_t i = 0; i < entries.size(); i++) {
            const zip_entry& e = entries[i];
            const zip_fields& f = e.central;
            u32(e.central_signature);
            u16(0x031E); u16(f.version_needed); u16(f.flags); u16(f.method); u32(f.dos_date);
            u32(f.crc); u32(f.compressed_size); u32(f.uncompressed_size);
            u16(name_length(f)); u16(uint32_t(f.extra.size())); u16(uint32_t(e.comment.size()));
            u16(0); u16(0); u32(0);
            u32(e.local_offset >= 0 ? uint32_t(e.local_offset) : local_offsets[i]);
            text(f.name);
            bytes(f.extra);
            bytes(e.comment);
        }
        built_end_offset = uint32_t(out.size());
        if (write_end) {
            uint32_t count = uint32_t(entries.size());
            u32(end_signature);
            u16(uint32_t(disk)); u16(uint32_t(central_disk));
            u16(entries_here >= 0 ? uint32_t(entries_here) : count);
            u16(entries_total >= 0 ? uint32_t(entries_total) : count);
            u32(central_size >= 0 ? uint32_t(central_size) : built_end_offset - built_central_offset);
            u32(central_offset >= 0 ? uint32_t(central_offset) : built_central_offset);
            u16(comment_length >= 0 ? uint32_t(comment_length) : uint32_t(comment.size()));
            bytes(comment);
        }
        out.insert(out.begin(), prefix.begin(), prefix.end());
        return out;
    }
};

}  // namespace test_support
