// Another try after a failure of the link. A noisy line can break a transfer past the
// packet layer's three attempts; the step is then run again on a fresh connection: what
// the broken attempt left open on the palmtop is closed (a failure of that is ignored),
// the link is connected again and the step starts over from its beginning. Only failures
// of the link (ELinkError: time-outs, broken frames, the fatal data error) are retried;
// local failures, a stop by the user and a search the palmtop answered as failed
// (ESearchFailed) are not.
#pragma once

#include <functional>
#include <string>

#include "filer.h"

namespace filer {

// Closes what a broken attempt left open and connects again on the same port. Raises
// what Connect raises.
void ReconnectAfterLinkFailure(TFiler& filer);

// Runs step; after an ELinkError reconnects and runs it again, up to retries more times.
// A reconnect that fails counts as a failed try. Raises the last ELinkError when every
// try failed, and whatever else step raises at once.
void WithLinkRetries(TFiler& filer, int retries, const std::function<void()>& step);

// True for a result of GetFile or PutFile that tells of an exchange the link broke
// (3: a block not answered properly, 13: the opening request failed, 17: a block not
// taken), as opposed to a local failure (12, 16), a stop (20) or success (15, 18).
bool IsLinkFailureResult(OperationResult code);

// Runs transfer (a GetFile or PutFile call, which starts the file from its beginning)
// and, while it ends in a link failure (an ELinkError or a result of
// IsLinkFailureResult), reconnects and runs it again, up to retries more times. Returns
// the last result; raises the last ELinkError when the last try ended in one, and
// whatever else transfer raises at once.
OperationResult TransferWithLinkRetries(TFiler& filer, int retries,
                                        const std::function<OperationResult()>& transfer);

}  // namespace filer
