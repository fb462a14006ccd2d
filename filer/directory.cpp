// Remote directory operations of TFiler: the directory search (find-first, find-next and
// the whole listing), deleting an entry and making a directory.
#include <cstring>

#include "filer.h"
#include "local_name.h"
#include "search_check.h"
#include "string_table.h"

namespace filer {
namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

PacketResult TFiler::PathRequest(uint8_t code, const std::string& path) {
  // A path the palmtop cannot hold names nothing there: sent with a stand-in for the
  // missing character, it could name another file.
  const std::optional<std::string> bytes = CodePage.ToDos(path);
  if (!bytes) throw ERequestRefused(FmtLoadStr(23, {Printable(path), CodePage.WhyNotDos(path)}));
  if (bytes->size() > static_cast<size_t>(kMaxRequestData))
    throw ERequestRefused(
        FmtLoadStr(21, {std::to_string(bytes->size()), std::to_string(kMaxRequestData)}));
  std::memcpy(packet_.Data.data(), bytes->data(), bytes->size());
  return GetPacket(code, static_cast<uint16_t>(bytes->size()), packet_.Data.data());
}

PacketResult TFiler::FindFirst(const std::string& path) {
  PathRequest(fnFindFirst, path);
  SearchStatus = packet_.Status;
  return PacketResult::kSuccess;
}

OperationResult TFiler::FindNext() {
  const PacketResult result = GetPacket(fnFindNext, 0, nullptr);
  if (result == PacketResult::kNoMoreEntries) return OperationResult::kNoMoreEntries;
  // A reply that is malformed or answers another request carries no entry.
  if (result != PacketResult::kSuccess) throw EFilerException::FromId(18);
  const uint8_t* name = packet_.Data.data() + kEntryNameAt;
  size_t length = 0;
  while (length < kEntryNameWidth && name[length] != 0) ++length;
  FoundName = CodePage.ToUtf8(std::string_view(reinterpret_cast<const char*>(name), length));
  FoundDateTime = Le32(packet_.Data.data() + kEntryDateTimeAt);
  FoundSize = Le32(packet_.Data.data() + kEntrySizeAt);
  FoundAttr = packet_.Data[kEntryAttrAt];
  return OperationResult::kEntryFound;
}

void TFiler::ReadDirectory(const std::string& path, TFileList& list) {
  ReadDirectory(path, list, nullptr);
}

bool TFiler::ReadDirectory(const std::string& path, TFileList& list,
                           const std::function<bool(size_t entries)>& between) {
  if (!Connected) throw EFilerException::FromId(17);
  FindFirst(path);
  const size_t first = list.size();
  size_t entries = 0;
  while (FindNext() != OperationResult::kNoMoreEntries) {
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
  // The last reply is the one that ended the search.
  CheckSearchAnswer(path, list, first, SearchStatus, packet_.Status);
  return true;
}

bool TFiler::DeleteEntry(const std::string& path) {
  PathRequest(fnDelete, path);
  TFileList left;
  ReadDirectory(path, left);
  return left.empty();
}

bool TFiler::MakeDirectory(const std::string& path) {
  PathRequest(fnMakeDir, path);
  TFileList found;
  ReadDirectory(path, found);
  return found.size() == 1 && found[0].Object.Attributes().Contains(TFileAttr::ftDirectory);
}

}  // namespace filer
