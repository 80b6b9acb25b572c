// Stand-ins for the converters and for the window or terminal, so the
// engine's routing and run can be checked line by line.
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/reporter.hpp"

namespace tolvane::testing {

// Records everything a run reports, in order.
class RecordingReporter : public engine::Reporter {
 public:
  void log(std::string_view line) override {
    events.push_back("log:" + std::string(line));
    lines.emplace_back(line);
  }
  void set_status(std::string_view text) override { events.push_back("status:" + std::string(text)); }
  void set_progress(std::size_t value, std::size_t maximum) override {
    events.push_back("progress:" + std::to_string(value) + "/" + std::to_string(maximum));
    if (on_progress) on_progress(value);
  }
  void conversion_done(const engine::RunCounts& c) override {
    events.push_back("done:" + std::to_string(c.ok) + "," + std::to_string(c.vacios) + "," +
                     std::to_string(c.failed));
  }
  bool ask(std::string_view title, std::string_view question) override {
    questions.push_back(std::string(title) + "\n" + std::string(question));
    return answer;
  }
  void diagnostic(std::string_view description) override { diagnostics.emplace_back(description); }

  std::vector<std::string> events;
  std::vector<std::string> lines;
  std::vector<std::string> questions;
  std::vector<std::string> diagnostics;
  bool answer = true;
  std::function<void(std::size_t)> on_progress;
};

// A general converter whose answer each test decides.
class FakeGeneral : public general::DocumentConverter {
 public:
  explicit FakeGeneral(std::function<std::string(const std::filesystem::path&)> convert)
      : convert_(std::move(convert)) {}
  std::string convert(const std::filesystem::path& path, bool keep_images) override {
    if (!keep_images) throw std::logic_error("the engine must keep images inline");
    return convert_(path);
  }
  std::string_view display_name() const override { return "el conversor general"; }

 private:
  std::function<std::string(const std::filesystem::path&)> convert_;
};

// An autolinker that shows where it ran: "[AL]" in front of its input.
inline std::string marking_autolink(std::string_view text) { return "[AL]" + std::string(text); }

}  // namespace tolvane::testing
