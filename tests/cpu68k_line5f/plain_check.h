#pragma once
// Runs a processor vector through the plain variant of its handler: the variant that
// the block builder picks where no later instruction reads the flags. It must end like
// the real CPU in everything but the condition codes, which it leaves as they were.
#include <string>

#include "m68k_vectors.h"

// Runs `v` and returns a skip reason (nothing ran: the shared runner's reasons) or
// M68K_VECTOR_RUN; then *diff lists what differed, empty when nothing did.
int plain_variant_run(const m68k_vector& v, std::string* diff);
