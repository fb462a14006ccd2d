// One end of the cable: a pseudo-terminal whose slave is set raw at once and reached
// through a symbolic link. The end keeps a slave descriptor of its own open, so the
// master never reads EIO while the program on that end closes and reopens the link.
#pragma once

#include <string>

namespace cable {

class PtyEnd {
 public:
  PtyEnd() = default;
  ~PtyEnd();
  PtyEnd(const PtyEnd&) = delete;
  PtyEnd& operator=(const PtyEnd&) = delete;

  // Opens the pty (master non-blocking), sets the slave raw and makes link_path point
  // to it, replacing a symbolic link that is already there. Raises std::runtime_error.
  void Open(const std::string& link_path);
  // Removes the link and closes both descriptors.
  void Close();

  int master() const { return master_; }
  const std::string& device() const { return device_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  std::string link_;
};

}  // namespace cable
