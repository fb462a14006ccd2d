// The link's exceptions. EFilerException and ETimeoutException are siblings below one base
// that carries the message: a transaction retries after ETimeoutException only, and the
// connect command handles EFilerException only. EInOutError stands for a failure of the
// local file system (a full disk, an unreadable file) or of the trace file.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace filer {

class ELinkError : public std::runtime_error {
 public:
  explicit ELinkError(const std::string& message) : std::runtime_error(message) {}
};

class EFilerException : public ELinkError {
 public:
  // reason, when given, says why in the system's words (a port that cannot be opened:
  // "/dev/ttyUSB0: Permission denied"); the message itself stays as the table has it.
  explicit EFilerException(const std::string& message, std::string reason = {})
      : ELinkError(message), reason_(std::move(reason)) {}
  // The message with this id from the string table, "%s" filled with arg.
  static EFilerException FromId(int id, const std::string& arg = {});
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A request the client refuses to send (a path longer than a request can carry): nothing
// went out, and the link is as it was.
class ERequestRefused : public EFilerException {
 public:
  explicit ERequestRefused(const std::string& message) : EFilerException(message) {}
};

class ETimeoutException : public ELinkError {
 public:
  explicit ETimeoutException(const std::string& message) : ELinkError(message) {}
  static ETimeoutException FromId(int id, const std::string& arg = {});
};

class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(const std::string& message) : std::runtime_error(message) {}
};

// What a user is shown for e: its message, and where it has a reason, a full stop and the
// reason on the lines below. The caller ends the text with its own full stop, as for a
// message alone.
std::string ShownMessage(const std::exception& e);

}  // namespace filer
