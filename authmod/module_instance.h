// Creating and releasing module instances behind the opaque handle.
#pragma once
#include "authmod/ado_auth.h"
#include "authmod/mod_desc.h"

struct mod_cell {
  tolmara::authmod::AdoAuth* instance;  // one pointer wide, zero-filled at allocation
};

namespace tolmara::authmod {

// What init does, with the object factory to use (tests pass one that fails).
mod_handle CreateModuleInstance(ado::ObjectFactory& factory);
void DestroyModuleInstance(mod_handle handle);

}  // namespace tolmara::authmod
