// The readers of the general converter. Each is a function from a file to
// Markdown that lives in a file of its own; adding a format is writing that
// file, declaring the function here and giving its format a row in
// formats.hpp.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "postprocess/conventions.hpp"

namespace tolvane::general {

class Ocr;
class OfficeBatch;

struct ReadOptions {
  // Keep pictures inline as base64 "data:" images.
  bool keep_images = true;
  // Where a reader notes what it read but could not carry over (a skipped
  // archive member, a damaged part it did without). May be null.
  postprocess::Warnings* avisos = nullptr;
  // The recogniser for pictures and scanned pages, kept by the converter
  // from one file to the next. May be null: a reader then makes its own.
  Ocr* ocr = nullptr;
  // Where a reader tells the run's log about slow work (text recognition)
  // on this file. May be empty.
  std::function<void(std::string_view)> log = {};
  // The run's LibreOffice work done ahead, for .doc and .ppt files. May be
  // null: a reader then runs LibreOffice for its file alone.
  OfficeBatch* office = nullptr;
};

// Adds a warning to options.avisos when there is a list to add it to
// (read_options.cpp).
void add_warning(const ReadOptions& options, std::string warning);

// Writes a line to options.log when there is a log to write to.
void inform(const ReadOptions& options, std::string_view line);

// Throws with a Spanish message when the file cannot be read.
using Reader = std::string (*)(const std::filesystem::path& path, const ReadOptions& options);

// The reader for an extension (lower case, with the dot), or nullptr.
Reader find_reader(std::string_view extension);

std::string read_text(const std::filesystem::path& path, const ReadOptions& options);  // text.cpp
std::string read_csv(const std::filesystem::path& path, const ReadOptions& options);   // csv.cpp
std::string read_tsv(const std::filesystem::path& path, const ReadOptions& options);   // csv.cpp
std::string read_json(const std::filesystem::path& path, const ReadOptions& options);  // json.cpp
std::string read_xml(const std::filesystem::path& path, const ReadOptions& options);   // xml_feed.cpp
std::string read_ipynb(const std::filesystem::path& path, const ReadOptions& options); // ipynb.cpp
std::string read_zip(const std::filesystem::path& path, const ReadOptions& options);   // archive.cpp
std::string read_html(const std::filesystem::path& path, const ReadOptions& options);  // html.cpp
std::string read_epub(const std::filesystem::path& path, const ReadOptions& options);  // epub.cpp
std::string read_pptx(const std::filesystem::path& path, const ReadOptions& options);  // pptx.cpp
// Lenient readings of the formats that have converters of their own, for
// when those fail or find no text.
std::string read_docx(const std::filesystem::path& path, const ReadOptions& options);  // docx.cpp
std::string read_xlsx(const std::filesystem::path& path, const ReadOptions& options);  // xlsx.cpp
std::string read_pdf(const std::filesystem::path& path, const ReadOptions& options);   // pdf.cpp
std::string read_xls(const std::filesystem::path& path, const ReadOptions& options);   // xls.cpp
std::string read_msg(const std::filesystem::path& path, const ReadOptions& options);   // ../services/helpers.cpp
// Through LibreOffice and our own Word and presentation readers.
std::string read_doc(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
std::string read_ppt(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
// OpenDocument and RTF, the same way: LibreOffice makes them .docx, .xlsx or
// .pptx for our own Word and Excel converters and the presentation reader.
std::string read_odt(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
std::string read_rtf(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
std::string read_ods(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
std::string read_odp(const std::filesystem::path& path, const ReadOptions& options);   // legacy_office.cpp
// In helper libraries, loaded on the first file of theirs (helpers.hpp).
std::string read_image(const std::filesystem::path& path, const ReadOptions& options); // ../services/helpers.cpp
std::string read_audio(const std::filesystem::path& path, const ReadOptions& options); // ../services/helpers.cpp

}  // namespace tolvane::general
