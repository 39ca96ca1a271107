#pragma once
// Runs both handlers of every definition in a range once, from a harmless state, and
// lists the ones that stopped the CPU: a family whose template is missing reports
// itself and halts.
#include <string>
#include <vector>

// Names "definition N variant" of the handlers that halted; empty when none did.
// `runs` counts the handlers run.
std::vector<std::string> halting_handlers(int first, int last, int* runs);
