#include "platform/linux/text/code_set_conversion.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

namespace platform::linux_layer {

namespace {

// Opening a converter loads a gconv module; keep the last one and reuse it,
// since the progress lines are fetched again and again.
struct CachedConverter {
  std::string codeSet;
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
};

CachedConverter cachedConverter;

iconv_t converterFor(const char* codeSet) {
  if (cachedConverter.handle != reinterpret_cast<iconv_t>(-1) && cachedConverter.codeSet == codeSet) {
    return cachedConverter.handle;
  }
  if (cachedConverter.handle != reinterpret_cast<iconv_t>(-1)) iconv_close(cachedConverter.handle);
  cachedConverter.codeSet = codeSet;
  cachedConverter.handle = iconv_open(codeSet, "UTF-8");
  return cachedConverter.handle;
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, so that a bad byte is skipped alone).
std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool isUtf8Name(const char* codeSet) {
  return strcasecmp(codeSet, "UTF-8") == 0 || strcasecmp(codeSet, "UTF8") == 0;
}

}  // namespace

std::string convertFromUtf8(const char* text, std::size_t length, const char* codeSet, bool* complete) {
  if (complete != nullptr) *complete = true;
  if (isUtf8Name(codeSet)) return std::string(text, length);
  iconv_t converter = converterFor(codeSet);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text, length);

  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string result;
  char chunk[256];
  char* in = const_cast<char*>(text);
  std::size_t inLeft = length;
  while (true) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    // A null input flushes a stateful code set's pending output.
    const std::size_t done = inLeft > 0 ? iconv(converter, &in, &inLeft, &out, &outLeft)
                                        : iconv(converter, nullptr, nullptr, &out, &outLeft);
    const int error = errno;
    result.append(chunk, static_cast<std::size_t>(out - chunk));
    if (done != static_cast<std::size_t>(-1)) {
      if (inLeft == 0 && out == chunk) break;
      continue;
    }
    if (error == E2BIG) continue;
    // A character the code set lacks (EILSEQ), or a sequence cut short at
    // the end (EINVAL): show "?" in its place and go on after it.
    result.push_back('?');
    if (complete != nullptr) *complete = false;
    const std::size_t skip = utf8SequenceLength(static_cast<unsigned char>(*in));
    const std::size_t step = skip < inLeft ? skip : inLeft;
    in += step;
    inLeft -= step;
  }
  return result;
}

bool isUsableCodeSet(const char* codeSet) {
  if (isUtf8Name(codeSet)) return true;
  iconv_t probe = iconv_open(codeSet, "UTF-8");
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  std::string ascii = "\r\n";
  for (char c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
  bool complete = false;
  return convertFromUtf8(ascii.data(), ascii.size(), codeSet, &complete) == ascii && complete;
}

}  // namespace platform::linux_layer
