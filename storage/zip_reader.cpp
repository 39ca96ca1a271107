/*
 * Reads the members of a single-disk zip archive through the aio file calls. unzOpen finds the end
 * record, works out how many bytes lie in front of the archive, and moves to the first central
 * header; the GoTo and Locate calls then walk the central headers in order, keeping the current
 * entry's fields in the handle. unzOpenCurrentFile checks the local header and builds a member,
 * which unzReadCurrentFile feeds either through a read buffer and zlib (stored, deflated) or
 * through one full decoder run (older methods). Before decoding, each read publishes the handle
 * and member in the two globals. unzCloseCurrentFile compares the CRC once the member has been
 * read to its end.
 */
#include "storage/zip.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byteorder.h"
#include "storage/abstractIO.h"

// Set by unzReadCurrentFile so the method decoders can reach the member without parameters;
// cleared when the object they name is freed, so decoders never see a freed one.
unz_archive* zip_current_archive;
unz_member* zip_current_member;

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054B50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014B50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034B50;
constexpr int CENTRAL_HEADER_BYTES = 46;
constexpr int LOCAL_HEADER_BYTES = 30;
constexpr int END_RECORD_BYTES = 22;  // the end record without its comment
constexpr int END_COMMENT_LIMIT = 0xFFFF;
constexpr int END_SEARCH_STEP = 1024;  // places looked at for each read

// Seeks to an absolute position; positions the device cannot take fail like a seek.
int seek_to(int fd, uint64_t position) {
    // aio_lseek takes and returns an int, so positions above INT_MAX are refused here rather than
    // cut short; a returned position other than the one asked for also counts as a failure.
    if (position > uint64_t(INT_MAX)) return ZIP_ERR_IO;
    int r = aio_lseek(fd, int(position), 0);
    return (r < 0 || uint64_t(r) != position) ? ZIP_ERR_IO : ZIP_OK;
}

// Header fields arrive byte by byte, little-endian. Data ending inside a field is a
// read error.
int read_u8(int fd, uint32_t* v) {
    uint8_t b;
    if (aio_read(fd, &b, 1) != 1) return ZIP_ERR_IO;
    *v = b;
    return ZIP_OK;
}

// The low byte comes first: bytes 0x34 then 0x12 give 0x1234.
int read_u16(int fd, uint32_t* v) {
    uint32_t lo, hi;
    if (read_u8(fd, &lo) != ZIP_OK || read_u8(fd, &hi) != ZIP_OK) return ZIP_ERR_IO;
    *v = lo | hi << 8;
    return ZIP_OK;
}

// The low half comes first, and a failure in either half fails the whole field.
int read_u32(int fd, uint32_t* v) {
    uint32_t lo, hi;
    if (read_u16(fd, &lo) != ZIP_OK || read_u16(fd, &hi) != ZIP_OK) return ZIP_ERR_IO;
    *v = lo | hi << 16;
    return ZIP_OK;
}

int read_bytes(int fd, void* buf, uint32_t n) {
    // A zero-length field succeeds without touching the file.
    if (n == 0) return ZIP_OK;
    if (n > uint32_t(INT_MAX)) return ZIP_ERR_IO;
    return aio_read(fd, buf, int(n)) == int(n) ? ZIP_OK : ZIP_ERR_IO;
}

// DOS form: the time is in the low 16 bits and the date in the high 16. Seconds are kept in
// 2-second units, so 5 bits reach at most 62; the month is stored counting from 1 and comes out
// counting from 0; the year counts from 1980.
void break_down_date(uint32_t v, unz_file_date* d) {
    d->seconds = (v & 0x1F) * 2;
    d->minutes = (v >> 5) & 0x3F;
    d->hours = (v >> 11) & 0x1F;
    d->day = (v >> 16) & 0x1F;
    d->month = ((v >> 21) & 0x0F) - 1;
    d->year = ((v >> 25) & 0x7F) + 1980;
}

// Reads the current entry's central header; the name, extra field and comment go into
// the buffers that are given.
int read_central_header(unz_archive* a, unz_file_info* out, uint32_t* local_offset, char* name,
                        uint32_t name_size, void* extra, uint32_t extra_size, char* comment,
                        uint32_t comment_size) {
    // Entry positions count from the archive's start, so the bytes found in front of it are added
    // before seeking.
    uint64_t base = a->entry_position + a->bytes_before;
    if (seek_to(a->fd, base) != ZIP_OK) return ZIP_ERR_IO;
    uint32_t signature;
    if (read_u32(a->fd, &signature) != ZIP_OK) return ZIP_ERR_IO;
    if (signature != CENTRAL_SIGNATURE) return ZIP_ERR_BAD_ARCHIVE;

    unz_file_info info;
    uint32_t offset;
    int fd = a->fd;
    // Each read's result is tested as a truth value, so the chain stops at the first nonzero code.
    // The fields follow in the header's own order after the signature.
    if (read_u16(fd, &info.version_made_by) || read_u16(fd, &info.version_needed) ||
        read_u16(fd, &info.flags) || read_u16(fd, &info.method) || read_u32(fd, &info.dos_date) ||
        read_u32(fd, &info.crc32) || read_u32(fd, &info.compressed_size) ||
        read_u32(fd, &info.uncompressed_size) || read_u16(fd, &info.name_length) ||
        read_u16(fd, &info.extra_length) || read_u16(fd, &info.comment_length) ||
        read_u16(fd, &info.disk_start) || read_u16(fd, &info.internal_attributes) ||
        read_u32(fd, &info.external_attributes) || read_u32(fd, &offset))
        return ZIP_ERR_IO;
    break_down_date(info.dos_date, &info.date);

    // `at` tracks where each variable field starts, so the extra field and comment can be sought
    // even when the name before them was cut short or skipped.
    uint64_t at = base + CENTRAL_HEADER_BYTES;
    if (name && name_size > 0) {
        // The name is cut to name_size - 1 bytes and always terminated: a 40-byte name in a
        // 32-byte buffer gives 31 bytes and a zero.
        uint32_t n = info.name_length < name_size - 1 ? info.name_length : name_size - 1;
        if (read_bytes(fd, name, n) != ZIP_OK) return ZIP_ERR_IO;
        name[n] = 0;
    }
    at += info.name_length;
    if (extra && extra_size > 0) {
        // The extra field is copied raw, cut at extra_size, and gets no terminator.
        uint32_t n = info.extra_length < extra_size ? info.extra_length : extra_size;
        if (seek_to(fd, at) != ZIP_OK || read_bytes(fd, extra, n) != ZIP_OK) return ZIP_ERR_IO;
    }
    at += info.extra_length;
    if (comment && comment_size > 0) {
        uint32_t n = info.comment_length < comment_size ? info.comment_length : comment_size;
        if (seek_to(fd, at) != ZIP_OK || read_bytes(fd, comment, n) != ZIP_OK) return ZIP_ERR_IO;
        // The comment is terminated only when room is left, so a comment that fills the buffer
        // exactly comes back without a zero.
        if (n < comment_size) comment[n] = 0;
    }
    // Outputs are written only after every read has succeeded.
    if (out) *out = info;
    if (local_offset) *local_offset = offset;
    return ZIP_OK;
}

// Reads the current entry's header into the handle; the entry is current exactly when
// that succeeds.
int load_current(unz_archive* a) {
    int rc = read_central_header(a, &a->info, &a->local_header_offset, nullptr, 0, nullptr, 0,
                                 nullptr, 0);
    // This flag is checked by GoToNextFile, GetCurrentFileInfo, LocateFile and OpenCurrentFile
    // before they touch the entry.
    a->entry_valid = rc == ZIP_OK;
    return rc;
}

// Checks the local header against the central one and finds the member's data.
int check_local_header(unz_archive* a, uint64_t* data_start, uint64_t* extra_offset,
                       uint32_t* extra_size) {
    int fd = a->fd;
    // The offset comes from the central header and, like the others, counts from the archive's
    // start.
    uint64_t local = uint64_t(a->local_header_offset);
    if (seek_to(fd, local + a->bytes_before) != ZIP_OK) return ZIP_ERR_IO;
    uint32_t signature, version, flags, method, date, crc, csize, usize, name_length, extra_length;
    if (read_u32(fd, &signature) != ZIP_OK) return ZIP_ERR_IO;
    if (signature != LOCAL_SIGNATURE) return ZIP_ERR_BAD_ARCHIVE;
    if (read_u16(fd, &version) || read_u16(fd, &flags) || read_u16(fd, &method)) return ZIP_ERR_IO;
    if (method != a->info.method || method >= 9) return ZIP_ERR_BAD_ARCHIVE;
    if (read_u32(fd, &date) || read_u32(fd, &crc) || read_u32(fd, &csize) || read_u32(fd, &usize))
        return ZIP_ERR_IO;
    // With the data-descriptor flag set, the local header need not carry the CRC and sizes, so
    // they are compared only when the flag is clear.
    if (!(flags & ZIP_FLAG_DATA_DESCRIPTOR) &&
        (crc != a->info.crc32 || csize != a->info.compressed_size ||
         usize != a->info.uncompressed_size))
        return ZIP_ERR_BAD_ARCHIVE;
    if (read_u16(fd, &name_length) || read_u16(fd, &extra_length)) return ZIP_ERR_IO;
    // Only the name's length is compared, because the position of the data depends on it.
    if (name_length != a->info.name_length) return ZIP_ERR_BAD_ARCHIVE;
    *extra_offset = local + LOCAL_HEADER_BYTES + name_length;
    *extra_size = extra_length;
    *data_start = *extra_offset + extra_length;
    return ZIP_OK;
}

// Only ASCII lower-case letters change; every other byte is left as it is.
int fold(int c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

bool same_name(const char* a, const char* b, int case_sensitivity) {
    // 1 asks for an exact match; any other value ignores ASCII case. The loop compares the
    // terminator too, so "abc" does not match "ABCD": the fourth step meets 0 against 'D'.
    if (case_sensitivity == 1) return std::strcmp(a, b) == 0;
    for (;; a++, b++) {
        if (fold(uint8_t(*a)) != fold(uint8_t(*b))) return false;
        if (*a == 0) return true;
    }
}

// Runs the decoder of an older method once over the whole member: straight into `out`
// when its `room` holds what is left, else into a buffer of the member's that later
// reads take their parts from.
int decode_older_method(unz_member* m, uint8_t* out, uint32_t room) {
    // Example: a read with room 512 from a member of 10000 bytes stages all 10000 bytes, and later
    // reads copy from that buffer.
    uint32_t want = room;
    if (room < m->uncompressed_left) {
        if (m->uncompressed_left > ZIP_STAGE_LIMIT) return ZIP_ERR_UNSUPPORTED;
        m->staged = new (std::nothrow) uint8_t[m->uncompressed_left];
        if (!m->staged) return ZIP_ERR_UNSUPPORTED;
        out = m->staged;
        want = m->uncompressed_left;
    }
    m->stream.next_out = out;
    m->stream.avail_out = want;
    m->stream.total_out = 0;
    // This caps how many bytes the decoder may emit during this run.
    zip_decode_left = want;
    // Any method other than these two goes to zip_unreduce, which refuses anything outside its
    // reduced range.
    int rc = m->method == ZIP_METHOD_SHRUNK    ? zip_unshrink()
             : m->method == ZIP_METHOD_IMPLODED ? zip_explode()
                                                : zip_unreduce();
    // The staged size is taken from total_out as the run leaves it, which may be less than was
    // asked for.
    if (m->staged) m->staged_size = uint32_t(m->stream.total_out);
    // Decoder codes are folded into ZIP_ERR_DECODE - rc; zip_error_text undoes this mapping to
    // pick its message.
    return rc == ZIP_DECODE_OK ? ZIP_OK : ZIP_ERR_DECODE - rc;
}

// Whether the end record `r`, at `at` in a file of `size` bytes, could be the archive's
// although its comment stops short of the end: 1 when it holds together, 0 when not, -1
// when a read fails. unzOpen puts the central directory right before the record
// (whatever lies in front of the archive), so that is where its first header must be.
int end_record_holds(int fd, int size, int at, const uint8_t* r) {
    // End-record layout: disk numbers at offsets 4 and 6, entries on this disk at 8, total entries
    // at 10, directory size at 12, directory offset at 16, comment length at 20.
    uint32_t entries = read_le16(r + 10);
    uint32_t central_size = read_le32(r + 12);
    uint32_t central_offset = read_le32(r + 16);
    if (read_le16(r + 4) != 0 || read_le16(r + 6) != 0 || read_le16(r + 8) != entries) return 0;
    // The comment must fit between the record and the end of the file.
    if (uint64_t(at) + END_RECORD_BYTES + read_le16(r + 20) > uint64_t(size)) return 0;
    if (uint64_t(central_offset) + central_size > uint64_t(at)) return 0;
    if (entries == 0) return 1;
    // Example: a record at 5000 with a 460-byte directory puts the first central header at 4540.
    int central = at - int(central_size);
    uint8_t signature[4];
    // This moves the file position, which is harmless because the search seeks again before every
    // block read.
    if (aio_lseek(fd, central, 0) != central || aio_read(fd, signature, 4) != 4) return -1;
    return read_le32(signature) == CENTRAL_SIGNATURE ? 1 : 0;
}

void free_member(unz_member* m) {
    if (!m) return;
    // inflateEnd is called only when inflateInit2 succeeded.
    if (m->inflate_ready) inflateEnd(&m->stream);
    delete[] m->input;
    delete[] m->staged;
    if (zip_current_member == m) zip_current_member = nullptr;
    delete m;
}

}  // namespace

// An archive stored inside another, or a comment, may hold end signatures of their own,
// and a file transfer may pad an archive with bytes after its end. A record whose comment
// reaches exactly to the end wins wherever the search meets it; of the others, only the
// first that holds together going backwards can be taken, so the rest need no checking.
// The search stops 22 + 65535 bytes before the end, where the longest comment puts the
// record: padding counts against that distance.
uint64_t zip_find_end_record(int fd) {
    // The result is taken as the file size.
    int size = aio_lseek(fd, 0, 2);
    if (size < END_RECORD_BYTES) return 0;
    int top = size - END_RECORD_BYTES;  // the highest place not yet looked at
    // Example: for a file of 100000 bytes, top is 99978 and lowest is 34443; for a file of 1000
    // bytes, lowest is 0.
    int lowest = top > END_COMMENT_LIMIT ? top - END_COMMENT_LIMIT : 0;
    // Each read holds whole records for the places it looks at: reads overlap by 21 bytes.
    uint8_t* block = new (std::nothrow) uint8_t[END_SEARCH_STEP + END_RECORD_BYTES - 1];
    if (!block) return 0;

    int exact = -1;
    int holding = -1;
    bool failed = false;
    while (exact < 0 && !failed && top >= lowest) {
        // Example: with top 99978, first is 98955 and read_size is 1045, which is the block's full
        // 1024 + 21 bytes.
        int first = top - lowest >= END_SEARCH_STEP ? top - END_SEARCH_STEP + 1 : lowest;
        int read_size = top - first + END_RECORD_BYTES;
        if (aio_lseek(fd, first, 0) != first || aio_read(fd, block, read_size) != read_size) {
            failed = true;
            break;
        }
        // Places are scanned from high to low, so records nearer the end are met first.
        for (int at = top; at >= first; at--) {
            const uint8_t* r = block + (at - first);
            if (read_le32(r) != END_SIGNATURE) continue;
            // The record at `at` plus 22 plus its comment length lands exactly on the file's end.
            if (int(read_le16(r + 20)) == size - END_RECORD_BYTES - at) {
                exact = at;
                break;
            }
            // Only the first record that holds is kept, so later candidates are not checked.
            if (holding < 0) {
                int holds = end_record_holds(fd, size, at, r);
                if (holds < 0) {
                    failed = true;
                    break;
                }
                if (holds) holding = at;
            }
        }
        // The next block ends just below the lowest place this one looked at.
        top = first - 1;
    }
    delete[] block;
    // A failed read leaves it open whether an exact record lies further back.
    int found = exact >= 0 ? exact : failed ? -1 : holding;
    // Zero is also the not-found value, so a record at the file's very first byte is reported as
    // absent.
    return found > 0 ? uint64_t(found) : 0;
}

unzFile unzOpen(const char* path) {
    int fd = aio_open(path, 1);
    if (fd < 0) return nullptr;

    uint64_t end = zip_find_end_record(fd);
    uint32_t signature, disk, central_disk, entries_here, entries, central_size, central_offset,
        comment_length;
    bool ok = end != 0 && seek_to(fd, end) == ZIP_OK && read_u32(fd, &signature) == ZIP_OK &&
              read_u16(fd, &disk) == ZIP_OK && read_u16(fd, &central_disk) == ZIP_OK &&
              read_u16(fd, &entries_here) == ZIP_OK && read_u16(fd, &entries) == ZIP_OK &&
              read_u32(fd, &central_size) == ZIP_OK && read_u32(fd, &central_offset) == ZIP_OK &&
              read_u16(fd, &comment_length) == ZIP_OK;
    // One disk only, and the central directory must lie before its end record.
    ok = ok && entries == entries_here && disk == 0 && central_disk == 0 &&
         end >= uint64_t(central_offset) + central_size;
    // The handle is allocated only when every check passed; otherwise the descriptor is closed and
    // null is returned.
    unz_archive* a = ok ? new (std::nothrow) unz_archive() : nullptr;
    if (!a) {
        aio_close(fd);
        return nullptr;
    }
    a->fd = fd;
    a->entries = entries;
    a->comment_length = comment_length;
    // Example: a record at 1500 with a directory at offset 1000 of size 400 means 100 bytes lie in
    // front of the archive; that amount is added to every later seek.
    a->bytes_before = end - (uint64_t(central_offset) + central_size);
    a->end_record_position = end;
    a->central_size = central_size;
    a->central_offset = central_offset;
    a->member = nullptr;
    // The result is ignored: a bad first header leaves entry_valid clear, so later calls report
    // the end of the list.
    unzGoToFirstFile(a);
    return a;
}

int unzClose(unzFile file) {
    if (!file) return ZIP_ERR_PARAM;
    // An open member is freed first; its CRC result is dropped.
    if (file->member) unzCloseCurrentFile(file);
    aio_close(file->fd);
    if (zip_current_archive == file) zip_current_archive = nullptr;
    delete file;
    return ZIP_OK;
}

int unzGoToFirstFile(unzFile file) {
    if (!file) return ZIP_ERR_PARAM;
    file->entry_number = 0;
    file->entry_position = file->central_offset;
    return load_current(file);
}

int unzGoToNextFile(unzFile file) {
    if (!file) return ZIP_ERR_PARAM;
    if (!file->entry_valid) return ZIP_END_OF_LIST;
    // The entry count from the end record bounds the walk.
    if (uint64_t(file->entry_number) + 1 >= file->entries) return ZIP_END_OF_LIST;
    // The next header follows the fixed 46 bytes and the three variable fields: for a name of 10
    // bytes, no extra field and a 4-byte comment, that is 60 bytes further.
    file->entry_position += CENTRAL_HEADER_BYTES + uint64_t(file->info.name_length) +
                            file->info.extra_length + file->info.comment_length;
    file->entry_number++;
    return load_current(file);
}

int unzGetCurrentFileInfo(unzFile file, unz_file_info* info, char* name, uint32_t name_size,
                          void* extra, uint32_t extra_size, char* comment, uint32_t comment_size) {
    if (!file) return ZIP_ERR_PARAM;
    if (!file->entry_valid) return ZIP_END_OF_LIST;
    return read_central_header(file, info, nullptr, name, name_size, extra, extra_size, comment,
                               comment_size);
}

int unzLocateFile(unzFile file, const char* name, int case_sensitivity) {
    if (!file || !name) return ZIP_ERR_PARAM;
    // Names of ZIP_NAME_LIMIT characters or more are refused, since the buffer below holds at most
    // ZIP_NAME_LIMIT - 1 characters.
    if (strnlen(name, ZIP_NAME_LIMIT) >= size_t(ZIP_NAME_LIMIT)) return ZIP_ERR_PARAM;
    if (!file->entry_valid) return ZIP_END_OF_LIST;

    // These are saved so the entry that was current can be restored when no name matches.
    uint32_t number = file->entry_number;
    uint64_t position = file->entry_position;
    unz_file_info info = file->info;
    uint32_t local = file->local_header_offset;

    int rc = unzGoToFirstFile(file);
    while (rc == ZIP_OK) {
        char current[ZIP_NAME_LIMIT];
        rc = unzGetCurrentFileInfo(file, nullptr, current, sizeof current, nullptr, 0, nullptr, 0);
        if (rc != ZIP_OK) break;
        if (same_name(current, name, case_sensitivity)) return ZIP_OK;
        rc = unzGoToNextFile(file);
    }
    // Restoring leaves the original entry current; entry_valid is set again because it was checked
    // on entry.
    file->entry_number = number;
    file->entry_position = position;
    file->info = info;
    file->local_header_offset = local;
    file->entry_valid = 1;
    return rc;
}

int unzOpenCurrentFile(unzFile file) {
    if (!file || !file->entry_valid) return ZIP_ERR_PARAM;
    if (file->member) unzCloseCurrentFile(file);

    uint64_t data_start, extra_offset;
    uint32_t extra_size;
    // Every failure, read errors included, is reported as a bad archive.
    if (check_local_header(file, &data_start, &extra_offset, &extra_size) != ZIP_OK)
        return ZIP_ERR_BAD_ARCHIVE;

    unz_member* m = new (std::nothrow) unz_member();
    if (!m) return ZIP_ERR_UNSUPPORTED;
    // The input buffer is made for every method; unzReadCurrentFile also treats its presence as
    // the sign that the member can be read.
    m->input = new (std::nothrow) uint8_t[ZIP_INPUT_BYTES];
    if (!m->input) {
        delete m;
        return ZIP_ERR_UNSUPPORTED;
    }
    uint32_t method = file->info.method;
    // Tokenizing never had a compressor.
    if (method == ZIP_METHOD_TOKENIZED) {
        free_member(m);
        return ZIP_ERR_UNSUPPORTED;
    }
    if (method == ZIP_METHOD_DEFLATED) {
        // A failed set-up is reported by the first read.
        m->inflate_ready = inflateInit2(&m->stream, -MAX_WBITS) == Z_OK;
    }
    m->crc = 0;
    m->crc_expected = file->info.crc32;
    m->compressed_left = file->info.compressed_size;
    m->uncompressed_left = file->info.uncompressed_size;
    // Data positions count from the archive's start; bytes_before is added at each seek.
    m->next_position = data_start;
    m->extra_offset = extra_offset;
    m->extra_size = extra_size;
    m->fd = file->fd;
    m->method = method;
    m->bytes_before = file->bytes_before;
    m->flags = file->info.flags;
    m->compressed_size = file->info.compressed_size;
    m->decoded = 0;
    m->staged = nullptr;
    m->staged_size = 0;
    m->staged_position = 0;
    // An empty input makes the first read load a block.
    m->stream.avail_in = 0;
    file->member = m;
    return ZIP_OK;
}

int unzReadCurrentFile(unzFile file, void* buf, int length) {
    if (!file || !file->member || length < 0) return ZIP_ERR_PARAM;
    unz_member* m = file->member;
    if (!m->input) return ZIP_END_OF_LIST;
    if (length == 0) return 0;

    uint8_t* out = static_cast<uint8_t*>(buf);
    uint32_t room = uint32_t(length);
    // Room is capped by what is left, so reads never go past the declared size.
    if (m->uncompressed_left < room) room = m->uncompressed_left;
    zip_current_archive = file;
    zip_current_member = m;
    int produced = 0;

    while (room > 0) {
        // Only stored and deflated members use the read buffer, loading at most ZIP_INPUT_BYTES at
        // a time.
        if ((m->method == ZIP_METHOD_STORED || m->method == ZIP_METHOD_DEFLATED) &&
            m->stream.avail_in == 0 && m->compressed_left > 0) {
            uint32_t load = m->compressed_left < uint32_t(ZIP_INPUT_BYTES) ? m->compressed_left
                                                                           : uint32_t(ZIP_INPUT_BYTES);
            // The descriptor is shared with the archive, so the position is set again before every
            // load.
            if (seek_to(m->fd, m->next_position + m->bytes_before) != ZIP_OK) return ZIP_ERR_IO;
            if (aio_read(m->fd, m->input, int(load)) != int(load)) return ZIP_ERR_IO;
            m->next_position += load;
            m->compressed_left -= load;
            m->stream.next_in = m->input;
            m->stream.avail_in = load;
        }

        if (m->method == ZIP_METHOD_STORED) {
            uint32_t copy = room < m->stream.avail_in ? room : m->stream.avail_in;
            // A member whose data ends before its size ends the read here.
            if (copy == 0) break;
            std::memcpy(out, m->stream.next_in, copy);
            m->crc = uint32_t(crc32(m->crc, out, copy));
            m->stream.next_in += copy;
            m->stream.avail_in -= copy;
            m->stream.total_out += copy;
            m->uncompressed_left -= copy;
            room -= copy;
            out += copy;
            produced += int(copy);
        } else if (m->method == ZIP_METHOD_DEFLATED) {
            // A failed inflateInit2 shows up here, on the first read.
            if (!m->inflate_ready) return Z_STREAM_ERROR;
            m->stream.next_out = out;
            m->stream.avail_out = room;
            uLong before_out = m->stream.total_out;
            uInt before_in = m->stream.avail_in;
            int err = inflate(&m->stream, Z_SYNC_FLUSH);
            // Progress is measured as the change in total_out, and that same count feeds the CRC
            // and the bookkeeping.
            uint32_t made = uint32_t(m->stream.total_out - before_out);
            m->crc = uint32_t(crc32(m->crc, out, made));
            m->uncompressed_left -= made;
            room -= made;
            out += made;
            produced += int(made);
            if (err == Z_STREAM_END) return produced;
            if (err == Z_NEED_DICT) return Z_DATA_ERROR;
            if (err != Z_OK) return err;
            // When neither input nor output moved, the call returns instead of looping forever.
            if (made == 0 && m->stream.avail_in == before_in) return Z_BUF_ERROR;
        } else if (m->method >= ZIP_METHOD_SHRUNK && m->method <= ZIP_METHOD_IMPLODED) {
            // The first read decodes the whole member, and later reads only take their share from
            // the staged buffer.
            if (!m->decoded) {
                m->decoded = 1;
                int rc = decode_older_method(m, out, room);
                // Without staging, the decoder wrote straight into the caller's buffer, so its
                // total_out is what this read produced.
                if (!m->staged) {
                    uint32_t made = uint32_t(m->stream.total_out);
                    m->uncompressed_left -= made;
                    produced += int(made);
                }
                if (rc != ZIP_OK) return rc;
            }
            if (m->staged) {
                uint32_t left = m->staged_size - m->staged_position;
                uint32_t copy = room < left ? room : left;
                std::memcpy(out, m->staged + m->staged_position, copy);
                m->staged_position += copy;
                m->uncompressed_left -= copy;
                produced += int(copy);
            }
            // Reads of older methods always return after this single pass.
            return produced;
        } else {
            return 0;
        }
    }
    return produced;
}

int unzCloseCurrentFile(unzFile file) {
    if (!file || !file->member) return ZIP_ERR_PARAM;
    unz_member* m = file->member;
    int rc = ZIP_OK;
    // The CRC is checked only when the member was read to its end; a member closed early returns
    // ZIP_OK.
    if (m->uncompressed_left == 0 && m->crc != m->crc_expected) rc = ZIP_ERR_CRC;
    free_member(m);
    file->member = nullptr;
    return rc;
}

const char* zip_error_text(int code) {
    switch (code) {
    case ZIP_OK: return "ok";
    case ZIP_ERR_IO: return "read error";
    case ZIP_END_OF_LIST: return "no such entry";
    case ZIP_ERR_PARAM: return "bad argument";
    case ZIP_ERR_BAD_ARCHIVE: return "bad archive";
    case ZIP_ERR_UNSUPPORTED: return "unsupported method or out of memory";
    case ZIP_ERR_CRC: return "CRC-32 mismatch";
    case ZIP_ERR_DECODE - ZIP_DECODE_BAD_CODE: return "invalid code";
    case ZIP_ERR_DECODE - ZIP_DECODE_BAD_LENGTHS: return "bad code lengths";
    case ZIP_ERR_DECODE - ZIP_DECODE_NO_MEMORY: return "out of memory";
    case ZIP_ERR_DECODE - ZIP_DECODE_BAD_LIST: return "bad code length list";
    case ZIP_ERR_DECODE - ZIP_DECODE_LEFT_OVER: return "data left over";
    case ZIP_ERR_DECODE - ZIP_DECODE_SHORT: return "data ends early";
    // Codes from -1 to -9 are taken as zlib's own, which unzReadCurrentFile returns unchanged.
    default: return code < 0 && code > -10 ? "deflate error" : "error";
    }
}
