// A far end that serves a host directory as drive C the way the real one does, and lies
// where a test tells it to: a directory search delivers names of the test's choosing
// (with a slash, "..", a NUL byte, twice the same name), a chosen request is answered
// with a chosen DOS status and nothing done, or the far end goes silent at a chosen
// request. Its Script() plays it over a HostilePeer:
//
//   test::HostileDrive drive(dir);
//   drive.ListAlso("C:\\SUB\\*.*", {test::HostileDrive::File("../../VICT.TXT", 5)});
//   drive.Refuse({filer::fnOpenWrite, "C:\\KEEP.TXT"}, 4);
//   drive.Silent({filer::fnReadBlock, "", 3});  // the third block request, for good
//   test::HostilePeer peer(drive.Script());
//
// Rules are set before the peer starts; Seen() may be read while it runs.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dos_drive.h"
#include "hostile_peer.h"
#include "reply_encoder.h"
#include "request_handler.h"

namespace test {

class HostileDrive {
 public:
  // Which requests a rule applies to: those with this function code, carrying this name
  // (compared without regard to case; empty: any name), and of those the nth (counted
  // from 1; 0: every one). A retransmission is not counted again.
  struct Match {
    uint8_t function = 0;
    std::string name;
    int nth = 0;
  };

  explicit HostileDrive(const std::string& host_dir) : state_(std::make_shared<State>(host_dir)) {}

  static palmsim::DosEntry File(const std::string& name, uint32_t size,
                                uint32_t date_time = 0x21210000) {
    return {name, 0x20, date_time, size};
  }
  static palmsim::DosEntry Dir(const std::string& name, uint32_t date_time = 0x21210000) {
    return {name, 0x10, date_time, 0};
  }

  // A search started with this name (find-first, "C:\SUB\*.*") delivers these entries
  // after the real ones.
  HostileDrive& ListAlso(const std::string& search, std::vector<palmsim::DosEntry> extra) {
    state_->lies[Key(search)] = {false, std::move(extra)};
    return *this;
  }
  // ... or instead of the real ones; the find-first reply then carries status.
  HostileDrive& ListInstead(const std::string& search, std::vector<palmsim::DosEntry> entries,
                            uint8_t status = 0) {
    state_->lies[Key(search)] = {true, std::move(entries), status};
    return *this;
  }
  // Matching requests are answered in their usual form with status, and nothing is done:
  // no file is opened, written, deleted or made. A refused find-first starts no search:
  // its find-nexts then deliver no entry, with the same status.
  HostileDrive& Refuse(Match match, uint8_t status) {
    state_->rules.push_back({std::move(match), Rule::kRefuse, status});
    return *this;
  }
  // The matching request gets no answer and is not carried out; with for_good, nothing
  // after it is answered either (a cable pulled), else its retransmission is served.
  HostileDrive& Silent(Match match, bool for_good = true) {
    state_->rules.push_back({std::move(match), for_good ? Rule::kSilentForGood : Rule::kSilent});
    return *this;
  }

  HostilePeer::Script Script() const {
    auto state = state_;
    return [state](const palmsim::DecodedRequest& r) { return state->Answer(r); };
  }

  // Every request seen, in order, as "function name" ("18 C:\*.*", "9 ").
  std::vector<std::string> Seen() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
  }

 private:
  static std::string Key(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }

  struct Lie {
    bool instead = false;
    std::vector<palmsim::DosEntry> entries;
    uint8_t status = 0;
  };
  struct Rule {
    Match match;
    enum Kind { kRefuse, kSilent, kSilentForGood } kind;
    uint8_t status = 0;
    int seen = 0;  // matching requests so far
  };

  struct State {
    explicit State(const std::string& dir) : drives({{'C', dir}}), handler(&drives) {}

    PeerReply Answer(const palmsim::DecodedRequest& r) {
      const std::string name(r.Name());
      {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::to_string(r.function) + " " + name);
      }
      if (gone) return {};
      // A retransmission gets the reply it was given, and counts for no rule again.
      if (answered && r.function == last_function && r.count == last_count) return {last};
      const Rule* rule = nullptr;
      for (Rule& candidate : rules) {
        if (candidate.match.function != r.function) continue;
        if (!candidate.match.name.empty() && Key(candidate.match.name) != Key(name)) continue;
        ++candidate.seen;
        if (!rule && (candidate.match.nth == 0 || candidate.match.nth == candidate.seen))
          rule = &candidate;
      }
      Bytes reply;
      if (rule && rule->kind != Rule::kRefuse) {
        if (rule->kind == Rule::kSilentForGood) gone = true;
        answered = false;
        return {};
      }
      if (rule) {
        reply = HostilePeer::Normal(r, rule->status);
        if (r.function == filer::fnFindFirst) {
          found.clear();
          next = 0;
          search_status = rule->status;
        }
      } else if (r.function == filer::fnFindFirst) {
        reply = FindFirst(r, name);
      } else if (r.function == filer::fnFindNext) {
        reply = FindNext(r);
      } else {
        reply = Encode(handler.Handle(r));
      }
      answered = true;
      last_function = r.function;
      last_count = r.count;
      last = reply;
      return {reply};
    }

    Bytes FindFirst(const palmsim::DecodedRequest& r, const std::string& name) {
      found.clear();
      next = 0;
      uint8_t status = drives.Find(name, &found);
      auto lie = lies.find(Key(name));
      if (lie != lies.end()) {
        if (lie->second.instead) {
          found = lie->second.entries;
          status = lie->second.status;
        } else {
          found.insert(found.end(), lie->second.entries.begin(), lie->second.entries.end());
        }
      }
      search_status = status == 0 ? 18 : status;
      return HostilePeer::Normal(r, status);
    }

    Bytes FindNext(const palmsim::DecodedRequest& r) {
      if (next >= found.size()) return HostilePeer::Normal(r, search_status);
      const palmsim::DosEntry& e = found[next++];
      const Bytes record =
          EntryRecord(e.attr, e.date_time, e.size, Bytes(e.name.begin(), e.name.end()));
      return Frame(r.function, r.count, 0, EntryBody(record, 1));
    }

    static Bytes Encode(const palmsim::Reply& reply) {
      std::vector<uint8_t> out;
      palmsim::EncodeReply(reply, &out);
      return out;
    }

    palmsim::DosDrives drives;
    palmsim::RequestHandler handler;
    std::map<std::string, Lie> lies;
    std::vector<Rule> rules;
    std::vector<palmsim::DosEntry> found;  // the search in hand
    size_t next = 0;
    uint8_t search_status = 18;  // what a find-next past the end says
    bool gone = false;
    bool answered = false;
    uint8_t last_function = 0, last_count = 0;
    Bytes last;
    std::mutex mutex;  // guards seen
    std::vector<std::string> seen;
  };

  std::shared_ptr<State> state_;
};

}  // namespace test
