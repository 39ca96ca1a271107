#pragma once
// The zip reader: read-only, single-disk archives. Members may be stored, deflated, or
// packed with the older methods: shrunk, reduced and imploded.
// Every file access goes through the aio_ facade, so the caller makes the archive's
// device current (aio_set_current) before unzOpen and keeps it current until unzClose.
#include <cstdint>

#include <zlib.h>

// Result codes.
constexpr int ZIP_OK = 0;
constexpr int ZIP_ERR_IO = -1;             // a seek or read on the device failed or fell short
constexpr int ZIP_END_OF_LIST = -100;      // no further entry, no match, no current entry
constexpr int ZIP_ERR_PARAM = -102;        // no handle, no member open, name too long
constexpr int ZIP_ERR_BAD_ARCHIVE = -103;  // counts, signatures, local header, method
constexpr int ZIP_ERR_UNSUPPORTED = -104;  // a method not decoded, or no memory for a member
constexpr int ZIP_ERR_CRC = -105;          // CRC-32 mismatch at close
// unzReadCurrentFile reports a failure c of the older methods' decoders (ZIP_DECODE_*)
// as ZIP_ERR_DECODE - c, so that it never looks like a byte count.
constexpr int ZIP_ERR_DECODE = -110;

// Results of the decoders of the older methods.
constexpr int ZIP_DECODE_OK = 0;
constexpr int ZIP_DECODE_BAD_CODE = 1;     // a code no table or dictionary entry defines
constexpr int ZIP_DECODE_BAD_LENGTHS = 2;  // code lengths above 16, or over-subscribed
constexpr int ZIP_DECODE_NO_MEMORY = 3;
constexpr int ZIP_DECODE_BAD_LIST = 4;     // a coded length list that does not fill its tree
constexpr int ZIP_DECODE_LEFT_OVER = 5;    // compressed data left that was never loaded
constexpr int ZIP_DECODE_SHORT = 6;        // the data ended before the member's size

// Compression methods.
constexpr int ZIP_METHOD_STORED = 0;
constexpr int ZIP_METHOD_SHRUNK = 1;
constexpr int ZIP_METHOD_REDUCED_1 = 2;
constexpr int ZIP_METHOD_REDUCED_4 = 5;
constexpr int ZIP_METHOD_IMPLODED = 6;
constexpr int ZIP_METHOD_TOKENIZED = 7;
constexpr int ZIP_METHOD_DEFLATED = 8;

// General-purpose flag: sizes and CRC follow the data in a descriptor.
constexpr uint32_t ZIP_FLAG_DATA_DESCRIPTOR = 8;

// Member input is loaded in blocks of this size.
constexpr int ZIP_INPUT_BYTES = 16384;
// The largest member of the older methods that can be read in parts.
constexpr uint32_t ZIP_STAGE_LIMIT = 64u << 20;
// Longest name unzLocateFile accepts, plus one.
constexpr int ZIP_NAME_LIMIT = 256;

// A DOS date and time broken down.
struct unz_file_date {
    uint32_t seconds;  // 0-58, even
    uint32_t minutes;
    uint32_t hours;
    uint32_t day;
    uint32_t month;    // 0-11
    uint32_t year;     // from 1980
};

// The central-directory data of one entry.
struct unz_file_info {
    uint32_t version_made_by;
    uint32_t version_needed;
    uint32_t flags;
    uint32_t method;
    uint32_t dos_date;  // time in the low half, date in the high half
    uint32_t crc32;
    uint32_t compressed_size;
    uint32_t uncompressed_size;
    uint32_t name_length;
    uint32_t extra_length;
    uint32_t comment_length;
    uint32_t disk_start;
    uint32_t internal_attributes;
    uint32_t external_attributes;
    unz_file_date date;
};

// The member being read.
struct unz_member {
    uint8_t* input;             // ZIP_INPUT_BYTES, owned
    z_stream stream;            // input and output pointers and counts, total output
    uint64_t next_position;     // next compressed byte, from the archive's start
    int      inflate_ready;     // inflate was initialised
    uint64_t extra_offset;      // local extra field, from the archive's start
    uint32_t extra_size;
    uint32_t crc;               // CRC-32 of the output so far
    uint32_t crc_expected;
    uint32_t compressed_left;   // compressed bytes not yet loaded
    uint32_t uncompressed_left; // bytes not yet produced
    int      fd;
    uint32_t method;
    uint64_t bytes_before;
    uint32_t flags;             // the general-purpose flag (the imploded dictionary and trees)
    uint32_t compressed_size;
    int      decoded;           // an older method's decoder has run: it runs once
    uint8_t* staged;            // an older method's member decoded whole for reads in parts (owned)
    uint32_t staged_size;
    uint32_t staged_position;   // the next byte to hand out
};

// An open archive.
struct unz_archive {
    int      fd;
    uint32_t entries;            // from the end record
    uint32_t comment_length;
    uint64_t bytes_before;       // bytes in front of the archive, added to its offsets
    uint32_t entry_number;       // current entry, from 0
    uint64_t entry_position;     // its central header, from the archive's start
    int      entry_valid;
    uint64_t end_record_position;
    uint32_t central_size;
    uint32_t central_offset;
    unz_file_info info;          // the current entry
    uint32_t local_header_offset;
    unz_member* member;          // the member being read, or null
};

using unzFile = unz_archive*;

// The archive and member of the read in progress, for the decoders of the older
// methods.
extern unz_archive* zip_current_archive;
extern unz_member* zip_current_member;

// Opens the archive at `path` on the current device with the first entry current.
// Null when the file cannot be opened or is no archive this reader takes.
unzFile unzOpen(const char* path);
int unzClose(unzFile file);
int unzGoToFirstFile(unzFile file);
int unzGoToNextFile(unzFile file);
// Re-reads the current entry's central header and fills what is asked; names arrive
// terminated and cut to the buffer, the extra field raw, the comment terminated when
// shorter than its buffer.
int unzGetCurrentFileInfo(unzFile file, unz_file_info* info, char* name, uint32_t name_size,
                          void* extra, uint32_t extra_size, char* comment, uint32_t comment_size);
// Makes the entry `name` current: case_sensitivity 1 compares exactly, any other value
// ignores the case of a-z. A miss keeps the entry that was current.
int unzLocateFile(unzFile file, const char* name, int case_sensitivity);
int unzOpenCurrentFile(unzFile file);
// Returns the bytes produced (never more than the member has left), or an error code;
// zlib's errors come back as they are (negative). Shrunk, reduced and imploded members
// are decoded whole by the first read: into its buffer when it holds the member, else
// into memory of the reader's (up to ZIP_STAGE_LIMIT bytes), from which that read and
// the later ones take their parts.
int unzReadCurrentFile(unzFile file, void* buf, int length);
// 0, ZIP_ERR_CRC when a member read to its end does not match its CRC-32, or
// ZIP_ERR_PARAM without an open member.
int unzCloseCurrentFile(unzFile file);

// The end record's position in the file, looked for among the end signatures in its last
// 22 + 65535 bytes: the last one whose comment length reaches exactly to the file's end;
// when none does (bytes were added after the archive), the last one whose record holds
// together: both disk numbers 0, as many entries on this disk as in all, a comment that
// ends inside the file, a central directory that lies before the record and, when it has
// entries, starts with a central header where unzOpen will look for it (right before the
// record, bytes in front of the archive allowed). An archive stored inside lies further
// back than the outer archive's record; an end signature inside a comment is passed over
// unless it reaches the end, or holds together with bytes after its own comment. 0 when
// there is none, when a read fails, or when it is at 0 and so can name no entry.
uint64_t zip_find_end_record(int fd);

// A text for a result code of the reader (for messages).
const char* zip_error_text(int code);

// ---- The decoders of the older methods ----
// Each decodes the current member (zip_current_member) once, from the start of its data,
// into the member's stream output (next_out, avail_out), updating its CRC-32 and
// total_out. They stop at the end of the input or once zip_decode_left bytes were
// produced, whichever comes first, and return ZIP_DECODE_SHORT when the input ended
// first. Their state is module-level: one member is decoded at a time.

// Bytes the running decoder still has to produce.
extern uint32_t zip_decode_left;

int zip_explode();   // imploded (method 6)
int zip_unreduce();  // reduced (methods 2-5, factors 1-4)
int zip_unshrink();  // shrunk (method 1)

// The member's next compressed byte: 8 when one was delivered, 0 when none is left, -1
// when the device failed (which ends the input too).
int zip_read_byte(uint8_t* out);

// The bit buffer: bytes enter at its top, the first byte in the lowest bits.
struct zip_bit_state {
    uint64_t buffer;
    int      count;  // bits held
    int      end;    // the last top-up found no byte
};
extern zip_bit_state zip_bits;

void zip_reset_bits();
// Tops the buffer up, one byte at a time, while it holds 56 bits or fewer and bytes
// remain.
void zip_fill_bits();

// Whether `n` bits (at most 32) are there, topping up first when needed.
inline bool zip_need_bits(int n) {
    if (zip_bits.count < n) zip_fill_bits();
    return zip_bits.count >= n;
}

// Takes `n` bits (0-32) that zip_need_bits has found there.
inline uint32_t zip_take_bits(int n) {
    uint32_t v = uint32_t(zip_bits.buffer & ((uint64_t(1) << n) - 1));
    zip_bits.buffer >>= n;
    zip_bits.count -= n;
    return v;
}

// Sends `n` decoded bytes to the member's output, as far as its room goes; the rest is
// dropped.
void zip_flush_window(const uint8_t* from, uint32_t n);

// A decoding table of prefix codes whose bits arrive first bit lowest, as the older
// methods store them. A root table indexed by the first `root_bits` bits of a code;
// longer codes go through a link to a sub-table indexed by the bits after those.
constexpr uint8_t ZIP_HUFF_LINK = 32;
constexpr uint8_t ZIP_HUFF_INVALID = 99;

struct zip_huff_entry {
    uint8_t  op;    // 0-16: a value followed by that many extra bits; ZIP_HUFF_LINK; ZIP_HUFF_INVALID
    uint8_t  bits;  // bits of the code this entry ends (a link: the sub-table's index bits)
    uint16_t pad;
    uint32_t val;   // the value, or the sub-table's first entry
};

struct zip_huff_table {
    zip_huff_table* next;  // a chain freed together
    int             root_bits;
    uint32_t        size;  // entries
    zip_huff_entry* entries;
};

// Builds the table of `count` codes with the given lengths (0 = unused). Codes below
// `simple` stand for their own number; code i >= simple for bases[i - simple], followed
// by extras[i - simple] extra bits. *lookup_bits asks for the root table's width and is
// set to the width used. Returns 0, ZIP_DECODE_BAD_CODE for a set that leaves codes
// unused (the table is still made), ZIP_DECODE_BAD_LENGTHS for a length above 16 or an
// over-subscribed set, ZIP_DECODE_NO_MEMORY. All lengths 0 give an empty table and 0.
int zip_build_huffman(const uint8_t* lengths, int count, int simple, const uint16_t* bases,
                      const uint8_t* extras, zip_huff_table** out, int* lookup_bits);
void zip_free_huffman(zip_huff_table* table);

