// MD5, RC4 and Base64 of libvantrel.so against OpenSSL's libcrypto, in one run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <random>
#include <vector>

#include "ratio_report.h"
#include "runtime/vantrel.h"

namespace {

// Input sizes passed as benchmark arguments. They also appear in the run names that main matches,
// such as "MD5Ours/1048576".
constexpr int kKiB = 1024, kMiB = 1024 * 1024;
// A fixed 16-byte key shared by both RC4 implementations, so each runs the same key schedule.
constexpr unsigned char kKey[16] = {'K', 'd', '8', '$', 'w', 'q', '5', '1', 'r', '!', 'T', 'z', '@', 'G', 'h', '2'};

// The fixed seed gives the same bytes for a given count on every call, so ours and OpenSSL's hash
// or cipher identical data. Each byte is the low eight bits of one generator output.
std::vector<unsigned char> RandomBytes(size_t count) {
  std::mt19937 generator(12345);
  std::vector<unsigned char> bytes(count);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
  return bytes;
}

// Bytes per iteration times iterations. The reporter turns this into bytes_per_second, which the
// ratio table reads.
void SetBytes(benchmark::State& state, int64_t per_iteration) {
  state.SetBytesProcessed(state.iterations() * per_iteration);
}

// The whole buffer is hashed each iteration. DoNotOptimize keeps the digest, and so the hashing,
// from being dropped.
void MD5Ours(benchmark::State& state) {
  const auto data = RandomBytes(state.range(0));
  unsigned char digest[16];
  for (auto _ : state) {
    MD5_Bytes(data.data(), static_cast<unsigned>(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  SetBytes(state, state.range(0));
}

void MD5OpenSSL(benchmark::State& state) {
  const auto data = RandomBytes(state.range(0));
  unsigned char digest[16];
  for (auto _ : state) {
    MD5(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  SetBytes(state, state.range(0));
}

// Encrypts in place, and the cipher state carries over between iterations. Each iteration
// continues the keystream instead of restarting it, which matches the OpenSSL side.
void RC4Ours(benchmark::State& state) {
  auto data = RandomBytes(state.range(0));
  RC4State cipher;
  RC4_setup(&cipher, kKey, sizeof kKey);
  for (auto _ : state) {
    RC4_crypt(&cipher, data.data(), static_cast<int>(data.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state, state.range(0));
}

void RC4OpenSSL(benchmark::State& state) {
  auto data = RandomBytes(state.range(0));
  RC4_KEY cipher;
  RC4_set_key(&cipher, sizeof kKey, kKey);
  for (auto _ : state) {
    // OpenSSL's RC4 also works in place here: input and output are the same buffer.
    RC4(&cipher, data.size(), data.data(), data.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, state.range(0));
}

void Base64EncodeOurs(benchmark::State& state) {
  const auto data = RandomBytes(kMiB);
  // Room for the encoding: 1048576 / 3 * 4 + 8 = 1398108. The output needs 349526 * 4 = 1398104
  // characters plus the terminator EVP_EncodeBlock writes.
  std::vector<char> text(kMiB / 3 * 4 + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64_Encode(data.data(), kMiB, text.data(), static_cast<int>(text.size())));
  SetBytes(state, kMiB);
}

void Base64EncodeOpenSSL(benchmark::State& state) {
  const auto data = RandomBytes(kMiB);
  std::vector<unsigned char> text(kMiB / 3 * 4 + 8);
  for (auto _ : state) benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), data.data(), kMiB));
  SetBytes(state, kMiB);
}

// Encodes with OpenSSL once, so both decoders get identical input. The resize to the returned
// length drops the terminator and the spare room.
std::vector<unsigned char> EncodedMiB() {
  const auto data = RandomBytes(kMiB);
  std::vector<unsigned char> text(kMiB / 3 * 4 + 8);
  text.resize(EVP_EncodeBlock(text.data(), data.data(), kMiB));
  return text;
}

void Base64DecodeOurs(benchmark::State& state) {
  const auto text = EncodedMiB();
  // The 8 spare bytes are needed because EVP_DecodeBlock counts padding: 1398104 characters decode
  // to 349526 * 3 = 1048578 bytes, two more than 1 MiB.
  std::vector<unsigned char> data(kMiB + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(Base64_Decode(text.data(), static_cast<int>(text.size()), data.data(),
                                           static_cast<int>(data.size())));
  // Decode throughput is counted in input characters, not in decoded bytes.
  SetBytes(state, static_cast<int64_t>(text.size()));
}

void Base64DecodeOpenSSL(benchmark::State& state) {
  const auto text = EncodedMiB();
  std::vector<unsigned char> data(kMiB + 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(EVP_DecodeBlock(data.data(), text.data(), static_cast<int>(text.size())));
  SetBytes(state, static_cast<int64_t>(text.size()));
}

BENCHMARK(MD5Ours)->Arg(64)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(MD5OpenSSL)->Arg(64)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(RC4Ours)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(RC4OpenSSL)->Arg(kKiB)->Arg(kMiB);
BENCHMARK(Base64EncodeOurs);
BENCHMARK(Base64EncodeOpenSSL);
BENCHMARK(Base64DecodeOurs);
BENCHMARK(Base64DecodeOpenSSL);

}  // namespace

// A goal of 0 prints the ratio without judging it; the other rows are marked met or MISSED.
int main(int argc, char** argv) {
  using tolmara::bench::RatioGoal;
  return tolmara::bench::RunAndReportRatios(
      argc, argv,
      {
          {"MD5 64 B", "MD5Ours/64", "MD5OpenSSL/64", 0},
          {"MD5 1 KiB", "MD5Ours/1024", "MD5OpenSSL/1024", 0},
          {"MD5 1 MiB", "MD5Ours/1048576", "MD5OpenSSL/1048576", 0.9},
          {"RC4 1 KiB", "RC4Ours/1024", "RC4OpenSSL/1024", 0},
          {"RC4 1 MiB", "RC4Ours/1048576", "RC4OpenSSL/1048576", 0.8},
          {"Base64 encode 1 MiB", "Base64EncodeOurs", "Base64EncodeOpenSSL", 1.0},
          {"Base64 decode 1 MiB", "Base64DecodeOurs", "Base64DecodeOpenSSL", 1.0},
      });
}
