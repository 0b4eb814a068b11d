// A clean application and driver for each headless test.
#pragma once

#include "platform/forms/Backend.h"
#include "platform/forms/Forms.h"
#include "platform/forms/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

// Application and driver are shared by the whole process, so answers or forms left by one test
// would reach the next without these resets.
class HeadlessTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Reset();
    headless::Driver().Reset();
    Application->Initialize();
    // LoopTest expects this title as the caption of the box that reports a handler's exception.
    Application->SetTitle("installer");
  }
  void TearDown() override {
    Application->Reset();
    headless::Driver().Reset();
  }
  headless::TDriver& D() { return headless::Driver(); }
};
