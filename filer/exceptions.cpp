#include "exceptions.h"

#include "string_table.h"

namespace filer {

EFilerException EFilerException::FromId(int id, const std::string& arg) {
  return EFilerException(FmtLoadStr(id, arg));
}

ETimeoutException ETimeoutException::FromId(int id, const std::string& arg) {
  return ETimeoutException(FmtLoadStr(id, arg));
}

}  // namespace filer
