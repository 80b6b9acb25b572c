// The general converter: every format without a converter of its own, and
// the fallback when an own converter fails or finds no text.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "postprocess/conventions.hpp"

namespace tolvane::general {

// What the engine needs from a converter of last resort. The engine holds
// one instance for the whole program and uses it from one thread at a time.
class DocumentConverter {
 public:
  virtual ~DocumentConverter() = default;

  // The document as Markdown. With keep_images, pictures stay in the text as
  // Markdown images with base64 "data:" targets, for the engine to move out
  // into files. Throws, with a Spanish message a user can act on, when the
  // file cannot be converted.
  virtual std::string convert(const std::filesystem::path& path, bool keep_images) = 0;

  // The same, adding to `avisos` what the reading met but could not carry
  // over (an archive member it skipped, a damaged part it did without).
  // A converter with nothing to report keeps this default.
  virtual std::string convert_with_warnings(const std::filesystem::path& path, bool keep_images,
                                            postprocess::Warnings& avisos) {
    (void)avisos;
    return convert(path, keep_images);
  }

  // Where a conversion tells the run's log about slow work on the file (the
  // text recognition of scanned pages), one line at a time.
  using LogLine = std::function<void(std::string_view line)>;

  // The same, with `log` told about slow work as it starts. A converter
  // with nothing to tell keeps this default.
  virtual std::string convert_with_log(const std::filesystem::path& path, bool keep_images,
                                       postprocess::Warnings& avisos, const LogLine& log) {
    (void)log;
    return convert_with_warnings(path, keep_images, avisos);
  }

  // A run of many files is about to start and these are its files, in the
  // order they will come; the converter may start on slow work for the
  // later ones ahead (old Office files through one LibreOffice). end_run
  // stops whatever is left of it. A converter with nothing to prepare
  // keeps these defaults.
  virtual void begin_run(const std::vector<std::filesystem::path>& files) { (void)files; }
  virtual void end_run() {}

  // From now on up to `files` files are converted at once, each on a
  // thread of its own; the converter then takes calls from those threads
  // and keeps its own use of the cores in step. Called between runs.
  virtual void files_at_once(std::size_t files) { (void)files; }

  // How the engine's log lines name this converter ("probando …").
  virtual std::string_view display_name() const = 0;
};

// One reader per format family, chosen by the file's extension in lower
// case (src/general/readers/registry.cpp holds the table).
class Ocr;
class OfficeBatch;

// The text recogniser is made once per converter, on the first picture or
// scanned page, and kept for the files after it.
class GeneralConverter final : public DocumentConverter {
 public:
  GeneralConverter();
  ~GeneralConverter() override;
  std::string convert(const std::filesystem::path& path, bool keep_images) override;
  std::string convert_with_warnings(const std::filesystem::path& path, bool keep_images,
                                    postprocess::Warnings& avisos) override;
  std::string convert_with_log(const std::filesystem::path& path, bool keep_images,
                               postprocess::Warnings& avisos, const LogLine& log) override;
  // A run with two or more .doc or .ppt files hands them to one
  // LibreOffice ahead of their turn (when it is installed).
  void begin_run(const std::vector<std::filesystem::path>& files) override;
  void end_run() override;
  // Each file being converted gets a recogniser of its own, and with more
  // than one file at once each recognises on one thread.
  void files_at_once(std::size_t files) override;
  std::string_view display_name() const override;

 private:
  std::unique_ptr<Ocr> take_ocr();
  void give_back(std::unique_ptr<Ocr> ocr);

  // The recognisers not in use, kept for the files after: each holds its
  // language data once it has read a page.
  std::mutex ocr_mutex_;
  std::vector<std::unique_ptr<Ocr>> idle_ocr_;
  int ocr_threads_ = 0;  // 0: as many as the recogniser likes
  std::unique_ptr<OfficeBatch> office_;
};

// The extensions (lower case, with the dot) that have a reader, in table
// order.
std::vector<std::string_view> readable_extensions();

}  // namespace tolvane::general
