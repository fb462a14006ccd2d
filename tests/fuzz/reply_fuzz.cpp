// Feeds arbitrary bytes to the client as the far end's replies: the reply parser, the
// transaction loop and the directory search must never read or store out of bounds, and
// must always end (with a result or one of the link's exceptions).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../filer/frames.h"
#include "../filer/memory_line.h"
#include "filer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  filer::TFiler filer;
  auto line = test::AttachMemoryLine(filer);
  line->input.assign(data, data + size);
  line->read_chunk = 1 + (size % 7);  // vary how the input is split across reads
  try {
    filer.OpenPort();
    for (int i = 0; i < 64 && !line->input.empty(); ++i) {
      filer::PacketResult result = filer.ReceivePacket();
      if ((result == filer::PacketResult::kReceived ||
           result == filer::PacketResult::kNoMoreEntries) &&
          (filer.Packet().Function == filer::fnReadBlock ||
           filer.Packet().Function == filer::fnFindNext) &&
          filer.Packet().Size > filer::kDataRoom)
        std::abort();  // a reply accepted with more data than Data holds
    }
  } catch (const filer::ELinkError&) {
  }
  // The same bytes as answers to a whole listing.
  filer::TFiler lister;
  auto line2 = test::AttachMemoryLine(lister);
  try {
    // Connected by a well-formed answer, so that the listing reads the fuzzed bytes.
    line2->replies.push_back(test::Frame(filer::fnConnect, 0, 0, test::Zeros(2)));
    lister.Connect(1);
    line2->input.assign(data, data + size);
    filer::TFileList list;
    lister.ReadDirectory("C:\\*.*", list);
    for (const auto& e : list)
      if (e.Name.size() > 14) std::abort();
  } catch (const filer::ELinkError&) {
  }
  return 0;
}
