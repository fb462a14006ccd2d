/*
 * Builds link exceptions from string table ids and composes the text a user sees for an exception.
 */
#include "exceptions.h"

#include "string_table.h"

namespace filer {

EFilerException EFilerException::FromId(int id, const std::string& arg) {
  return EFilerException(FmtLoadStr(id, arg));
}

std::string ShownMessage(const std::exception& e) {
  // The cast gives null for other exception types, ETimeoutException included, and those show
  // what() alone.
  const auto* filer_error = dynamic_cast<const EFilerException*>(&e);
  if (!filer_error || filer_error->reason().empty()) return e.what();
  return std::string(e.what()) + ".\n" + filer_error->reason();
}

ETimeoutException ETimeoutException::FromId(int id, const std::string& arg) {
  return ETimeoutException(FmtLoadStr(id, arg));
}

}  // namespace filer
