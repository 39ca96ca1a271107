/*
 * Models the I/O processor inside the process as one state object, allocated on first use and
 * guarded by its mutex. It holds the RPC and load-patch flags, a 2 MB memory, a first-fit heap
 * table, the names of the modules now resident and a record of every load. A carried module goes
 * through SifInitRpc, SifAllocIopHeap, SifSetDma to copy its small image into memory,
 * sbv_patch_enable_lmb, then SifLoadModuleBuffer, which reads the module's name back from memory.
 * ROM loads only match the path against a fixed list. iop_reset clears the flags, the heap and the
 * resident list but keeps the memory, the record and the id counter.
 */
#include "platform/sif.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "host/console.h"
#include "platform/hdd.h"

namespace {

// A carried image: "RIRX", a version byte, three spare bytes, then the module's name,
// NUL-terminated, padded to 64 bytes.
constexpr int IMAGE_BYTES = 64;
// Four bytes without a NUL, compared with memcmp.
constexpr char IMAGE_MAGIC[4] = {'R', 'I', 'R', 'X'};

struct carried_entry {
    const char* name;
    uint8_t image[IMAGE_BYTES];
};

// Bytes 5-7 stay zero; at most 55 name bytes are copied from offset 8, so byte 63 is always a NUL.
constexpr carried_entry make_entry(const char* name) {
    carried_entry e{name, {}};
    for (int i = 0; i < 4; i++) e.image[i] = uint8_t(IMAGE_MAGIC[i]);
    e.image[4] = 1;
    for (int i = 0; name[i] && i < IMAGE_BYTES - 9; i++) e.image[8 + i] = uint8_t(name[i]);
    return e;
}

// Indexed by iop_carried_module, so the order must follow that enum.
constexpr carried_entry CARRIED[IOP_CARRIED_COUNT] = {
    make_entry("usbd"),      make_entry("usbmass"),   make_entry("cdvd"),
    make_entry("pcmstream"), make_entry("modplayer"), make_entry("poweroff"),
    make_entry("fileman"),   make_entry("filerpc"),   make_entry("dev9"),
    make_entry("atad"),      make_entry("hdd"),       make_entry("pfs"),
};

// The console-ROM modules that can be loaded by path.
constexpr const char* ROM_MODULES[] = {
    "rom0:SIO2MAN", "rom0:XSIO2MAN", "rom0:MTAPMAN", "rom0:XMTAPMAN", "rom0:PADMAN",
    "rom0:XPADMAN", "rom0:MCMAN",   "rom0:XMCMAN",   "rom0:MCSERV",  "rom0:XMCSERV",
    "rom0:LIBSD",
};

// The heap's blocks: a fixed table is enough for start-up's one-at-a-time loads.
constexpr int HEAP_BLOCKS = 32;
// Every heap address is at least this, so 0 can mean that an allocation failed, and
// SifLoadModuleBuffer rejects addresses below it.
constexpr uint32_t HEAP_BASE = 0x100000;  // the kernel and modules hold the first MB
struct heap_block {
    uint32_t address;
    uint32_t size;
};

// `loaded` lists the resident modules since the last reset, `records` lists every load attempt;
// `next_id` is shared by both kinds of load.
struct iop_state {
    std::mutex lock;
    bool rpc = false;
    bool lmb = false;
    uint8_t memory[IOP_MEMORY_BYTES];
    heap_block blocks[HEAP_BLOCKS];
    int block_count = 0;
    unsigned next_dma = 1;
    char loaded[IOP_RECORD_MAX][32];
    int loaded_count = 0;
    int next_id = 1;
    iop_load_record records[IOP_RECORD_MAX];
    int record_count = 0;
};

iop_state& iop() {
    // The function-local static is initialised once, even with several threads; on allocation
    // failure the process aborts with a message.
    static iop_state* state = new (std::nothrow) iop_state;
    if (!state) {
        std::fprintf(stderr, "iop: no memory for the IOP\n");
        std::abort();
    }
    return *state;
}

void copy_name(char* dst, const char* src, size_t room) {
    // Truncates to room-1 bytes and turns null into an empty name.
    std::snprintf(dst, room, "%s", src ? src : "");
}

void format_record(const iop_load_record& r, char* out, size_t room) {
    int n = std::snprintf(out, room, "%s", r.name);
    // The args are NUL-separated strings: "a\0bc\0" with length 5 prints `name "a" "bc"`; strnlen
    // stops at the block's end when the final NUL is missing.
    for (int i = 0; i < r.arg_length && n >= 0 && size_t(n) < room;) {
        int len = int(strnlen(r.args + i, size_t(r.arg_length - i)));
        n += std::snprintf(out + n, room - size_t(n), " \"%.*s\"", len, r.args + i);
        i += len + 1;
    }
    // snprintf returns the length it wanted, so `n` can pass `room`; both checks stop writing once
    // the line is full.
    if (n >= 0 && size_t(n) < room) std::snprintf(out + n, room - size_t(n), " -> %d", r.result);
}

// Called with the lock held.
int record_load(iop_state& s, const char* name, bool from_rom, int arg_length, const char* args,
                int result) {
    // Only non-negative results count as resident; both lists stop at 64 entries, while later
    // loads still return their result.
    if (result >= 0 && s.loaded_count < IOP_RECORD_MAX) copy_name(s.loaded[s.loaded_count++], name, 32);
    if (s.record_count < IOP_RECORD_MAX) {
        iop_load_record& r = s.records[s.record_count++];
        copy_name(r.name, name, sizeof r.name);
        r.from_rom = from_rom ? 1 : 0;
        r.arg_length = arg_length < 0 ? 0 : arg_length > IOP_ARGS_MAX ? IOP_ARGS_MAX : arg_length;
        std::memset(r.args, 0, sizeof r.args);
        if (args && r.arg_length) std::memcpy(r.args, args, size_t(r.arg_length));
        r.result = result;
        if (plat_log_enabled()) {
            char line[600];
            format_record(r, line, sizeof line);
            std::fprintf(stderr, "iop: load %s\n", line);
        }
    }
    return result;
}

// What a carried module does when it starts. The ATA driver finds no disk to drive
// without one and does not stay resident, which is how the console tells there is none.
int start_carried(const char* name) {
    // A failed ATA start is recorded with a negative result, so iop_module_loaded("atad") is
    // false.
    if (std::strcmp(name, "atad") == 0 && hddCheckPresent() < 0) return SIF_LOAD_NO_RESIDENT;
    return 0;
}

}  // namespace

// The mode is ignored.
int SifInitRpc(int) {
    std::lock_guard<std::mutex> g(iop().lock);
    iop().rpc = true;
    return 0;
}

void SifExitRpc() {
    std::lock_guard<std::mutex> g(iop().lock);
    iop().rpc = false;
}

// The records, the IOP memory and the id counter survive a reset.
int iop_reset() {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    s.rpc = false;
    s.lmb = false;
    s.block_count = 0;
    s.loaded_count = 0;
    return 1;
}

int sbv_patch_enable_lmb() {
    std::lock_guard<std::mutex> g(iop().lock);
    iop().lmb = true;
    return 0;
}

int SifLoadModule(const char* path, int arg_length, const char* args) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    // A null path returns without a record.
    if (!path) return SIF_LOAD_NO_MODULE;
    if (!s.rpc) return record_load(s, path, true, arg_length, args, SIF_LOAD_NOT_READY);
    // Exact, case-sensitive match; each success takes a new id.
    for (const char* m : ROM_MODULES)
        if (std::strcmp(m, path) == 0) return record_load(s, path, true, arg_length, args, s.next_id++);
    return record_load(s, path, true, arg_length, args, SIF_LOAD_NO_MODULE);
}

uint32_t SifAllocIopHeap(int size) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.rpc || size <= 0 || s.block_count >= HEAP_BLOCKS) return 0;
    // Rounds up to 64 bytes: 100 becomes 128.
    uint32_t want = (uint32_t(size) + 63) & ~63u;
    // First fit between the blocks, which are kept in address order.
    uint32_t at = HEAP_BASE;
    int slot = 0;
    for (; slot < s.block_count; slot++) {
        // Blocks are in address order, so the unsigned difference is the gap before this block;
        // with blocks at 0x100000 (0x80 bytes) and 0x100100, a 0x80 request lands at 0x100080.
        if (s.blocks[slot].address - at >= want) break;
        at = s.blocks[slot].address + s.blocks[slot].size;
    }
    // Checks the room after the last block against the end of IOP memory.
    if (at > IOP_MEMORY_BYTES || IOP_MEMORY_BYTES - at < want) return 0;
    // Shifts later blocks up to keep address order; the count check above leaves room for this.
    for (int i = s.block_count; i > slot; i--) s.blocks[i] = s.blocks[i - 1];
    s.blocks[slot] = {at, want};
    s.block_count++;
    return at;
}

int SifFreeIopHeap(uint32_t address) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    for (int i = 0; i < s.block_count; i++) {
        // Only a block's start address frees it.
        if (s.blocks[i].address != address) continue;
        for (int j = i; j + 1 < s.block_count; j++) s.blocks[j] = s.blocks[j + 1];
        s.block_count--;
        return 0;
    }
    return -1;
}

unsigned SifSetDma(const sif_dma_transfer* transfers, int count) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    if (!transfers || count <= 0) return 0;
    for (int i = 0; i < count; i++) {
        const sif_dma_transfer& t = transfers[i];
        // All transfers are checked before any copy, so a bad one copies nothing; the subtraction
        // avoids overflowing dest + size.
        if (!t.src || t.size < 0 || t.dest > IOP_MEMORY_BYTES || IOP_MEMORY_BYTES - t.dest < uint32_t(t.size))
            return 0;
    }
    for (int i = 0; i < count; i++)
        std::memcpy(s.memory + transfers[i].dest, transfers[i].src, size_t(transfers[i].size));
    unsigned id = s.next_dma++;
    // Ids skip 0, which means failure.
    if (s.next_dma == 0) s.next_dma = 1;
    return id;
}

int SifDmaStat(unsigned) {
    // The copy is done by the time SifSetDma returns.
    return -1;
}

int SifLoadModuleBuffer(uint32_t address, int arg_length, const char* args) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    char name[32] = "(no image)";
    // The range check comes before the memcmp, so the read stays inside IOP memory.
    bool image = address >= HEAP_BASE && IOP_MEMORY_BYTES - address >= uint32_t(IMAGE_BYTES) &&
                 std::memcmp(s.memory + address, IMAGE_MAGIC, 4) == 0;
    if (image) {
        const char* text = reinterpret_cast<const char*>(s.memory + address + 8);
        // The name is read before the readiness checks, so refused loads are still recorded under
        // it; longer names are cut to 31 bytes.
        std::snprintf(name, sizeof name, "%.*s", int(strnlen(text, IMAGE_BYTES - 8)), text);
    }
    if (!s.rpc || !s.lmb) return record_load(s, name, false, arg_length, args, SIF_LOAD_NOT_READY);
    if (!image) return record_load(s, name, false, arg_length, args, SIF_LOAD_BAD_IMAGE);
    int rc = start_carried(name);
    // A load that fails to start takes no id.
    return record_load(s, name, false, arg_length, args, rc < 0 ? rc : s.next_id++);
}

iop_module_image iop_carried_image(iop_carried_module module) {
    if (module < 0 || module >= IOP_CARRIED_COUNT) return {nullptr, 0};
    return {CARRIED[module].image, IMAGE_BYTES};
}

int iop_record_count() {
    std::lock_guard<std::mutex> g(iop().lock);
    return iop().record_count;
}

const iop_load_record* iop_record(int index) {
    std::lock_guard<std::mutex> g(iop().lock);
    if (index < 0 || index >= iop().record_count) return nullptr;
    return &iop().records[index];
}

// Only the count is reset; iop_reset leaves the record alone.
void iop_record_clear() {
    std::lock_guard<std::mutex> g(iop().lock);
    iop().record_count = 0;
}

bool iop_module_loaded(const char* name) {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    // ROM modules are stored by full path, such as "rom0:XPADMAN", carried ones by their image
    // name; a null name never matches.
    for (int i = 0; i < s.loaded_count; i++)
        if (name && std::strcmp(s.loaded[i], name) == 0) return true;
    return false;
}

void iop_record_print() {
    iop_state& s = iop();
    std::lock_guard<std::mutex> g(s.lock);
    for (int i = 0; i < s.record_count; i++) {
        char line[600];
        format_record(s.records[i], line, sizeof line);
        std::fprintf(stderr, "%s\n", line);
    }
}
