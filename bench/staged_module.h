// The staged authentication module, loaded once for a benchmark process.
#pragma once
#include "authmod/mod_desc.h"

// The module's descriptor; the process ends with the loader's message when it cannot be loaded.
const mod_desc& Module();
