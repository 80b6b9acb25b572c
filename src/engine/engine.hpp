// The conversion engine: the converters a run uses, how they are loaded, and
// the routing of one file to them.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reporter.hpp"
#include "general/converter.hpp"
#include "postprocess/conventions.hpp"

namespace tolvane::engine {

using postprocess::ConversionResult;

// A converter of our own behind the one shape the routing calls: the file,
// the folder its .md goes to (pictures go to `assets` there) and the name
// the pictures are named after. A converter with no pictures ignores the
// last two.
using OwnConverter = std::function<ConversionResult(const std::filesystem::path& path,
                                                    const std::filesystem::path& dest_dir,
                                                    const std::string& nombre_base)>;

// The converter slots. An empty slot is a converter this build does not
// carry: calling it fails with a message that says so, and the routing falls
// back to the general converter as for any other failure. Tests fill the
// slots with fakes. Which extension goes to which slot is the format
// table's word (general/formats.hpp).
struct Engine {
  // The one general converter of the program.
  std::unique_ptr<general::DocumentConverter> md_converter;
  // PDF: Markdown text, already autolinked; no warnings.
  OwnConverter pdf_to_markdown;
  // Word: pictures go to `assets` under dest_dir, named from nombre_base.
  OwnConverter docx_to_markdown;
  // Spreadsheets (.xlsx, .xlsm).
  OwnConverter xlsx_to_markdown;
  std::function<std::string(std::string text)> autolink;
};

// Creates the general converter and binds the autolinker and every own
// converter of this build. Throws when something cannot be set up.
Engine load_engine();

// The engine as the program holds it: filled once by a loader (which may run
// on a background thread) and published by engine_ready to every thread that
// sees it set.
class EngineHost {
 public:
  // Loads once. Returns nothing on success; on failure, the failure's
  // message, after giving its description to `reporter.diagnostic`. The
  // slots stay empty and the engine unready after a failure, and there is no
  // second attempt: later calls return at once with the first outcome.
  std::optional<std::string> load(Reporter& reporter,
                                  const std::function<Engine()>& loader = load_engine);
  // engine_ready.
  bool ready() const noexcept { return ready_.load(std::memory_order_acquire); }
  // Only once ready() has been seen true.
  const Engine& engine() const noexcept { return engine_; }
  Engine& engine() noexcept { return engine_; }

 private:
  Engine engine_;
  std::atomic<bool> ready_{false};
  bool attempted_ = false;
  std::optional<std::string> outcome_;
};

// What the loader's outcome shows in the log and the status line.
void report_engine_loaded(Reporter& reporter, const std::optional<std::string>& error);

// The conversion result of one file. The own converter its format's row
// names first (.pdf, .docx, .xlsx and .xlsm), with a logged fallback to the general path when they fail
// or find no text; every other extension goes straight to the general path
// (general converter, inline images moved to dest_dir/assets, needless
// underscore escapes removed, autolink). A failure of the general path
// propagates to the caller. `route`, when given, learns which converter
// gave the result.
ConversionResult convert_one(const Engine& engine, const std::filesystem::path& src,
                             const std::filesystem::path& dest_dir, const std::string& prefijo,
                             Reporter& reporter, Route* route = nullptr);

}  // namespace tolvane::engine
