// tolmarad --protect-secret: a shared secret in, its stored form out, so that a
// server without a desktop can be set up by hand.
#pragma once
#include <cstdio>

namespace tolmara::daemon {

// Reads one secret from IN (up to the first line break; a terminal does not echo
// it) and prints its Radius/ShareSecret value on OUT. 0, or 1 with the reason on ERR.
int ProtectSecretFromInput(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace tolmara::daemon
