// The gtest fixture the end-to-end suites of the core, parlane-cli and parlane-mount
// start from: the far end serving a fresh drive C over a pseudo-terminal (far_end_drive.h),
// with the link's per-byte time-out shortened for the test and put back after it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "far_end_drive.h"
#include "link_timeout.h"

namespace testsupport {

class FarEndTest : public ::testing::Test, protected FarEndDrive {
 protected:
  // tag names the test's temporary folder.
  explicit FarEndTest(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    filer::SetByteTimeout(std::chrono::milliseconds(200));
    StartFarEndDrive(tag_);
  }
  void TearDown() override {
    StopFarEndDrive();
    filer::SetByteTimeout(filer::kDefaultByteTimeout);
  }

 private:
  std::string tag_;
};

}  // namespace testsupport
