/*
 * Runs each definition in a range of definition indices through its handlers and reports the ones
 * that halt the CPU. It first maps every definition to the lowest opcode that decodes to it. Then,
 * for each index, it rebuilds one fixed register and memory state and steps once with each
 * variant. It writes through the Cpu68kTest fixture's memory, so that fixture must be set up
 * before the call.
 */
#include "handler_sweep.h"

#include <cstdio>

#include "tests/cpu68k/cpu68k_fixture.h"

std::vector<std::string> halting_handlers(int first, int last, int* runs) {
    // The first opcode of each definition.
    std::vector<int> opcode_of(cpu68k_iib_count, -1);
    // Scanning upward keeps the first opcode met, so a definition is always exercised through its
    // lowest opcode.
    for (int op = 0; op < 0x10000; op++) {
        const iib_record* iib = cpu68k_opcode_iib[op];
        if (iib && opcode_of[iib->index] < 0) opcode_of[iib->index] = op;
    }
    std::vector<std::string> halted;
    *runs = 0;
    for (int i = first; i <= last; i++) {
        // Such an index adds an entry to the result but no runs, so runs then falls short of twice
        // the range size.
        if (opcode_of[i] < 0) {
            halted.push_back("definition " + std::to_string(i) + " has no opcode");
            continue;
        }
        // false steps the plain handler and true the flags handler; the report names them "plain"
        // and "flags".
        for (bool flags : {false, true}) {
            // Addresses point into work RAM; extension words are small and even.
            poke16(TEST_CODE, uint16_t(opcode_of[i]));
            for (uint32_t a = TEST_CODE + 2; a < TEST_CODE + 10; a += 2) poke16(a, 0x0002);
            for (int r = 0; r < 8; r++) {
                cpu68k_regs.d[r] = 2;
                cpu68k_regs.a[r] = 0xFF4000 + 0x100 * uint32_t(r);
            }
            cpu68k_regs.a[7] = TEST_STACK;
            cpu68k_regs.sp = TEST_STACK - 0x1000;
            cpu68k_regs.sr = 0x2700;
            cpu68k_regs.pc = TEST_CODE;
            cpu68k_regs.stopped = 0;
            cpu68k_halted = 0;
            cpu68k_step(flags);
            (*runs)++;
            if (cpu68k_halted) {
                char name[64];
                std::snprintf(name, sizeof name, "definition %d %s (opcode 0x%04X)", i, flags ? "flags" : "plain",
                              opcode_of[i]);
                halted.push_back(name);
            }
        }
    }
    // Cleared so that a halt left by the last step does not carry into the caller's later checks.
    cpu68k_halted = 0;
    return halted;
}
