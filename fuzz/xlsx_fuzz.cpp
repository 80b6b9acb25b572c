// Feeds arbitrary workbooks to the spreadsheet converter. An input that
// starts like a ZIP file is converted as it is; any other input is cut at
// NUL bytes into a worksheet, a shared-string table and a style sheet,
// which are packed with a fixed workbook, so that the fuzzer works on the
// XML that the reader interprets rather than on the ZIP container. Every
// outcome but a crash, a hang or a sanitizer report is fine: a result must
// be valid UTF-8 with no line break inside a table row, a failure must be
// an exception.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "converters/xlsx/xlsx_markdown.hpp"
#include "platform/native_path.hpp"
#include "platform/process.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"

namespace {

const char* const kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
const char* const kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"/xl/styles.xml\"/></Relationships>";
const char* const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr date1904=\"0\"/><sheets><sheet name=\"Hoja\" sheetId=\"1\" r:id=\"rId1\"/>"
    "</sheets></workbook>";

bool write_package(const std::filesystem::path& path, const std::vector<std::string_view>& parts) {
  int err = 0;
  zip_t* z = zip_open(tolvane::platform::native_path(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) return false;
  const char* names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};
  auto add = [&](const char* name, std::string_view bytes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (src == nullptr) return;
    zip_int64_t index = zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(src);
    else zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // speed
  };
  add("_rels/.rels", kRels);
  add("xl/_rels/workbook.xml.rels", kWorkbookRels);
  add("xl/workbook.xml", kWorkbook);
  for (std::size_t i = 0; i < parts.size() && i < 3; ++i) add(names[i], parts[i]);
  if (zip_close(z) != 0) {
    zip_discard(z);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tolvane_xlsx_fuzz_" + std::to_string(tolvane::platform::current_process()) + ".xlsx");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.substr(0, 2) == "PK") {
    tolvane::io::write_file(path, bytes);
  } else {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      std::size_t nul = bytes.find('\0', start);
      parts.push_back(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
    if (!write_package(path, parts)) return 0;
  }
  try {
    auto r = tolvane::converters::xlsx_to_markdown(path);
    if (!tolvane::text::is_valid_utf8(r.text)) std::abort();
    for (std::string_view line : tolvane::text::split_lines(r.text))
      if (line.substr(0, 2) == "| " && line.substr(line.size() - 2) != " |") std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
