// Which side a path belongs to. A remote path (the palmtop's, as the far end takes it)
// and a local path (this machine's) are two types, each made from its text explicitly,
// so that an operation taking one of each does not compile with the two swapped.
#pragma once

#include <string>
#include <utility>

namespace filer {

// A path on one side; Side only tells the types apart.
template <class Side>
class SidePath {
 public:
  explicit SidePath(std::string text) : text_(std::move(text)) {}
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

using RemotePath = SidePath<struct RemoteSide>;
using LocalPath = SidePath<struct LocalSide>;

}  // namespace filer
