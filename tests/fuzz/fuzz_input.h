// Cutting one fuzz input into the pieces a harness needs. Every piece may
// hold any byte; when the input runs out the remaining pieces are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
};

inline std::uint8_t takeByte(FuzzInput& input) {
  if (input.size == 0) return 0;
  const std::uint8_t byte = input.data[0];
  ++input.data;
  --input.size;
  return byte;
}

// A text of up to 255 bytes, its length given by the byte in front of it.
inline std::string takeShortText(FuzzInput& input) {
  std::size_t length = takeByte(input);
  if (length > input.size) length = input.size;
  std::string text(reinterpret_cast<const char*>(input.data), length);
  input.data += length;
  input.size -= length;
  return text;
}

// The bytes up to the next zero byte, which is used up but not returned.
inline std::string takeUntilZero(FuzzInput& input) {
  std::size_t length = 0;
  while (length < input.size && input.data[length] != 0) ++length;
  std::string text(reinterpret_cast<const char*>(input.data), length);
  const std::size_t used = length < input.size ? length + 1 : length;
  input.data += used;
  input.size -= used;
  return text;
}

inline std::string takeRest(FuzzInput& input) {
  std::string text(reinterpret_cast<const char*>(input.data), input.size);
  input.data += input.size;
  input.size = 0;
  return text;
}

// A broken property is a crash, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)
