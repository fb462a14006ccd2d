// Remote directory operations of TFiler: the directory search (find-first, find-next and
// the whole listing), deleting an entry and making a directory.
#include <cstring>

#include "filer.h"
#include "string_table.h"

namespace filer {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

PacketResult TFiler::PathRequest(uint8_t code, const std::string& path) {
  if (path.size() > static_cast<size_t>(kMaxRequestData))
    throw ERequestRefused(
        FmtLoadStr(21, {std::to_string(path.size()), std::to_string(kMaxRequestData)}));
  std::memcpy(Data.data(), path.data(), path.size());
  return GetPacket(code, static_cast<uint16_t>(path.size()), Data.data());
}

PacketResult TFiler::FindFirst(const std::string& path) {
  PathRequest(fnFindFirst, path);
  SearchStatus = Status;
  return prSuccess;
}

OperationResult TFiler::FindNext() {
  const PacketResult result = GetPacket(fnFindNext, 0, Data.data());
  if (result == prNoMoreEntries) return orNoMoreEntries;
  // A reply that is malformed or answers another request carries no entry.
  if (result != prSuccess) throw EFilerException::FromId(18);
  const uint8_t* name = Data.data() + kEntryNameAt;
  size_t length = 0;
  while (length < kEntryNameWidth && name[length] != 0) ++length;
  FoundName.assign(reinterpret_cast<const char*>(name), length);
  FoundDateTime = Le32(Data.data() + kEntryDateTimeAt);
  FoundSize = Le32(Data.data() + kEntrySizeAt);
  FoundAttr = Data[kEntryAttrAt];
  return orEntryFound;
}

void TFiler::ReadDirectory(const std::string& path, TFileList& list) {
  ReadDirectory(path, list, nullptr);
}

bool TFiler::ReadDirectory(const std::string& path, TFileList& list,
                           const std::function<bool(size_t entries)>& between) {
  if (!Connected) throw EFilerException::FromId(17);
  FindFirst(path);
  size_t entries = 0;
  while (FindNext() != orNoMoreEntries) {
    // A DOS directory never holds this many entries: a far end that never ends its
    // listing would otherwise be read for ever.
    if (++entries > kMostDirectoryEntries)
      throw EFilerException::FromId(22, std::to_string(kMostDirectoryEntries));
    TFileListEntry entry;
    entry.Name = FoundName;
    entry.Object.Init(FoundAttr, FoundDateTime, FoundSize);
    list.push_back(std::move(entry));
    if (between && !between(list.size())) return false;
  }
  return true;
}

bool TFiler::DeleteEntry(const std::string& path) {
  PathRequest(fnDelete, path);
  return true;
}

bool TFiler::MakeDirectory(const std::string& path) {
  PathRequest(fnMakeDir, path);
  return true;
}

}  // namespace filer
