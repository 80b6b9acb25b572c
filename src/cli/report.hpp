// The per-file report of a run, for machines: one JSON object per source
// file, a line each (JSON Lines), written as each file finishes so that a
// pipeline can follow it and an interrupted run keeps what it did.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/reporter.hpp"
#include "platform/files.hpp"

namespace tolvane::cli {

// One report line (without its newline) for one file.
std::string report_line(const engine::FileOutcome& outcome);

class ReportFile {
 public:
  // "-" is standard output. Any other name is created, or emptied when it is
  // a file already; a link at that name is refused, so the report never
  // lands wherever a link planted there points. Returns the reason on
  // failure.
  std::optional<std::string> open(const std::string& name);
  ~ReportFile();
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Writes one line whole. The first failure is kept; nothing more is
  // written after it.
  void write(const engine::FileOutcome& outcome);
  // The reason the report is incomplete, if it is.
  const std::optional<std::string>& failure() const { return failure_; }
  bool is_open() const { return file_.is_open(); }
  // Whether `path` is the report file itself.
  bool is(const std::filesystem::path& path) const;

 private:
  void remember_file();

  platform::File file_;
  // Which file it is, when it is a regular one.
  platform::FileInfo info_;
  std::string name_;
  std::optional<std::string> failure_;
};

}  // namespace tolvane::cli
