#include "link_retry.h"

#include "search_check.h"

namespace filer {

void ReconnectAfterLinkFailure(TFiler& filer) {
  try {
    if (filer.IsPortOpen()) filer.GetPacket(fnCloseFile, 0, nullptr);
  } catch (const ELinkError&) {
    // The link is broken; connecting again below decides whether it can go on.
  }
  filer.MarkLinkDown();
  filer.Connect(filer.PortNumber);
}

bool IsLinkFailureResult(OperationResult code) {
  return code == OperationResult::kBlockFailed || code == OperationResult::kOpenFailed ||
         code == OperationResult::kWriteFailed;
}

OperationResult TransferWithLinkRetries(TFiler& filer, int retries,
                                        const std::function<OperationResult()>& transfer) {
  for (int attempt = 0;; ++attempt) {
    try {
      if (attempt > 0) ReconnectAfterLinkFailure(filer);
      const OperationResult code = transfer();
      if (!IsLinkFailureResult(code) || attempt >= retries) return code;
    } catch (const ESearchFailed&) {
      // The palmtop answered; a fresh connection would get the same answer.
      throw;
    } catch (const ELinkError&) {
      if (attempt >= retries) throw;
    }
  }
}

void WithLinkRetries(TFiler& filer, int retries, const std::function<void()>& step) {
  TransferWithLinkRetries(filer, retries, [&] {
    step();
    return OperationResult::kReceived;
  });
}

}  // namespace filer
