#include "put_cleanup.h"

#include "filer.h"
#include "local_name.h"

namespace filer {
namespace {

const TFileObject* FileIn(const TFileList& list) {
  for (const auto& entry : list)
    if (!entry.Object.Attributes().Contains(TFileAttr::ftDirectory)) return &entry.Object;
  return nullptr;
}

}  // namespace

RemoteBefore RemoteBefore::Of(const TFileObject* entry) {
  if (!entry) return {};
  return {true, entry->Size(), entry->DateTime};
}

RemoteBefore LookBeforePut(TFiler& filer, const std::string& remote_path) {
  TFileList found;
  filer.ReadDirectory(remote_path, found);
  return RemoteBefore::Of(FileIn(found));
}

PutCleanUpResult CleanUpFailedPut(TFiler& filer, const std::string& remote_path,
                                  const RemoteBefore& before) {
  const std::string shown = Printable(remote_path);
  const std::string may_be_left = "an incomplete " + shown + " may be left on the palmtop";
  try {
    // The close's reply is not needed: a palmtop that has no file open answers it as well.
    filer.GetPacket(fnCloseFile, 0, nullptr);
    TFileList now;
    filer.ReadDirectory(remote_path, now);
    const TFileObject* entry = FileIn(now);
    if (!entry) return {PutCleanUp::kNoFile, "no incomplete file is left on the palmtop"};
    if (before.existed && entry->Size() == before.size && entry->DateTime == before.date_time)
      return {PutCleanUp::kUnchanged, shown + " on the palmtop is unchanged"};
    if (filer.DeleteEntry(remote_path))
      return {PutCleanUp::kRemoved, "no incomplete file is left on the palmtop"};
    return {PutCleanUp::kStillThere, may_be_left};
  } catch (const std::exception&) {
    // The link failed (or a stop came) while looking: nothing is removed unseen.
    return {PutCleanUp::kUnknown, may_be_left};
  }
}

}  // namespace filer
