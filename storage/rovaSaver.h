#pragma once
// Save devices: where the system keeps its own files (saved states, battery files and
// "settings.cfg"). Each pairs a storage device with a save folder on it, tells whether
// the folder can be used and creates it with what the medium needs around it.
#include <cstdint>

class abstractIO;

class rovaSaver {
public:
    abstractIO* device;  // not owned; may be attached after construction
    char folder[256];    // the save folder on the device ("/ROVA11", "/Saves")

    // Non-zero when the save folder can be used.
    virtual int exists() = 0;
    // 0, or -1 when a step failed (what was made before it stays).
    virtual int create() = 0;

protected:
    rovaSaver(const char* folder, abstractIO* device);
    // Save devices live for the whole run and are never deleted through this base.
    ~rovaSaver() = default;
};

// The save device in use, the memory-card one with its device (memory card 1), and the
// hard-disk one with the device of its partition (only with a formatted disk; the device
// only once the partition exists).
extern rovaSaver* saver_current;
extern rovaSaver* saver_mc;
extern abstractIO* saver_mc_device;
extern rovaSaver* saver_hdd;
extern abstractIO* saver_hdd_device;
// The save device chosen at start-up: "settings.cfg" lives there, whatever device the
// player picks for saves later, so that the choice survives a restart. Null: the current
// one.
extern rovaSaver* saver_settings;

// The hard-disk save partition and its size when made.
constexpr const char* SAVER_HDD_PARTITION = "hdd0:ROVA 1.1";
constexpr const char* SAVER_HDD_CREATE = "hdd0:ROVA 1.1,128M";
constexpr const char* SAVER_MC_FOLDER = "/ROVA11";
constexpr const char* SAVER_HDD_FOLDER = "/Saves";

// Each character of src as one full-width Shift-JIS character: 0x82 in the low byte,
// c + 0x1F (below 'a') or c + 0x20 in the high byte; a zero word follows. Returns the
// number of characters.
int saver_ascii_to_sjis(uint16_t* dst, const char* src);

// "%s/%s" with the save device's folder and `file`, or "/%s" when the folder is exactly
// "/". False when it does not fit in `size` bytes.
bool saver_file_path(const rovaSaver* saver, const char* file, char* out, int size);

// The save device a file operation works on: `saver` with a device attached, creating
// its folder when it does not exist yet. Returns 0, or -1 (no device, or the folder
// cannot be made).
int saver_prepare(rovaSaver* saver);

// Tells whether the bytes of a save's file are what the reader of its kind takes: a
// battery file, a saved state or "settings.cfg" that parses whole. `most` is the largest
// file that reader takes; `arg` is handed to `whole`.
struct saver_check {
    bool (*whole)(const uint8_t* data, int n, const void* arg);
    const void* arg;
    int most;
};

// What lies at a name in the save folder, as the device shows it.
constexpr int SAVER_NOTHING = 0;
constexpr int SAVER_FILE = 1;
constexpr int SAVER_FOLDER = 2;
// Something the device neither lists nor opens for what it is: a named pipe, a device, a
// link that leads out of its medium or to nothing.
constexpr int SAVER_NOT_A_FILE = 3;
int saver_what_lies_at(abstractIO* device, const char* path);

// Writes `n` bytes as `file` in the save device's folder so that, whatever stops the
// program at whatever moment, the file before or the new one is there complete under a
// name that saver_recover puts right. Anything that is not a regular file at FILE,
// "FILE.new" or "FILE.old" is left as it is and fails the save before it starts. The
// steps, one device call each:
//   1. a "FILE.new" left by an earlier save is removed;
//   2. the bytes are written whole as "FILE.new" (the devices' close puts them on the
//      medium, file and folder);
//   3. when FILE is there: a "FILE.old" left behind is removed, and FILE becomes
//      "FILE.old";
//   4. "FILE.new" becomes FILE;
//   5. "FILE.old" is removed.
// So FILE is missing only between 3 and 4, and then "FILE.new" is complete and
// "FILE.old" holds the file before. A rename or remove that was made but whose folder
// could not be synced fails the save too: the file before is put back under its name
// while "FILE.old" still holds it. A save cut short earlier is put right first (with
// `check`, see saver_recover). Returns 0 when all bytes were written, are on the medium
// and carry the name, -1 otherwise (saver_failure tells what failed and what FILE holds).
int saver_write_file(rovaSaver* saver, const char* file, const void* data, int n, const saver_check* check = nullptr);

// Puts a save that was cut short right before `file` is read or written again, saying
// on stderr what it did. When `file` is missing but "FILE.old" is there, "FILE.new"
// takes the name when it is there and reads whole by `check`; otherwise "FILE.old" comes
// back, and a "FILE.new" beside it, cut short, is kept aside as "FILE.damaged" (or the
// first free of "FILE.damaged2" to "FILE.damaged9"). When `file` reads whole, regular
// "FILE.new" and "FILE.old" left beside it are removed. Nothing is touched while
// something that is not a regular file lies at one of the three names. A null `check`
// takes every file as whole. Returns 1 when a copy took the name, 0 when none needed
// to, -1 when a copy could not take the name (saver_failure tells why).
int saver_recover(rovaSaver* saver, const char* file, const saver_check* check = nullptr);

// Moves the file at `path` in the save device's folder aside as "FILE.damaged" (or the
// first free of "FILE.damaged2" to "FILE.damaged9"), FILE being `file`. 0 with the name
// it took in `kept` (`size` bytes), or -1 when it could not be moved.
int saver_keep_aside(rovaSaver* saver, const char* path, const char* file, char* kept, int size);

// What the save's name holds after a failed saver_write_file.
constexpr int SAVER_LEFT_BEFORE = 0;  // the file before, or nothing when there was none
constexpr int SAVER_LEFT_NEW = 1;     // the new bytes, whole, though a folder sync after they took it failed
constexpr int SAVER_LEFT_OLD = 2;     // nothing; "FILE.old" holds the file before, which the next read puts back
constexpr int SAVER_LEFT_IN_WAY = 3;  // what lies there, which is no regular file

// What the last failed step of saver_write_file, saver_recover or saver_prepare met.
struct saver_failure_t {
    char file[64];     // the name in the save folder that the step worked on ("" for the folder)
    const char* step;  // what was being done: "make the save folder", "open", "write", ...
    int code;          // the device's negative result; 0 for a write that took fewer bytes
    int in_way;        // SAVER_FOLDER or SAVER_NOT_A_FILE when that lies at `file`; else 0
    int left;          // SAVER_LEFT_*
};
extern saver_failure_t saver_failure;

// Start-up's choice of save device. The memory card's save device is made on
// `mc_device` and becomes current. With a usable hard disk the hard-disk save device is
// made and its partition and folder created when missing ("hdd save doesnt exist!" and
// "hdd save exists" on the console output); `mount_hdd` then makes the partition's
// device (null or a failed device keeps the memory card current). The current device's
// folder is created when it does not exist, and it becomes the home of "settings.cfg".
// Returns 0, or -1 when no save device could be made.
int saver_start(abstractIO* mc_device, int hdd_usable, abstractIO* (*mount_hdd)(const char* partition));

// After the settings were loaded: their save-device byte picks the hard disk only when
// the hard-disk save device exists with its device, else the memory card; the byte is
// set to what was picked.
void saver_select_from_settings();
