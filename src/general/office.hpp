// LibreOffice as a converter of old binary Office files (.doc, .ppt) into
// their Open XML forms, which we then read ourselves. It runs headless, as
// a separate process started from an argument vector (never through a
// shell), with a user profile and an output folder of its own, under a time
// limit; nothing of it (process, profile, files) outlives one conversion.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "general/readers.hpp"

namespace tolvane::general {

// Where LibreOffice may be installed: the folders of a PATH-like list
// (":"-separated; empty entries are ignored, never read as the current
// folder) searched for "soffice" and "libreoffice", then a list of program
// paths tried as they are.
struct OfficeLookup {
  std::string path;
  std::vector<std::filesystem::path> places;

  // The process's PATH and the places where installers usually put it.
  static OfficeLookup from_environment();
};

// The LibreOffice program to run, or nullopt when it is not installed.
std::optional<std::filesystem::path> find_office(const OfficeLookup& lookup);

// How a conversion runs: which LibreOffice, and how long it may take before
// it is killed.
struct OfficeSetup {
  OfficeLookup lookup = OfficeLookup::from_environment();
  std::chrono::milliseconds limit = std::chrono::seconds(120);
};

// The Spanish message for a file that needs LibreOffice when it is not
// installed: which component to install and how. `extension` is the
// file's (".doc"), `component` the Debian package that reads it.
std::string office_missing_message(std::string_view extension, std::string_view component);

// Starts LibreOffice with a fresh private profile, as a conversion does,
// and lets it quit as soon as it is ready: the fixed cost that every
// conversion pays (for the benchmarks). Throws like a conversion.
void office_start_only(const std::filesystem::path& office, std::chrono::milliseconds limit);

// One conversion by LibreOffice, with the private folder that holds its
// profile, its copy of the source and its output. The folder (and whatever
// the caller puts in scratch()) is removed when the object goes; the
// process never outlives the constructor: it is waited for, and killed
// with everything it started when it passes the limit.
class OfficeConversion {
 public:
  // Converts `source` to `format` ("docx", "pptx"). Throws
  // std::runtime_error with a Spanish message when LibreOffice fails,
  // crashes, passes the limit or writes nothing.
  OfficeConversion(const std::filesystem::path& office, const std::filesystem::path& source,
                   std::string_view format, std::chrono::milliseconds limit);

  // The converted file.
  const std::filesystem::path& output() const { return output_; }
  // An empty folder inside the private one, for the caller's own files.
  std::filesystem::path scratch() const { return folder_.path / "propio"; }

  // The private folder, made on construction and removed with all it holds
  // on destruction; a member, so that a constructor that throws removes it
  // too.
  struct Folder {
    Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();
    std::filesystem::path path;
  };

 private:
  Folder folder_;
  std::filesystem::path output_;
};

// The .doc and .ppt readers with the LibreOffice to use; read_doc and
// read_ppt call these with the default setup.
std::string read_doc_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);
std::string read_ppt_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);
// The .xls reader, which asks LibreOffice only for workbooks that FreeXL
// cannot read.
std::string read_xls_with(const std::filesystem::path& path, const ReadOptions& options,
                          const OfficeSetup& setup);

}  // namespace tolvane::general
