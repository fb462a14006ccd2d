// Which way a transfer goes over the cable.
#pragma once

namespace filer {

enum class TransferDirection {
  kReceive,  // palmtop to PC
  kSend,     // PC to palmtop
};

}  // namespace filer
