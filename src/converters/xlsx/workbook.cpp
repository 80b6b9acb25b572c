// Opening a workbook: its package, the workbook part with its sheets in
// order, the shared strings and the styles every sheet needs, and the cell
// references all its readers share. Reading a sheet's rows is
// sheet_reader.cpp's job.
#include "converters/xlsx/workbook.hpp"

#include <fstream>
#include <unordered_map>

#include "io/disk.hpp"
#include "io/xml.hpp"
#include "ooxml/namespaces.hpp"

namespace tolvane::converters::xlsx {

namespace {

using Node = io::XmlStreamReader::Node;
using ooxml::Package;
using ooxml::Relationship;

// Binary Office files (and workbooks encrypted with a password, which Office
// stores the same way) begin with this signature instead of a ZIP header.
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// A file that cannot be opened or has fewer than eight bytes leaves gcount short, so it counts as
// no compound file and raises no error here.
bool is_compound_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string_view(head, sizeof head) == kCompoundFileMagic;
}

io::ZipArchive open_zip(const std::filesystem::path& path, std::uint64_t max_member_size) {
  try {
    return io::ZipArchive(path, max_member_size);
  } catch (const io::ZipError&) {
    // The signature is read only once the ZIP reader has refused the file, so a good workbook is
    // not opened a second time for it. Other ZIP errors go on unchanged.
    if (is_compound_file(path))
      throw WorkbookError("«" + io::path_text(path.filename()) +
                          "» está protegido con contraseña o es un libro en formato binario "
                          "antiguo, no un .xlsx");
    throw;
  }
}

bool xml_true(std::string_view v) { return v == "1" || v == "true"; }

}  // namespace

// Accepts letters followed by digits and nothing else, and writes column and row, both counted
// from 0, only on success. "AB12" gives col = 1 * 26 + 2 = 28, so column 27 and row 11; "$A$1",
// "A" and "12" are refused.
bool parse_cell_reference(std::string_view ref, std::uint32_t& column, std::uint32_t& row) {
  std::size_t i = 0;
  std::uint32_t col = 0;
  // Four letters at most keep col small ("ZZZZ" is 475254); a fifth one falls to the digit loop,
  // which refuses it.
  while (i < ref.size() && i < 4) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || col > kMaxColumns) return false;
  std::uint32_t r = 0;
  std::size_t digits_start = i;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so a long run of digits ends at the first value past the limit.
    // Leading zeros pass.
    if (r > kMaxRows) return false;
  }
  if (i == digits_start || r == 0) return false;
  column = col - 1;
  row = r - 1;
  return true;
}

// Letters work as a base 26 without a zero, hence the n - 1 at each step. Column 27 starts as n =
// 28: 27 % 26 gives "B", n becomes 1, and "A" goes in front, for "AB".
std::string column_name(std::uint32_t column) {
  std::string out;
  std::uint32_t n = column + 1;
  while (n > 0) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

// ---- Workbook -------------------------------------------------------------

Workbook::Workbook(const std::filesystem::path& path, std::uint64_t max_member_size)
    : package_(std::make_unique<Package>(open_zip(path, max_member_size))) {
  const Package& pkg = *package_;
  // Stands when the package names no internal main part; otherwise the first such relationship
  // wins.
  std::string workbook_part = "xl/workbook.xml";
  for (const Relationship& rel : pkg.relationships(""))
    if (rel.kind() == "officeDocument" && !rel.external) {
      workbook_part = rel.target;
      break;
    }
  auto member = pkg.find(workbook_part);
  if (!member)
    throw WorkbookError("«" + io::path_text(path.filename()) +
                        "» no es un libro de Excel: falta la parte «" + workbook_part + "»");
  workbook_part = *member;

  std::unordered_map<std::string, Relationship> by_id;
  std::string strings_part, styles_part;
  for (Relationship& rel : pkg.relationships(workbook_part)) {
    // An external target is no part of this package. A sheet that points at one therefore finds no
    // entry in by_id and ends in the error below.
    if (rel.external) continue;
    // The first relationship of each kind counts. The targets are copied before the last line of
    // the loop moves rel away.
    if (rel.kind() == "sharedStrings" && strings_part.empty()) strings_part = rel.target;
    if (rel.kind() == "styles" && styles_part.empty()) styles_part = rel.target;
    by_id.emplace(rel.id, std::move(rel));
  }

  auto reader = pkg.open_xml(workbook_part);
  io::XmlStreamReader& r = *reader;
  while (r.next()) {
    if (r.node() != Node::kElement || !ooxml::in_vocab(r.ns_uri(), ooxml::Vocab::kSheet)) continue;
    std::string_view name = r.local_name();
    if (name == "workbookPr") {
      if (auto v = r.attr("", "date1904")) date1904_ = xml_true(*v);
    } else if (name == "sheet") {
      std::string title, id;
      // The id is matched by its namespace, not by the prefix "r", which a file may spell
      // otherwise.
      r.for_each_attr([&](std::string_view ns, std::string_view local, std::string_view value) {
        if (ns.empty() && local == "name") title = value;
        else if (ooxml::in_vocab(ns, ooxml::Vocab::kRelationships) && local == "id") id = value;
      });
      auto it = by_id.find(id);
      if (it == by_id.end())
        throw WorkbookError("la hoja «" + title + "» remite a la relación «" + id +
                            "», que el libro no define");
      const Relationship& rel = it->second;
      // Chart sheets and dialog sheets hold no cells; macro sheets keep
      // their cells like worksheets.
      if (rel.kind() != "worksheet" && rel.kind() != "xlMacrosheet" && rel.kind() != "xlIntlMacrosheet")
        continue;
      auto part = pkg.find(rel.target);
      if (!part)
        throw WorkbookError("la hoja «" + title + "» está en la parte «" + rel.target +
                            "», que falta en el libro");
      sheets_.push_back(SheetInfo{std::move(title), *part});
    }
  }

  // When no relationship leads to them, both parts are sought under their usual names.
  strings_ = std::make_unique<SharedStrings>(
      pkg, strings_part.empty() ? "xl/sharedStrings.xml" : strings_part);
  styles_ = std::make_unique<Styles>(pkg, styles_part.empty() ? "xl/styles.xml" : styles_part);
}

Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

}  // namespace tolvane::converters::xlsx
