#pragma once
// SIF RPC and IOP module loading, modelled.
//
// There is no I/O processor here: its modules are the services modelled in platform/
// over the host.
// What stays is the console's protocol, kept so that start-up runs as it would on the
// console and a test can see it: an IOP memory that module images are copied into by
// SIF DMA, a reset that forgets every module, the patch without which a module cannot be
// loaded from IOP memory, and a record of every module loaded, in order, with its
// argument block (NUL-separated strings, the length counting every NUL).
//
// With ROVA_LOG=1 each load is also logged on stderr as
//   iop: load NAME ["ARG" ...] -> RESULT
#include <cstddef>
#include <cstdint>

// Results of module loads.
constexpr int SIF_LOAD_NOT_READY = -1;     // SIF RPC not initialised, or no load patch
constexpr int SIF_LOAD_NO_MODULE = -200;   // no such module in the console ROM
constexpr int SIF_LOAD_BAD_IMAGE = -201;   // the IOP memory holds no module image
constexpr int SIF_LOAD_NO_RESIDENT = -202; // the module started, found nothing to drive, left

// IOP memory: 2 MB, of which the heap hands out 64-byte-aligned blocks.
constexpr uint32_t IOP_MEMORY_BYTES = 2u << 20;

// Initialises SIF RPC (mode 0). 0.
int SifInitRpc(int mode);
void SifExitRpc();
// Resets the IOP: SIF RPC ends, every loaded module and the IOP heap are forgotten, the
// load patch is gone; returns once the IOP is back (1).
int iop_reset();
// Lets modules be loaded from IOP memory until the next IOP reset. 0.
int sbv_patch_enable_lmb();

// Loads a module from the console ROM ("rom0:NAME"). Returns the module's id (>= 0) or
// a negative SIF_LOAD_* value.
int SifLoadModule(const char* path, int arg_length, const char* args);

// IOP heap: an IOP address (non-zero), or 0 when no block of `size` bytes is free.
uint32_t SifAllocIopHeap(int size);
// 0, or negative when `address` is no block of the heap.
int SifFreeIopHeap(uint32_t address);

struct sif_dma_transfer {
    const void* src;  // main memory
    uint32_t dest;    // IOP address
    int size;         // bytes
    int attr;
};
// Starts `count` transfers into IOP memory; returns the transfer id (non-zero), or 0
// when a transfer leaves IOP memory (nothing is copied then).
unsigned SifSetDma(const sif_dma_transfer* transfers, int count);
// Non-negative while the transfer runs, negative once it is done.
int SifDmaStat(unsigned id);

// Starts the module image at IOP address `address` with the argument block. Returns
// the module's id (>= 0) or a negative SIF_LOAD_* value.
int SifLoadModuleBuffer(uint32_t address, int arg_length, const char* args);

// Carried module images: what the system copies into IOP memory and starts. Each is a
// small image naming its module.
struct iop_module_image {
    const uint8_t* data;
    int size;
};
enum iop_carried_module {
    IOP_USBD, IOP_USBMASS, IOP_CDVD, IOP_PCM, IOP_MODPLAYER, IOP_POWEROFF, IOP_FILEMAN,
    IOP_FILERPC, IOP_DEV9, IOP_ATAD, IOP_HDD, IOP_PFS, IOP_CARRIED_COUNT,
};
iop_module_image iop_carried_image(iop_carried_module module);

// The record of module loads since the program started (resets do not clear it).
constexpr int IOP_RECORD_MAX = 64;
constexpr int IOP_ARGS_MAX = 256;
struct iop_load_record {
    char name[32];            // "rom0:XPADMAN", or the carried module's name
    int from_rom;             // 1 for SifLoadModule
    int arg_length;           // as given (clamped to 0..IOP_ARGS_MAX)
    char args[IOP_ARGS_MAX];  // the argument bytes as given
    int result;
};
int iop_record_count();
const iop_load_record* iop_record(int index);
void iop_record_clear();
// Whether a module of that name is loaded now (since the last reset) and resident.
bool iop_module_loaded(const char* name);
// Writes the record as lines "NAME "ARG" ... -> RESULT" to stderr.
void iop_record_print();
