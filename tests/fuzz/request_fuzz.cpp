// Feeds arbitrary bytes, in pieces of varying size, to the far end's request decoder: it
// must never read or write out of bounds, and every request it delivers must be one the
// function table allows, with its data inside its payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "request_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  palmsim::RequestDecoder decoder([](const palmsim::DecodedRequest& r) {
    filer::FunctionForms forms{};
    if (!filer::FormsOf(r.function, &forms)) std::abort();
    if (r.size > filer::kMaxRequestData) std::abort();
    auto d = r.Data();
    if (!d.empty() &&
        (d.data() < r.payload.data() || d.data() + d.size() > r.payload.data() + r.payload.size()))
      std::abort();
  });
  size_t step = size ? 1 + data[0] % 13 : 1;
  for (size_t at = 0; at < size; at += step) decoder.Feed(data + at, std::min(step, size - at));
  return 0;
}
