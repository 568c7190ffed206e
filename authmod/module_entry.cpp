// The one export of libdrusket.so and the descriptor it returns.
#include "authmod/last_error.h"
#include "authmod/lookups.h"
#include "authmod/mod_desc.h"
#include "authmod/module_instance.h"

namespace {

using namespace tolmara::authmod;

// Production instances use the ODBC object factory; tests call CreateModuleInstance with their own
// factory.
mod_handle Init() { return CreateModuleInstance(tolmara::ado::OdbcObjectFactory()); }
const char* GetError() { return last_error(); }

// A constant with static storage, so every get_mod call returns the same address; its entries
// follow mod_desc's field order.
constexpr mod_desc kDescriptor = {
    "ado_auth_mod",
    Init,
    LookupEntry<kPasswordLookup>,
    Authenticate,
    LookupEntry<kClassLookup>,
    LookupEntry<kReplyLookup>,
    LookupEntry<kChallengeLookup>,
    LookupEntry<kMobileLookup>,
    LookupEntry<kIPAddrLookup>,
    LookupEntry<kIPMaskLookup>,
    DestroyModuleInstance,
    GetError,
};

}  // namespace

extern "C" const mod_desc* get_mod(void) { return &kDescriptor; }
extern "C" int get_mod_outcome(void) { return LastOutcome(); }
extern "C" void mod_end_request(mod_handle handle) {
  // A null handle or an empty cell is ignored.
  if (handle != nullptr && handle->instance != nullptr) handle->instance->EndRequest();
}
