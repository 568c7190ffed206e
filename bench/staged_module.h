// The staged authentication module, loaded once for a benchmark process, and its auth loop.
#pragma once
#include <benchmark/benchmark.h>

#include "authmod/mod_desc.h"

// The module's descriptor; the process ends with the loader's message when it cannot be loaded.
const mod_desc& Module();

// Calls auth for USER and PASSWORD on one instance for every iteration of STATE.
void RunAuthLoop(benchmark::State& state, const char* user, const char* password);
