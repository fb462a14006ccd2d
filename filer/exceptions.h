// The link's exceptions. EFilerException and ETimeoutException are siblings below one base
// that carries the message: a transaction retries after ETimeoutException only, and the
// connect command handles EFilerException only. EInOutError stands for a failure of the
// local file system (a full disk, an unreadable file) or of the trace file.
#pragma once

#include <stdexcept>
#include <string>

namespace filer {

class ELinkError : public std::runtime_error {
 public:
  explicit ELinkError(const std::string& message) : std::runtime_error(message) {}
};

class EFilerException : public ELinkError {
 public:
  explicit EFilerException(const std::string& message) : ELinkError(message) {}
  // The message with this id from the string table, "%s" filled with arg.
  static EFilerException FromId(int id, const std::string& arg = {});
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

}  // namespace filer
