// An install view without windows: records everything the engine shows, in order.
#pragma once

#include "install/InstallEngine.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class TFakeInstallView : public IInstallView {
public:
  std::string Caption;
  // Everything shown, in order: "message <text>", "progress form", "range <min> <max>",
  // "position <n>", "operation <text>", "pump", "problem <text>", "finish".
  std::vector<std::string> Events;
  std::vector<std::string> LogLines;
  // The steps reported as failed while the install went on, in order.
  std::vector<std::string> Problems;
  // What StartsPrograms() answers (false: a very silent run).
  bool Starts = true;
  // Runs when the finish page would appear, so a test can look at that moment.
  std::function<void()> OnFinish;

  std::string DestinationCaption() override { return Caption; }
  void ShowMessage(const std::string& text) override { Events.push_back("message " + text); }
  void ShowProgressForm() override { Events.push_back("progress form"); }
  void SetProgressRange(int32_t min, int32_t max) override {
    Events.push_back("range " + std::to_string(min) + " " + std::to_string(max));
  }
  void SetProgressPosition(int32_t position) override {
    Events.push_back("position " + std::to_string(position));
  }
  void SetOperation(const std::string& text) override { Events.push_back("operation " + text); }
  void ProcessMessages() override { Events.push_back("pump"); }
  void ShowFinishPage() override {
    Events.push_back("finish");
    if (OnFinish) OnFinish();
  }
  void Log(const std::string& line) override { LogLines.push_back(line); }
  void Problem(const std::string& text) override {
    Events.push_back("problem " + text);
    Problems.push_back(text);
  }
  bool StartsPrograms() override { return Starts; }

  bool Shown(const std::string& event) const {
    return std::find(Events.begin(), Events.end(), event) != Events.end();
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(Events.begin(), Events.end(), event));
  }
  bool Logged(const std::string& part) const {
    return std::any_of(LogLines.begin(), LogLines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};
