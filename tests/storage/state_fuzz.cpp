// Fuzz entry for the saved-state and battery files: any bytes as the file on the save
// device, loaded as a saved state and as a battery file. A refused file must leave the
// slot and the battery RAM as they were. Built with libFuzzer where the compiler has
// it; the replay test runs the same entry on a fixed set of inputs.
#include "tests/storage/state_fuzz.h"

#include <cstring>
#include <memory>
#include <new>

#include "machine/machine.h"
#include "storage/datafileIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"

state_fuzz_counts state_fuzz_count;

namespace {

// A broken promise of the loader: stop at once so the fuzzer records the input.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

class memory_saver : public rovaSaver {
public:
    explicit memory_saver(abstractIO* dev) : rovaSaver("/", dev) {}
    int exists() override { return 1; }
    int create() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    state_fuzz_count.inputs++;
    if (size > (1u << 20)) return 0;
    datafileIO device(data, int(size));
    memory_saver saver(&device);
    rovaSaver* kept_saver = saver_current;
    saver_current = &saver;

    std::unique_ptr<savedState> slot(new (std::nothrow) savedState("fuzz", 0));
    check(slot != nullptr);
    std::memset(slot->body, 0xA5, sizeof slot->body);
    int rc = slot->load();
    check(rc == STATE_OK || rc == STATE_ERR_READ || rc == STATE_ERR_SIGNATURE);
    if (rc == STATE_OK) {
        state_fuzz_count.states_loaded++;
        check(slot->empty == 0);
    } else {
        if (rc == STATE_ERR_READ) state_fuzz_count.refused_read++;
        else state_fuzz_count.refused_format++;
        check(slot->empty == 1);
        for (uint8_t b : slot->body) check(b == 0xA5);
    }

    // The battery RAM block as the header decoding lays it out, with a guard after it.
    static uint8_t block[SRAM_HEAD + STATE_FUZZ_BATTERY_BYTES + SRAM_TAIL + 64];
    std::memset(block, 0x5A, sizeof block);
    sram_state_t kept_sram = sram_state;
    sram_state = {};
    sram_state.buffer = block;
    sram_state.data = block + SRAM_HEAD;
    sram_state.size = STATE_FUZZ_BATTERY_BYTES;
    rc = slot->loadBattery();
    check(rc == STATE_OK || rc == STATE_ERR_READ || rc == STATE_ERR_SIGNATURE);
    if (rc == STATE_OK) state_fuzz_count.batteries_loaded++;
    for (size_t i = 0; i < sizeof block; i++) {
        bool inside = i >= SRAM_HEAD && i < SRAM_HEAD + STATE_FUZZ_BATTERY_BYTES;
        if (!inside || rc != STATE_OK) check(block[i] == 0x5A);
    }
    sram_state = kept_sram;
    saver_current = kept_saver;
    return 0;
}
