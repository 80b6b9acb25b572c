// What the reader tests share: a file written into a scratch folder and read
// through the general converter, as the engine reads it, with its warnings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../support/scratch_dir.hpp"
#include "general/converter.hpp"

namespace tolvane::testing {

struct Reading {
  std::string text;
  postprocess::Warnings avisos;
};

// Reads an existing file.
inline Reading read_path(const std::filesystem::path& path, bool keep_images = true) {
  general::GeneralConverter converter;
  Reading r;
  r.text = converter.convert_with_warnings(path, keep_images, r.avisos);
  return r;
}

// Writes `bytes` as `name` in the scratch folder and reads it.
inline Reading read_bytes(const ScratchDir& dir, std::string_view name, std::string_view bytes,
                          bool keep_images = true) {
  return read_path(dir.write(name, bytes), keep_images);
}

// The message a failing read gives ("(no failure)" when it succeeds).
inline std::string read_failure(const std::filesystem::path& path) {
  try {
    read_path(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

}  // namespace tolvane::testing
