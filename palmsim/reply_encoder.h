// The far end's writing of replies: one whole reply frame built into one buffer (preamble,
// stuffed header and payload in the form the function code gives a reply, trailer, CRC),
// so that it can go out with one write.
#pragma once

#include <cstdint>
#include <vector>

namespace palmsim {

// What a reply says; the function code picks its payload form.
struct Reply {
  uint8_t function = 0;
  uint8_t count = 0;
  uint8_t status = 0;
  uint16_t size = 0;              // sized, block and entry forms
  const uint8_t* data = nullptr;  // size bytes, block and entry forms
  uint8_t flag = 0;               // entry form: 01 an entry is delivered, 00 no more entries
};

// Replaces out's contents with the frame of reply (out's capacity is kept, so a reused
// buffer allocates nothing). Returns false, leaving out empty, for a code outside the table.
bool EncodeReply(const Reply& reply, std::vector<uint8_t>* out);

}  // namespace palmsim
