/* Public interface of libvantrel.so: settings reader, text log, codecs, MD5, RC4.
 *
 * Plain C functions; texts are NUL-terminated byte strings that stay the caller's.
 * Records that cross the interface keep their field order. */
#ifndef TOLMARA_VANTREL_H
#define TOLMARA_VANTREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Settings reader ---------------------------------------------------- */

/* Copies the value of KEY in SECTION of the file PATH into VALUE (1024 bytes
 * suffice) and returns its length; 0 and VALUE untouched when not found. */
int config_file_get(const char* path, const char* section, const char* key, char* value);
/* The same lookup on the path stored by config_set_path. */
int config_get(const char* section, const char* key, char* value);
/* Stores the first 511 characters of PATH; returns the library's stored copy. */
const char* config_set_path(const char* path);

/* ---- Text log ----------------------------------------------------------- */

/* Levels of a line, as syslog numbers them; a line is written when its level is at
 * most the threshold set by txtlog_level. */
enum {
  TXTLOG_EMERG = 0,
  TXTLOG_ALERT = 1,
  TXTLOG_CRIT = 2,
  TXTLOG_ERR = 3,
  TXTLOG_WARNING = 4,
  TXTLOG_NOTICE = 5,
  TXTLOG_INFO = 6,
  TXTLOG_DEBUG = 7
};

int txtlog_init(const char* name, const char* directory);
int txtlog_level(int level);
int txtlog_maxsize(int size);
int txtlog_everyday(int flag);
int txtlog_str_level(const char* name);
/* Writes one line at LEVEL (0 EMERG .. 7 DEBUG); 0 when written or dropped,
 * 1 when the log file cannot be opened. */
int txtlog(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

/* ---- Codecs ------------------------------------------------------------- */

/* Every codec: source and count, destination and size; the bytes written or -1.
 * Nothing is ever written beyond SIZE, and no terminating NUL is added. */
int Hex_Encode(const void* source, int count, void* destination, int size);
int Hex_Decode(const void* text, int count, void* destination, int size);
int Url_Encode(const void* source, int count, void* destination, int size);
int Url_Decode(const void* text, int count, void* destination, int size);
int Base64_Encode(const void* source, int count, void* destination, int size);
int Base64_Decode(const void* text, int count, void* destination, int size);

typedef int (*CoderFunction)(const void* source, int count, void* destination, int size);
typedef int (*CoderHook)(const void* source, int count, void* destination, int size, void* user);

typedef struct Coder {
  const char* name;      /* the caller's text, not copied */
  void* user;            /* handed to the hooks */
  CoderFunction encode;
  CoderFunction decode;
  CoderHook encode_hook; /* called instead of encode when set */
  CoderHook decode_hook; /* called instead of decode when set */
} Coder;

/* "HEX", "URL", "BASE64" or "B64", in any case; null for any other name. */
Coder* Coder_new(const char* name, void* user);
int Coder_encode(Coder* coder, const void* source, int count, void* destination, int size);
int Coder_decode(Coder* coder, const void* text, int count, void* destination, int size);
void Coder_delete(Coder* coder);

/* ---- MD5 (RFC 1321) ------------------------------------------------------ */

typedef struct MD5Context {
  uint32_t state[4];
  uint32_t count[2]; /* message bits modulo 2^64, low word first */
  unsigned char buffer[64];
} MD5Context;

MD5Context* MD5_init(MD5Context* context);
void MD5_update(MD5Context* context, const void* data, unsigned int length);
/* Writes the digest and then zeroes the whole context. */
void MD5_final(MD5Context* context, unsigned char digest[16]);
void MD5_String(const char* text, unsigned char digest[16]);
void MD5_Bytes(const void* data, unsigned int length, unsigned char digest[16]);
/* 1 on success, 0 (digest untouched) when the file cannot be opened. */
int MD5_File(const char* path, unsigned char digest[16]);
/* 32 lower-case digits and a NUL into TEXT (33 bytes); returns 32. */
int MD5_BinResultConvert(const unsigned char digest[16], char* text);
/* Up to 16 two-digit fields into DIGEST; the bytes converted, -1 for an empty text. */
int MD5_StrResultConvert(const char* text, unsigned char digest[16]);
void Encode(unsigned char* output, const uint32_t* input, unsigned int length);
void Decode(uint32_t* output, const unsigned char* input, unsigned int length);
void MD5Transform(uint32_t state[4], const unsigned char block[64]);

/* ---- RC4 ---------------------------------------------------------------- */

typedef struct RC4State {
  int32_t i;
  int32_t j;
  int32_t S[256];
} RC4State;

RC4State* RC4_new(const void* key, int key_length);
void RC4_setup(RC4State* state, const void* key, int key_length);
RC4State* RC4_crypt(RC4State* state, void* data, int length);
RC4State* RC4_cryptEx(RC4State* state, const void* input, int length, void* output);
void RC4_delete(RC4State* state);

#ifdef __cplusplus
}
#endif

#endif /* TOLMARA_VANTREL_H */
