/* The authentication module's descriptor, as a host program sees it.
 *
 * libdrusket.so exports get_mod alone; everything else is reached through the
 * descriptor it returns. Texts are NUL-terminated byte strings. */
#ifndef TOLMARA_MOD_DESC_H
#define TOLMARA_MOD_DESC_H

#ifdef __cplusplus
extern "C" {
#endif

/* An instance of the module; the host never looks inside. */
typedef struct mod_cell* mod_handle;

/* Fetches one value of USER into BUFFER (SIZE bytes, zero-filled by the caller):
 * at most SIZE - 1 bytes are written; the result is the value's full length, or -1. */
typedef int (*mod_lookup)(mod_handle handle, const char* user, char* buffer, int size);

typedef struct mod_desc {
  const char* name;
  mod_handle (*init)(void);
  mod_lookup get_pass;
  int (*auth)(mod_handle handle, const char* user, const char* password);
  mod_lookup get_class;
  mod_lookup get_reply;
  mod_lookup get_challenge;
  mod_lookup get_mobile;
  mod_lookup get_ipaddr;
  mod_lookup get_ipmask;
  void (*destroy)(mod_handle handle);
  const char* (*get_error)(void);
} mod_desc;

typedef const mod_desc* (*get_mod_function)(void);
const mod_desc* get_mod(void);

#ifdef __cplusplus
}
#endif

#endif /* TOLMARA_MOD_DESC_H */
