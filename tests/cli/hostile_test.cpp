// Files built to take all the memory or time there is: each must end with a
// clear failure (or a bounded result) while the program runs under a limit
// on its address space and its processor time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/scratch_dir.hpp"
#include "../support/zip_writer.hpp"
#include "io/disk.hpp"

namespace fs = std::filesystem;
using tolvane::testing::ScratchDir;
using tolvane::testing::ZipWriter;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// With this false, run_bounded skips RLIMIT_AS and keeps the processor time limit, so the tests
// still run in a sanitizer build.
constexpr bool kLimitMemory = false;  // the sanitizer reserves terabytes of address space
#else
constexpr bool kLimitMemory = true;
#endif
// Address space, not resident memory: the program's libraries and thread
// stacks take some of it before any file is read.
constexpr rlim_t kMaxAddressSpace = 1536ull << 20;
// Processor seconds for one run. A program stopped for exceeding them dies by a signal, which
// run_bounded reports as code -1.
constexpr rlim_t kMaxSeconds = 60;

// The code stays -1 unless the child exited by itself, so a run killed by a signal can't be
// mistaken for the 0 or 1 that the tests expect.
struct Outcome {
  int code = -1;
  std::string log;
};

// Runs the converter on one file in a child process, so the limits bind the child and not the test
// runner. The directory receives both the converter's output and the log of its standard output.
Outcome run_bounded(const fs::path& file, const fs::path& out_dir) {
  const fs::path log = out_dir / "registro.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (kLimitMemory) {
      // Soft and hard limits are equal, so an unprivileged program can't raise its own. They are
      // set before execl because limits survive it.
      const rlimit as{kMaxAddressSpace, kMaxAddressSpace};
      setrlimit(RLIMIT_AS, &as);
    }
    const rlimit cpu{kMaxSeconds, kMaxSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    // The redirected descriptors carry over into the converter. Standard error is discarded, so
    // the tests see what it prints on standard output. Codes 97 and 98 mark a failed setup or a
    // failed launch, apart from the codes the tests expect.
    if (!freopen(log.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(97);
    const std::string o = "-o" + out_dir.string();
    // The option and its directory travel as one argument. execl returns just when it fails, and
    // _exit then ends the child without running the exit handlers or flushing the buffers copied
    // from the test runner.
    execl(TOLVANE_CONVERT, TOLVANE_CONVERT, "-y", o.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r;
  // WEXITSTATUS has a meaning only after a normal exit, so death by a signal is turned into -1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after waitpid, when the child has ended and its log is complete.
  r.log = tolvane::io::read_file(log);
  return r;
}

// Reserves the final size first, so building a text of many megabytes doesn't reallocate along the
// way. A count of zero gives an empty string.
std::string repeated(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string kP =
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
const std::string kS = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
// A bare address, unlike the constants above, because it serves both as the value of xmlns:r and
// as the prefix of the relationship types built in rels.
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One entity of 10 KB used 10,000 times: 100 MB from a few kilobytes.
const std::string kDtd = "<!DOCTYPE x [<!ENTITY e \"" + std::string(10000, 'A') + "\">]>";
const std::string kRefs = repeated("&e;", 10000);

// Ids follow the position in the list, from rId1 on, and callers write those ids by hand in their
// XML, so the order of the targets matters. Values are pasted without escaping and must hold no
// XML special characters.
std::string rels(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string body;
  int i = 0;
  for (const auto& [type, target] : targets)
    body += "<Relationship Id=\"rId" + std::to_string(++i) + "\" Type=\"" + kR + "/" + type +
            "\" Target=\"" + target + "\"/>";
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// The document text goes in untouched, so a case can put a DOCTYPE before the root element.
void docx(const fs::path& path, const std::string& document) {
  ZipWriter()
      .add("[Content_Types].xml",
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
           "PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
           "officedocument.wordprocessingml.document.main+xml\"/></Types>")
      .add("_rels/.rels", rels({{"officeDocument", "word/document.xml"}}))
      .add("word/document.xml", document)
      .write(path);
}

// The slide is reached by way of the presentation, whose rId1 is resolved by its own relationships
// part.
void pptx(const fs::path& path, const std::string& slide) {
  ZipWriter()
      .add("[Content_Types].xml",
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
      .add("_rels/.rels", rels({{"officeDocument", "ppt/presentation.xml"}}))
      .add("ppt/presentation.xml", "<p:presentation " + kP + " xmlns:r=\"" + kR +
                                       "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/>"
                                       "</p:sldIdLst></p:presentation>")
      .add("ppt/_rels/presentation.xml.rels", rels({{"slide", "slides/slide1.xml"}}))
      .add("ppt/slides/slide1.xml", slide)
      .write(path);
}

// The cell has type "s", so its 0 is an index into the shared strings: its text is the first entry
// of the table given to xlsx.
const std::string kOneCellSheet = "<worksheet " + kS +
                                  "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                  "</sheetData></worksheet>";

// The worksheet must stay first in the workbook's relationships: it becomes rId1, the id the sheet
// element names, and the shared strings become rId2.
void xlsx(const fs::path& path, const std::string& shared, const std::string& sheet = kOneCellSheet) {
  ZipWriter()
      .add("[Content_Types].xml",
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
      .add("_rels/.rels", rels({{"officeDocument", "xl/workbook.xml"}}))
      .add("xl/workbook.xml", "<workbook " + kS + " xmlns:r=\"" + kR +
                                  "\"><sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/>"
                                  "</sheets></workbook>")
      .add("xl/_rels/workbook.xml.rels",
           rels({{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}}))
      .add("xl/worksheets/sheet1.xml", sheet)
      .add("xl/sharedStrings.xml", shared)
      .write(path);
}

// The mimetype entry goes first, as the EPUB container format requires. The chapter is harmless;
// the package document is what each caller supplies.
void epub(const fs::path& path, const std::string& opf) {
  ZipWriter()
      .add("mimetype", "application/epub+zip")
      .add("META-INF/container.xml",
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>")
      .add("content.opf", opf)
      .add("c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x</p></body></html>")
      .write(path);
}

struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything and work from the
  // constants above.
  void (*build)(const fs::path&);
  const char* said;  // what the failure's line must say
};

const Case kCases[] = {
    {"entidades.docx",
     [](const fs::path& p) {
       // The DTD goes ahead of the root element, the one place where XML allows a DOCTYPE.
       docx(p, kDtd + "<w:document " + kW + "><w:body><w:p><w:r><w:t>" + kRefs +
                   "</w:t></w:r></w:p></w:body></w:document>");
     },
     "«word/document.xml» declara entidades XML propias"},
    {"entidades.pptx",
     [](const fs::path& p) {
       pptx(p, kDtd + "<p:sld " + kP + "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + kRefs +
                   "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
     },
     "«ppt/slides/slide1.xml» declara entidades XML propias"},
    {"entidades.xlsx",
     [](const fs::path& p) { xlsx(p, kDtd + "<sst " + kS + "><si><t>" + kRefs + "</t></si></sst>"); },
     "«xl/sharedStrings.xml» declara entidades XML propias"},
    {"entidades.epub",
     [](const fs::path& p) {
       epub(p, kDtd + "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
                      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                   kRefs + "</dc:title></metadata><manifest><item id=\"c1\" href=\"c1.xhtml\" "
                           "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref "
                           "idref=\"c1\"/></spine></package>");
     },
     "«content.opf» declara entidades XML propias"},
    // Two cells at opposite corners: a table of 17 billion cells.
    {"esquinas.xlsx",
     [](const fs::path& p) {
       // XFD is column 16,384, and 16,384 columns by 1,048,576 rows make 17,179,869,184 cells,
       // though the file stores two. Both point at the same shared string.
       xlsx(p, "<sst " + kS + "><si><t>a</t></si></sst>",
            "<worksheet " + kS + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                 "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"s\"><v>0</v></c></row>"
                                 "</sheetData></worksheet>");
     },
     "la hoja «H» es demasiado grande para convertirla: su tabla pasaría de 1 GiB"},
    // One paragraph of 1.2 million one-letter runs (28 MB, a few hundred
    // kilobytes packed): too large a subtree for the Word converter, too
    // many nodes for the general converter's tree.
    {"runs.docx",
     [](const fs::path& p) {
       // Each run counts as three nodes, two elements and a text, so 1.2 million runs make 3.6
       // million, over the 3 million named in the message.
       docx(p, "<w:document " + kW + "><w:body><w:p>" + repeated("<w:r><w:t>a</w:t></w:r>", 1200000) +
                   "</w:p></w:body></w:document>");
     },
     "«word/document.xml» tiene más de 3 millones de elementos y textos"},
};

TEST(HostileFiles, EachFailsSayingWhyWithinBoundedMemory) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps one case's log and output from being read as another's.
    ScratchDir dir;
    const fs::path file = dir / c.name;
    c.build(file);
    const Outcome r = run_bounded(file, dir.path());
    EXPECT_EQ(r.code, 1) << r.log;
    // The failure must name the file and its cause together, for example "❌ Error con
    // entidades.docx: " followed at once by the case's text.
    EXPECT_NE(r.log.find(std::string("❌ Error con ") + c.name + ": " + c.said), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Sin texto extraíble"), std::string::npos) << r.log;
    // Running out of memory and reporting it would also be a failure, but not the one wanted: the
    // file must be refused for its content before the limit is reached.
    EXPECT_EQ(r.log.find("memoria"), std::string::npos) << r.log;
  }
}

// Unlike the office and EPUB cases, the feed must convert with code 0, along with a notice about
// its entities.
TEST(HostileFiles, AFeedWhoseEntitiesExpandTooFarIsShownAsWritten) {
  ScratchDir dir;
  const fs::path file = dir.write("canal.xml", "<?xml version=\"1.0\"?>" + kDtd +
                                                   "<rss version=\"2.0\"><channel><title>t</title>"
                                                   "<item><title>i</title><description>" +
                                                   kRefs + "</description></item></channel></rss>");
  const Outcome r = run_bounded(file, dir.path());
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_NE(r.log.find("«canal.xml» declara entidades XML que se expandirían a más de 16 MB"),
            std::string::npos)
      << r.log;
  // Expanded, the references would give 100 MB, while as written they take 30 KB, so a result
  // under 1 MiB shows they were not expanded. A missing output also fails the test, since
  // file_size throws.
  EXPECT_LT(fs::file_size(dir / "canal.md"), 1u << 20);
}

}  // namespace
