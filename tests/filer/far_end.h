// A fixture that serves a temporary directory as drive C through the far end on a
// pseudo-terminal, with a TFiler connected to it over the real serial-port layer.
#pragma once

#include <gtest/gtest.h>

#include "far_end_test.h"
#include "filer.h"

namespace test {

namespace fs = std::filesystem;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

class FarEnd : public testsupport::FarEndTest {
 protected:
  FarEnd() : FarEndTest("farend") {}
  void SetUp() override {
    FarEndTest::SetUp();
    filer.PortDevices[0] = link;
    filer.SetPortParams(0, 7);
    filer.Connect(1);
    sim->ClearRequests();
  }
  void TearDown() override {
    filer.Shutdown();
    FarEndTest::TearDown();
  }

  filer::TFiler filer;
};

}  // namespace test
