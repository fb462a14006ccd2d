// A fixture that serves a temporary directory as drive C through the far end on a
// pseudo-terminal and runs the mount's file system operations against it directly, as
// the FUSE loop would call them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "far_end_test.h"
#include "file_cache.h"
#include "frame.h"
#include "palmtop_fs.h"
#include "serial_link.h"

namespace test {

namespace fs = std::filesystem;

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

class MountFarEnd : public testsupport::FarEndTest {
 protected:
  MountFarEnd() : FarEndTest("mount") {}

  void TearDown() override {
    Unmount();
    FarEndTest::TearDown();
  }

  // The device's state folder of the mounts of this test: kept across Unmount and Mount.
  std::string DeviceFolder() const { return (root / "state" / "device").string(); }

  // Mounts: probes the drives over the link and makes the file system. Listings live
  // for an hour unless a test says otherwise, so that only the mount's own changes drop
  // them.
  void Mount(std::chrono::seconds listing_lifetime = std::chrono::hours(1),
             int64_t cache_size = mount::FileCache::kDefaultSize, bool upper_names = false) {
    mount::LinkSettings settings;
    settings.devices[0] = link;
    serial = std::make_unique<mount::SerialLink>(settings);
    cache = std::make_unique<mount::FileCache>(DeviceFolder(), cache_size);
    overlay = std::make_unique<mount::Overlay>(DeviceFolder() + "/overlay");
    mount::FsSettings fs_settings;
    fs_settings.drives = mount::PalmtopFs::ProbeDrives(*serial);
    fs_settings.listing_lifetime = listing_lifetime;
    fs_settings.upper_names = upper_names;
    fs_ops = std::make_unique<mount::PalmtopFs>(*serial, *cache, *overlay, fs_settings);
  }

  // Ends the mount without a goodbye (as a killed one ends): what it kept stays.
  void Unmount() {
    fs_ops.reset();
    overlay.reset();
    cache.reset();
    serial.reset();
  }

  // The names a listing of path shows, with their stat.
  std::map<std::string, struct stat> Listed(const std::string& path) {
    std::vector<mount::DirEntry> entries;
    EXPECT_EQ(fs_ops->ReadDir(path, &entries), 0) << path;
    std::map<std::string, struct stat> shown;
    for (const auto& entry : entries) shown[entry.name] = entry.st;
    return shown;
  }

  // The whole file at path as a program reads it: open, reads of 4096 bytes, release.
  // Fails the test on any error.
  std::string ReadThrough(const std::string& path) {
    uint64_t fh = 0;
    EXPECT_EQ(fs_ops->Open(path, O_RDONLY, &fh), 0) << path;
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const int n = fs_ops->Read(fh, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
      EXPECT_GE(n, 0) << path;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(fs_ops->Release(fh), 0) << path;
    return bytes;
  }

  // Creates (or empties) the file at path and writes bytes into it in blocks of 4096, as
  // cp does; returns what the closing flush and release gave (0 when both succeeded).
  int WriteThrough(const std::string& path, const std::string& bytes) {
    uint64_t fh = 0;
    const int created = fs_ops->Create(path, O_WRONLY | O_CREAT | O_TRUNC, &fh);
    if (created != 0) return created;
    for (size_t at = 0; at < bytes.size(); at += 4096) {
      const size_t n = std::min<size_t>(4096, bytes.size() - at);
      EXPECT_EQ(fs_ops->Write(fh, bytes.data() + at, n, static_cast<off_t>(at)),
                static_cast<int>(n));
    }
    const int flushed = fs_ops->Flush(fh);
    const int released = fs_ops->Release(fh);
    return flushed != 0 ? flushed : released;
  }

  // How many requests of function the far end received since the last clear.
  size_t CountOf(uint8_t function) const {
    size_t n = 0;
    for (int code : Functions()) n += code == function ? 1 : 0;
    return n;
  }

  void Silence(bool silent) {
    palmsim::Faults faults;
    faults.silent = silent;
    sim->SetFaults(faults);
  }

  std::unique_ptr<mount::SerialLink> serial;
  std::unique_ptr<mount::FileCache> cache;
  std::unique_ptr<mount::Overlay> overlay;
  std::unique_ptr<mount::PalmtopFs> fs_ops;
};

}  // namespace test
