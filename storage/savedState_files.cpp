// The saved-state and battery files in the current save device's folder.
#include "storage/savedState.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "machine/machine.h"
#include "storage/abstractIO.h"
#include "storage/rovaSaver.h"

namespace {

// Hands back the current saver only when it has a device, so every caller here reads a null result
// as "no folder to use".
rovaSaver* save_device() { return saver_current && saver_current->device ? saver_current : nullptr; }

// Without battery RAM (no data or zero size), saveBattery and loadBattery do nothing and report
// STATE_OK.
bool has_battery() { return sram_state.data && sram_state.size > 0; }

// What the reader of each file takes whole: a copy of a save that ended before it was
// finished takes the file's name only so.
struct file_check {
    state_kind kind;
    saver_check check;

    // check points at this object's own kind, with STATE_FILE_MAX as its size limit, so the
    // saver's whole-file test sees the expected type and size.
    file_check(uint8_t type, uint32_t size)
        : kind{type, size}, check{state_file_whole, &kind, int(STATE_FILE_MAX)} {}
    // A copy's check would still point at the original's kind, so copying is ruled out and each
    // check lives only as long as its object.
    file_check(const file_check&) = delete;
    file_check& operator=(const file_check&) = delete;
};

}  // namespace

// Puts the header and the zlib-packed data into one buffer of STATE_FILE_MAX bytes and passes it
// whole to saver_write_file. Each failure before that call records the file name in saver_failure,
// marked SAVER_LEFT_BEFORE.
int savedState::writeFile(const char* file, uint8_t type, const uint8_t* data, uint32_t size) {
    rovaSaver* saver = save_device();
    if (!saver) return STATE_ERR_FOLDER;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[STATE_FILE_MAX]);
    if (!buf) {
        saver_failure = {"", "find memory for", 0, 0, SAVER_LEFT_BEFORE};
        // The name goes in through snprintf, so a long name is cut to the field and still
        // terminated.
        std::snprintf(saver_failure.file, sizeof saver_failure.file, "%s", file);
        return STATE_ERR_WRITE;
    }
    state_file_header h{};
    std::memcpy(h.signature, "ROVA", 4);
    h.version = STATE_VERSION;
    h.type = type;
    std::memcpy(h.name, name, sizeof h.name);
    h.length = size;
    state_write_header(h, buf.get());
    // The packed size starts as the room after the header; compress2 replaces it with the bytes it
    // produced. It fails, rather than overflowing, when the data does not fit.
    uLongf packed = STATE_PACKED_BYTES;
    if (compress2(buf.get() + STATE_HEADER_BYTES, &packed, data, size, 9) != Z_OK) {
        saver_failure = {"", "compress", 0, 0, SAVER_LEFT_BEFORE};
        std::snprintf(saver_failure.file, sizeof saver_failure.file, "%s", file);
        return STATE_ERR_WRITE;
    }
    int total = int(STATE_HEADER_BYTES + packed);
    // whole must outlive the write, because the check the saver receives points into it.
    file_check whole(type, size);
    return saver_write_file(saver, file, buf.get(), total, &whole.check) == 0 ? STATE_OK : STATE_ERR_WRITE;
}

// openError lets each caller decide what a missing device, path or file means: load passes
// STATE_ERR_OPEN and loadBattery passes STATE_ERR_READ. Errors found once the file is open are
// always STATE_ERR_READ.
int savedState::readFile(const char* file, uint8_t type, uint8_t* out, uint32_t size, int openError) {
    rovaSaver* saver = save_device();
    if (!saver) return openError;
    abstractIO* dev = saver->device;
    char path[300];
    if (!saver_file_path(saver, file, path, sizeof path)) return openError;
    file_check whole(type, size);
    // Runs before the open, with the writer's own check, so a copy left by an interrupted save can
    // take the file's name first.
    saver_recover(saver, file, &whole.check);
    int fd = dev->open(path, AIO_READ);
    if (fd < 0) return openError;
    // whence 2 seeks to the end to get the length; the file must lie between a bare header and
    // STATE_FILE_MAX, and the seek back to 0 must succeed.
    int length = dev->lseek(fd, 0, 2);
    if (length < int(STATE_HEADER_BYTES) || length > int(STATE_FILE_MAX) || dev->lseek(fd, 0, 0) != 0) {
        dev->close(fd);
        return STATE_ERR_READ;
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[size_t(length)]);
    int got = image ? dev->read(fd, image.get(), length) : -1;
    dev->close(fd);
    if (got != length) return STATE_ERR_READ;
    // At least one byte, so a zero size still gets a buffer to hand to state_parse_file.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!scratch) return STATE_ERR_READ;
    return state_parse_file(image.get(), size_t(length), type, scratch.get(), out, size);
}

int savedState::save() {
    rovaSaver* saver = save_device();
    // A null device reaches saver_prepare here, and any negative result becomes STATE_ERR_FOLDER.
    if (saver_prepare(saver) < 0) return STATE_ERR_FOLDER;
    capture();
    return writeFile(stateFile, STATE_TYPE_SNAPSHOT, body, uint32_t(STATE_BODY_BYTES));
}

int savedState::load() {
    int rc = readFile(stateFile, STATE_TYPE_SNAPSHOT, body, uint32_t(STATE_BODY_BYTES), STATE_ERR_OPEN);
    if (rc != STATE_OK) return rc;
    // Cleared only after a successful read, so restore then accepts the body.
    empty = 0;
    restore();
    return STATE_OK;
}

int savedState::saveBattery() {
    if (!has_battery()) return STATE_OK;
    // Set by loadBattery when the battery path is a folder or not a file, or by keepRefusedBattery
    // when the refused file could not be moved. While it is set, no battery save is attempted.
    if (batteryHeld) {
        saver_failure = {"", "keep the refused battery file", 0, 0, SAVER_LEFT_IN_WAY};
        std::snprintf(saver_failure.file, sizeof saver_failure.file, "%s", batteryFile);
        return STATE_ERR_WRITE;
    }
    if (saver_prepare(save_device()) < 0) return STATE_ERR_FOLDER;
    return writeFile(batteryFile, STATE_TYPE_BATTERY, sram_state.data, sram_state.size);
}

int savedState::loadBattery() {
    // Reset on each load, so only the latest load's finding counts.
    batteryRefused = 0;
    if (!has_battery()) return STATE_OK;
    int rc = readFile(batteryFile, STATE_TYPE_BATTERY, sram_state.data, sram_state.size, STATE_ERR_READ);
    if (rc != STATE_OK) {
        // A missing file is a game that never saved; a file that is there and was
        // refused holds a save that the next battery save must not write over.
        rovaSaver* saver = save_device();
        char path[300];
        if (!saver || !saver_file_path(saver, batteryFile, path, sizeof path)) return rc;
        int there = saver_what_lies_at(saver->device, path);
        batteryRefused = there == SAVER_FILE;
        // What is no regular file (a folder, a named pipe, a device, a link that leads
        // out of the medium or to nothing) stays where it is; a save could only fail
        // beside it.
        if (there == SAVER_FOLDER || there == SAVER_NOT_A_FILE) batteryHeld = STATE_BATTERY_NOT_A_FILE;
    }
    return rc;
}

void savedState::recoverStateFile() {
    if (!save_device()) return;
    file_check whole(STATE_TYPE_SNAPSHOT, uint32_t(STATE_BODY_BYTES));
    saver_recover(save_device(), stateFile, &whole.check);
}

// Moves a refused battery file aside; kept receives what saver_keep_aside writes into it, up to
// size bytes. On success the refusal is cleared, so the next saveBattery writes again. On failure
// batteryHeld blocks battery saves. Returns -1 when nothing was refused or no path could be built.
int savedState::keepRefusedBattery(char* kept, int size) {
    rovaSaver* saver = save_device();
    char path[300];
    if (!saver || !batteryRefused || !saver_file_path(saver, batteryFile, path, sizeof path)) return -1;
    if (saver_keep_aside(saver, path, batteryFile, kept, size) == 0) {
        batteryRefused = 0;
        return 0;
    }
    batteryHeld = STATE_BATTERY_KEPT_IN_PLACE;
    return -1;
}
