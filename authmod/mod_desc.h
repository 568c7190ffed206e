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

/* How the calling thread's last lookup ended, for a host that tells an unknown
 * user from a database that is down: what get_mod_outcome returns. */
enum mod_outcome {
  MOD_OUTCOME_VALUE = 0,        /* the database gave a value */
  MOD_OUTCOME_NO_ROW = 1,       /* no such user */
  MOD_OUTCOME_FAILED = 2,       /* the statement was refused or its value unusable */
  MOD_OUTCOME_UNAVAILABLE = 3,  /* no database could be reached */
  MOD_OUTCOME_DEADLINE = 4,     /* the database did not answer in time */
  MOD_OUTCOME_BAD_ARGUMENT = 5,
};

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

/* A second export that a module may have beside get_mod; a host looks it up and
 * does without it when it is missing. Returns a mod_outcome. */
typedef int (*get_mod_outcome_function)(void);
int get_mod_outcome(void);

/* A third, as optional: the host's word that the lookups of one request on
 * HANDLE are over, called on the thread that made them. A module may then read a
 * request's values under one transaction; it holds nothing between requests. */
typedef void (*mod_end_request_function)(mod_handle handle);
void mod_end_request(mod_handle handle);

#ifdef __cplusplus
}
#endif

#endif /* TOLMARA_MOD_DESC_H */
