// The Coder: a codec chosen by name, with optional hooks of the caller's own.
#include <strings.h>

#include <new>

#include "runtime/vantrel.h"

namespace {

// Ties a codec name to its encode and decode functions; B64 and BASE64 share the same pair.
struct NamedCodec {
  const char* name;
  CoderFunction encode;
  CoderFunction decode;
};

constexpr NamedCodec kCodecs[] = {
    {"HEX", Hex_Encode, Hex_Decode},
    {"URL", Url_Encode, Url_Decode},
    {"BASE64", Base64_Encode, Base64_Decode},
    {"B64", Base64_Encode, Base64_Decode},
};

}  // namespace

extern "C" Coder* Coder_new(const char* name, void* user) {
  if (name == nullptr) return nullptr;
  for (const NamedCodec& codec : kCodecs) {
    // Names match without regard to case, so "hex" picks HEX.
    if (::strcasecmp(name, codec.name) != 0) continue;
    // Both hooks start null, so calls go to the codec until a caller sets them; a failed
    // allocation returns null, just like an unknown name.
    return new (std::nothrow) Coder{name, user, codec.encode, codec.decode, nullptr, nullptr};
  }
  return nullptr;
}

extern "C" int Coder_encode(Coder* coder, const void* source, int count, void* destination, int size) {
  // A hook, once set, replaces the codec entirely and also receives the user pointer given to
  // Coder_new.
  if (coder->encode_hook != nullptr) return coder->encode_hook(source, count, destination, size, coder->user);
  return coder->encode(source, count, destination, size);
}

extern "C" int Coder_decode(Coder* coder, const void* text, int count, void* destination, int size) {
  if (coder->decode_hook != nullptr) return coder->decode_hook(text, count, destination, size, coder->user);
  return coder->decode(text, count, destination, size);
}

extern "C" void Coder_delete(Coder* coder) { delete coder; }
