// The general converter: every format without a converter of its own, and
// the fallback when an own converter fails or finds no text.
#pragma once

#include <filesystem>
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
                                            postprocess::Avisos& avisos) {
    (void)avisos;
    return convert(path, keep_images);
  }

  // How the engine's log lines name this converter ("probando …").
  virtual std::string_view display_name() const = 0;
};

// One reader per format family, chosen by the file's extension in lower
// case (src/general/registry.cpp holds the table).
class GeneralConverter final : public DocumentConverter {
 public:
  std::string convert(const std::filesystem::path& path, bool keep_images) override;
  std::string convert_with_warnings(const std::filesystem::path& path, bool keep_images,
                                    postprocess::Avisos& avisos) override;
  std::string_view display_name() const override;
};

// The extensions (lower case, with the dot) that have a reader, in table
// order.
std::vector<std::string_view> readable_extensions();

}  // namespace tolvane::general
