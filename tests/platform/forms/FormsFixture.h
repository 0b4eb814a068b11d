// A clean application and driver for each scenario; the same scenario runs on the headless
// backend and on real windows.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/FormsDriver.h"

#include <gtest/gtest.h>

class FormsScenario : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Reset();
    D().Reset();
    Application->Initialize();
    Application->SetTitle("installer");
  }
  void TearDown() override {
    Application->Reset();
    D().Reset();
  }
  static TFormsDriver& D() { return FormsDriver(); }
  // The text of a driver failure, or "" when the run went through.
  template <class F> static std::string FailureOf(F run) {
    try {
      run();
    } catch (const TDriverFailure& e) {
      return e.what();
    }
    return std::string();
  }
};

// A control built the way the forms build theirs: owned by the form, named, placed.
template <class T>
T* Add(TWinControl* parent, int32_t l, int32_t t, int32_t w, int32_t h, const std::string& name,
       const std::string& caption = "") {
  T* c = new T(parent->ParentForm() ? static_cast<TComponent*>(parent->ParentForm()) : parent);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}
