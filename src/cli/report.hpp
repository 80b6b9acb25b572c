// The per-file report of a run, for machines: one JSON object per source
// file, a line each (JSON Lines), written as each file finishes so that a
// pipeline can follow it and an interrupted run keeps what it did.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/reporter.hpp"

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
  bool is_open() const { return fd_ >= 0; }
  // Whether `path` is the report file itself.
  bool is(const std::filesystem::path& path) const;

 private:
  void remember_file();

  int fd_ = -1;
  bool owned_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string name_;
  std::optional<std::string> failure_;
};

}  // namespace tolvane::cli
