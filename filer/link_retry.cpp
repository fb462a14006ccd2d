#include "link_retry.h"

namespace filer {

void ReconnectAfterLinkFailure(TFiler& filer) {
  try {
    if (filer.PortOpen) filer.GetPacket(fnCloseFile, 0, filer.Data.data());
  } catch (const ELinkError&) {
    // The link is broken; connecting again below decides whether it can go on.
  }
  filer.Connected = false;
  filer.Connect(filer.PortNumber);
}

bool IsLinkFailureResult(OperationResult code) {
  return code == orBlockFailed || code == orOpenFailed || code == orWriteFailed;
}

OperationResult TransferWithLinkRetries(TFiler& filer, int retries,
                                        const std::function<OperationResult()>& transfer) {
  for (int attempt = 0;; ++attempt) {
    try {
      if (attempt > 0) ReconnectAfterLinkFailure(filer);
      const OperationResult code = transfer();
      if (!IsLinkFailureResult(code) || attempt >= retries) return code;
    } catch (const ELinkError&) {
      if (attempt >= retries) throw;
    }
  }
}

void WithLinkRetries(TFiler& filer, int retries, const std::function<void()>& step) {
  TransferWithLinkRetries(filer, retries, [&] {
    step();
    return orReceived;
  });
}

}  // namespace filer
