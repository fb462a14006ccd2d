#include "session.h"

#include <utility>

namespace palmsim {

Session::Session(const DosDrives* drives, const Faults& faults, Send send, Observe observe)
    : handler_(drives),
      faults_(faults),
      send_(std::move(send)),
      observe_(std::move(observe)),
      decoder_([this](const DecodedRequest& request) { OnRequest(request); }) {
  last_reply_.reserve(2 * filer::kDataRoom + 64);
  outgoing_.reserve(2 * filer::kDataRoom + 64);
}

void Session::OnBytes(const uint8_t* data, size_t size) { decoder_.Feed(data, size); }

void Session::OnRequest(const DecodedRequest& request) {
  if (observe_) observe_(request);
  // A silent far end hears everything and answers nothing; a request it heard is not
  // "answered", so the client's retry is carried out once the silence ends.
  if (faults_.Silent()) return;
  if (answered_ && request.function == last_function_ && request.count == last_count_) {
    SendReply();
    return;
  }
  const Reply reply = handler_.Handle(request);
  EncodeReply(reply, &last_reply_);
  answered_ = true;
  last_function_ = request.function;
  last_count_ = request.count;
  SendReply();
}

void Session::SendReply() {
  outgoing_ = last_reply_;
  FaultPlan plan = faults_.Apply(&outgoing_);
  if (plan.drop) return;
  if (!plan.garbage.empty())
    outgoing_.insert(outgoing_.begin(), plan.garbage.begin(), plan.garbage.end());
  send_(outgoing_.data(), outgoing_.size());
}

}  // namespace palmsim
