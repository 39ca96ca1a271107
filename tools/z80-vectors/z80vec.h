#pragma once
// Runs Z80 single-instruction vectors against the interpreter on a flat 64 KB RAM.
#include <cstdio>

struct z80vec_counts {
    int passed;
    int failed;
    int skipped;
    // All but R matched, and R is one count ahead because an ignored DD or FD prefix
    // made the byte after it be fetched twice.
    int r_only;
    // Tests whose T-states differ from the vector's (not a failure).
    int timing;
    // Skips by reason.
    int skip_io;       // the instruction reads or writes a port; ports read 0 here
    int skip_halt;     // HALT stays on itself until an interrupt
    int skip_ei;       // EI runs the next instruction inside itself
    int skip_reti;     // RETI from IFF1 != IFF2, a state only an NMI makes; RETI keeps both
};

// Adds `from` into `into`.
void z80vec_add(z80vec_counts* into, const z80vec_counts& from);

// Runs every test of one gzip'd vector file and adds its results to `counts`. Up to
// `max_reports` failures are described on `log` (null: none). Returns 0, or -1 when
// the file cannot be read or holds a malformed block.
int z80vec_run_file(const char* path, z80vec_counts* counts, std::FILE* log, int max_reports);
