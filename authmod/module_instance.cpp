/*
 * Allocates the handle's cell, builds an AdoAuth from freshly read settings and opens its
 * connection. When a later step fails, it undoes each step that had already succeeded.
 * DestroyModuleInstance releases both the instance and the cell.
 */
#include "authmod/module_instance.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "authmod/last_error.h"
#include "runtime/vantrel.h"

namespace tolmara::authmod {

mod_handle CreateModuleInstance(ado::ObjectFactory& factory) {
  auto* cell = static_cast<mod_cell*>(std::calloc(1, sizeof(mod_cell)));
  if (cell == nullptr) {
    set_errno_error(ENOMEM);
    return nullptr;
  }
  // The host must have set the settings path and the log before calling init.
  cell->instance = new (std::nothrow) AdoAuth(factory, ReadModuleSettings());
  // There is no instance yet, so only the cell is freed.
  if (cell->instance == nullptr) {
    std::free(cell);
    set_errno_error(ENOMEM);
    return nullptr;
  }
  if (!cell->instance->prepare_connection()) {
    DestroyModuleInstance(cell);
    set_last_error("init ado object failed!");
    return nullptr;
  }
  txtlog(TXTLOG_DEBUG, "AuthAdo", "init ok");
  return cell;
}

void DestroyModuleInstance(mod_handle handle) {
  // Destroying a null handle does nothing.
  if (handle == nullptr) return;
  delete handle->instance;
  std::free(handle);
}

}  // namespace tolmara::authmod
