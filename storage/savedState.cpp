// The file names, the header and the parsing of a file image.
#include "storage/savedState.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "base/byteorder.h"

// Zeroing all 76 bytes first leaves the reserved gaps and the name's padding at zero; at most 63
// name bytes are copied, so the stored name always ends in a zero byte.
void state_write_header(const state_file_header& h, uint8_t out[STATE_HEADER_BYTES]) {
    std::memset(out, 0, STATE_HEADER_BYTES);
    std::memcpy(out + STATE_AT_SIGNATURE, h.signature, 4);
    write_le16(out + STATE_AT_VERSION, h.version);
    out[STATE_AT_TYPE] = h.type;
    out[STATE_AT_RESERVED] = h.reserved;
    size_t n = strnlen(h.name, STATE_NAME_BYTES - 1);
    std::memcpy(out + STATE_AT_NAME, h.name, n);
    write_le32(out + STATE_AT_LENGTH, h.length);
}

int state_read_header(const uint8_t* buf, size_t len, state_file_header* out) {
    if (len < STATE_HEADER_BYTES) return STATE_ERR_READ;
    state_file_header h{};
    std::memcpy(h.signature, buf + STATE_AT_SIGNATURE, 4);
    h.version = read_le16(buf + STATE_AT_VERSION);
    h.type = buf[STATE_AT_TYPE];
    h.reserved = buf[STATE_AT_RESERVED];
    std::memcpy(h.name, buf + STATE_AT_NAME, STATE_NAME_BYTES);
    // Forces termination even when the file's 64 name bytes hold no zero.
    h.name[STATE_NAME_BYTES - 1] = 0;
    h.length = read_le32(buf + STATE_AT_LENGTH);
    // The version is checked before the signature, and both give the same error; `out` is written
    // only when both pass.
    if (h.version < STATE_VERSION) return STATE_ERR_SIGNATURE;
    if (std::memcmp(h.signature, "ROVA", 4) != 0) return STATE_ERR_SIGNATURE;
    *out = h;
    return STATE_OK;
}

namespace {

// Checks a whole file image and decompresses its body into `scratch` (out_size bytes).
int unpack(const uint8_t* file, size_t size, uint8_t type, uint8_t* scratch, uint32_t out_size) {
    state_file_header h;
    int rc = state_read_header(file, size, &h);
    if (rc != STATE_OK) return rc;
    if (h.type != type) return STATE_ERR_SIGNATURE;
    // The length field must match the caller's body size exactly, and the file may not exceed 76 +
    // 140356 = 140432 bytes.
    if (h.length != out_size || size > STATE_FILE_MAX) return STATE_ERR_READ;
    // `produced` starts as the buffer's capacity: a stream that would give more than `out_size`
    // bytes fails inside uncompress, and one that gives fewer is caught below.
    uLongf produced = out_size;
    // The subtraction cannot wrap: state_read_header already refused anything under 76 bytes.
    if (uncompress(scratch, &produced, file + STATE_HEADER_BYTES, uLong(size - STATE_HEADER_BYTES)) != Z_OK)
        return STATE_ERR_READ;
    if (produced != out_size) return STATE_ERR_READ;
    return STATE_OK;
}

}  // namespace

int state_parse_file(const uint8_t* file, size_t size, uint8_t type, uint8_t* scratch, uint8_t* out,
                     uint32_t out_size) {
    int rc = unpack(file, size, type, scratch, out_size);
    if (rc != STATE_OK) return rc;
    // The copy happens only after a full, exact decompression, which is what keeps `out` untouched
    // on failure.
    std::memcpy(out, scratch, out_size);
    return STATE_OK;
}

bool state_file_whole(const uint8_t* file, int size, const void* kind) {
    const state_kind* k = static_cast<const state_kind*>(kind);
    if (size < 0) return false;
    // At least one byte is allocated, so a kind with a zero body size still gets a buffer.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[k->size ? k->size : 1]);
    return scratch && unpack(file, size_t(size), k->type, scratch.get(), k->size) == STATE_OK;
}

savedState::savedState(const char* gameName, uint16_t romChecksum) : empty(1), batteryRefused(0), batteryHeld(0) {
    std::memset(body, 0, sizeof body);
    size_t n = strnlen(gameName, sizeof name - 1);
    std::memcpy(name, gameName, n);
    name[n] = 0;
    uint16_t sum = nameSum(name);
    // For example, a sum of 0x1234 with a checksum of 0xABCD names the file "1234-ABCD.rvs".
    std::snprintf(stateFile, sizeof stateFile, "%04X-%04X.rvs", unsigned(sum), unsigned(romChecksum));
    std::snprintf(batteryFile, sizeof batteryFile, "%04X-%04X.rvb", unsigned(sum), unsigned(romChecksum));
}

uint16_t savedState::nameSum(const char* name) {
    uint16_t sum = 0;
    // For example, "A" (0x41) adds 0xBE, since only the low eight bits of the inverted byte are
    // kept.
    for (const char* p = name; *p; p++) sum = uint16_t(sum + (~uint8_t(*p) & 0xFF));
    return sum;
}

