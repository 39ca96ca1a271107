#pragma once
// One cartridge's saved-state slot and its two files in the save folder: the saved state
// (".rvs", a snapshot of the whole machine) and the battery file (".rvb", the battery
// RAM). Both files are a 76-byte header followed by a zlib stream of the body.
#include <cstddef>
#include <cstdint>

// Results of the file operations.
constexpr int STATE_OK = 0;
constexpr int STATE_ERR_EMPTY = -1;      // restore: nothing captured or loaded yet
constexpr int STATE_ERR_FOLDER = -1;     // save: the save folder is missing and cannot be made
constexpr int STATE_ERR_WRITE = -2;      // save: compression, open or write failed
constexpr int STATE_ERR_READ = -3;       // load: read, size or decompression failed
constexpr int STATE_ERR_OPEN = -6;       // load: the state file cannot be opened
constexpr int STATE_ERR_SIGNATURE = -7;  // load: not a file of this system, or too old

constexpr uint8_t STATE_TYPE_SNAPSHOT = 1;
constexpr uint8_t STATE_TYPE_BATTERY = 2;
constexpr uint16_t STATE_VERSION = 2000;

constexpr size_t STATE_HEADER_BYTES = 76;
constexpr size_t STATE_BODY_BYTES = 140292;
// Room for the compressed body: zlib's bound for the body, rounded up.
constexpr size_t STATE_PACKED_BYTES = 140356;
constexpr size_t STATE_FILE_MAX = STATE_HEADER_BYTES + STATE_PACKED_BYTES;

// Offsets in the header.
constexpr size_t STATE_AT_SIGNATURE = 0;
constexpr size_t STATE_AT_VERSION = 4;
constexpr size_t STATE_AT_TYPE = 6;
constexpr size_t STATE_AT_RESERVED = 7;
constexpr size_t STATE_AT_NAME = 8;
constexpr size_t STATE_AT_LENGTH = 72;
constexpr size_t STATE_NAME_BYTES = 64;

// Offsets in the snapshot body. Memory images keep the machine's byte order; wider
// values are little-endian.
constexpr size_t STATE_AT_VRAM = 0x00000;      // 65536
constexpr size_t STATE_AT_CRAM = 0x10000;      // 128
constexpr size_t STATE_AT_VSRAM = 0x10080;     // 80
constexpr size_t STATE_AT_VDP_REGS = 0x100D0;  // 25
constexpr size_t STATE_AT_REGION = 0x100E9;
constexpr size_t STATE_AT_VDP_PENDING = 0x100EA;
constexpr size_t STATE_AT_VDP_CODE = 0x100EB;
constexpr size_t STATE_AT_VDP_FIRST = 0x100EC;
constexpr size_t STATE_AT_VDP_SECOND = 0x100EE;
constexpr size_t STATE_AT_VDP_DMA = 0x100F0;
constexpr size_t STATE_AT_VDP_ADDRESS = 0x100F4;
constexpr size_t STATE_AT_RAM = 0x100F6;       // 65536
constexpr size_t STATE_AT_CPU = 0x200F8;       // 84
constexpr size_t STATE_AT_Z80_RAM = 0x2014C;   // 8192
constexpr size_t STATE_AT_Z80_RUNNING = 0x2214C;
constexpr size_t STATE_AT_Z80_RESET = 0x2214D;
constexpr size_t STATE_AT_Z80_BANK = 0x22150;
constexpr size_t STATE_AT_Z80 = 0x22154;       // 140
constexpr size_t STATE_AT_Z80_AFTER_EI = 0x221E0;
constexpr size_t STATE_AT_YM2612 = 0x221E4;    // 512
constexpr size_t STATE_AT_PSG = 0x223E4;       // 8 x u32
constexpr size_t STATE_CPU_BYTES = 84;

// The header of both files.
struct state_file_header {
    char     signature[4];  // "ROVA"
    uint16_t version;       // 2000
    uint8_t  type;          // STATE_TYPE_*
    uint8_t  reserved;
    char     name[STATE_NAME_BYTES];  // NUL-terminated
    uint32_t length;        // bytes of the body before compression
};

void state_write_header(const state_file_header& h, uint8_t out[STATE_HEADER_BYTES]);
// 0, STATE_ERR_READ when fewer than 76 bytes are given, or STATE_ERR_SIGNATURE for
// another signature or a version below 2000. The name arrives terminated.
int state_read_header(const uint8_t* buf, size_t len, state_file_header* out);

// Checks a whole file image and decompresses its body into `out`: the header must carry
// `type` (else STATE_ERR_SIGNATURE) and a length of exactly `out_size`, and the stream
// must give exactly that many bytes (else STATE_ERR_READ). `out` is written only
// through `scratch` (out_size bytes, the caller's): on failure `out` is untouched.
int state_parse_file(const uint8_t* file, size_t size, uint8_t type, uint8_t* scratch, uint8_t* out,
                     uint32_t out_size);

// A kind of file for state_file_whole: its type and the length of its body.
struct state_kind {
    uint8_t  type;  // STATE_TYPE_*
    uint32_t size;
};
// Whether the `size` bytes of a file image are one that state_parse_file takes for
// `kind` (a const state_kind*): the check of a save's copies (saver_check).
bool state_file_whole(const uint8_t* file, int size, const void* kind);

// Why nothing is saved over what lies at a battery file's name (savedState::batteryHeld).
constexpr int STATE_BATTERY_KEPT_IN_PLACE = 1;  // a refused battery file that could not be moved aside
constexpr int STATE_BATTERY_NOT_A_FILE = 2;     // no regular file: a folder, a named pipe, a device, a link out

class savedState {
public:
    // `name` is the game's name (at most 63 characters are kept); the files are named
    // from a 16-bit sum over it and the ROM's computed checksum.
    savedState(const char* name, uint16_t romChecksum);

    uint8_t body[STATE_BODY_BYTES];  // the machine snapshot
    int  empty;           // 1 until a capture or a successful load
    char name[64];
    char stateFile[32];   // "%04X-%04X.rvs"
    char batteryFile[32]; // "%04X-%04X.rvb"

    // Copies the machine into the body.
    void capture();
    // Copies the body back into the machine, clamping what the machine could not hold.
    // STATE_ERR_EMPTY on an empty slot.
    int restore();
    // Captures and writes the state file into the current save device's folder.
    int save();
    // Reads the state file and restores it; on failure the machine and the slot stay.
    int load();
    // The battery RAM to and from its file whenever the cartridge has battery RAM,
    // switched into the 68000's map or not; 0 without battery RAM. A battery file that
    // is there but refused (cut short, damaged, of another kind) sets batteryRefused;
    // while such a file could not be set aside (keepRefusedBattery), saveBattery never
    // writes over it and returns STATE_ERR_WRITE. So it is too when what lies at the
    // battery file's name is no regular file, which loadBattery leaves where it is.
    int saveBattery();
    int loadBattery();
    // Puts a save of the state file that ended before it was finished right, as a read
    // of it would (saver_recover), so that what it left does not wait for the next load.
    void recoverStateFile();

    // After loadBattery refused a battery file that is there: moves it aside as
    // "FILE.damaged" (or "FILE.damaged2" to "FILE.damaged9" when that name is taken), so
    // that the next battery save cannot write over it. 0 with the new name in `kept`
    // (`size` bytes), or -1 when it could not be moved (the file then stays, and
    // saveBattery leaves it alone).
    int keepRefusedBattery(char* kept, int size);

    int batteryRefused;   // the last loadBattery found a battery file and refused it
    int batteryHeld;      // STATE_BATTERY_*: what is at the battery file's name stays, no battery save

    // The sum of every name byte inverted, wrapping at 16 bits.
    static uint16_t nameSum(const char* name);

private:
    int writeFile(const char* file, uint8_t type, const uint8_t* data, uint32_t size);
    int readFile(const char* file, uint8_t type, uint8_t* out, uint32_t size, int openError);
};

