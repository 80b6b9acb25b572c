// Repair of the general converter's output: inline base64 images moved into
// the asset folder, and needless "\_" escapes removed outside code and links.
#include "postprocess/repair.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace tolvane::postprocess {
namespace {

namespace fs = std::filesystem;

// Calls the image extraction on small documents and compares what it leaves behind: the returned
// text, the list of warnings and the files on disk. The tests that touch the disk share a fixture
// that gives them an empty folder, and helpers that read and write raw bytes. The warning texts
// and sample images below are shared by the tables, so a sample's base64 and byte forms must be
// changed together. The last test covers the removal of underscore escapes, which needs neither
// folder nor warnings.
const std::string kUnreadable = "una imagen ven\u00eda con base64 ilegible y no se pudo extraer";
const std::string kEmpty = "una imagen ven\u00eda vac\u00eda";
const std::string kNoFolder = "hay im\u00e1genes sin extraer: no se conoce la carpeta de salida";
const std::string kTruncated = "una imagen lleg\u00f3 ya truncada y no se pudo recuperar";

// Base64 texts and the bytes they stand for.
const std::string kPng64 = "iVBORw0KGgo=";
// Twelve base64 characters with one "=" stand for 3 * 3 - 1 = 8 bytes, the length given here.
const std::string kPngBytes("\x89PNG\r\n\x1a\n", 8);
const std::string kJpg64 = "/9j/4A==";
// Eight characters with two "=" give 2 * 3 - 2 = 4 bytes. The explicit length makes the count part
// of the sample.
const std::string kJpgBytes("\xff\xd8\xff\xe0", 4);
const std::string kGif64 = "R0lGODlh";
const std::string kGifBytes = "GIF89a";
const std::string kBytes123("\x01\x02\x03", 3);  // "AQID"

// Binary mode keeps "\r\n" inside an image from being translated on platforms that do so. A file
// that cannot be opened reads as an empty string, so it shows up as a mismatch against the
// expected bytes.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file of the same name. The stream closes on return, so the bytes are written out
// before the code under test looks at them.
void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// File name -> bytes of every regular file in a folder.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Folders are skipped, and the map sorts by name, so the unspecified order of directory
    // iteration cannot affect a comparison.
    if (entry.is_regular_file()) out[entry.path().filename().string()] = read_bytes(entry.path());
  }
  return out;
}

// Each test gets a fresh destination folder of its own under the system's
// temporary folder, removed afterwards.
class EmbeddedImagesTest : public ::testing::Test {
 protected:
  // The folder name joins the test's name with two random numbers, so parallel runs do not share a
  // folder and one left by an earlier run is not picked up.
  void SetUp() override {
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            ("tolvane_repair_" + std::string(info->name()) + "_" + std::to_string(rd()) +
             std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw and so does not turn a
    // passed test into a failed one.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Exists and is empty when a test body starts.
  fs::path root_;
};

// One document and all that its extraction must produce. An empty expected_files also states that
// no asset folder may be created.
struct ExtractCase {
  const char* what;
  std::string md;
  // False passes no folder at all, which is different from a folder that does not exist yet.
  bool with_folder;
  std::string expected_md;
  std::vector<std::string> expected_avisos;           // appended after "previo"
  std::map<std::string, std::string> expected_files;  // in the asset folder
};

TEST_F(EmbeddedImagesTest, RewritesImagesAndReportsWhatCouldNotBeSaved) {
  const std::string p = "Informe_final";
  // Numbers go to saved images only. In the row with a, b and c, the data of b has 10 characters,
  // not a multiple of four, so it is unreadable and c gets 02 rather than 03. "AB==" is accepted
  // although the bits left after its one byte are not zero: A and B are 0 and 1, which gives
  // 000000 000001, a zero byte and the rest 0001. Rows that match neither pattern expect no
  // warning, since to the function they hold no image.
  const ExtractCase cases[] = {
      {"readable image becomes a file and a link",
       "Intro\n\n![Logo](data:image/png;base64," + kPng64 + ")\n\nFin",
       true,
       "Intro\n\n![Logo](assets/Informe_final_img01.png)\n\nFin",
       {},
       {{"Informe_final_img01.png", kPngBytes}}},
      {"empty alternative text links with the file name",
       "![](data:image/jpeg;base64," + kJpg64 + ")",
       true,
       "![Informe_final_img01.jpg](assets/Informe_final_img01.jpg)",
       {},
       {{"Informe_final_img01.jpg", kJpgBytes}}},
      {"alternative text is trimmed",
       "![ \tFigura 1  ](data:image/gif;base64," + kGif64 + ")",
       true,
       "![Figura 1](assets/Informe_final_img01.gif)",
       {},
       {{"Informe_final_img01.gif", kGifBytes}}},
      {"base64 broken over lines, blanks around the target",
       "![a](  data:image/png;base64,\n  iVBO Rw0K\r\nGgo=\n  )",
       true,
       "![a](assets/Informe_final_img01.png)",
       {},
       {{"Informe_final_img01.png", kPngBytes}}},
      {"non-zero padding bits are accepted",
       "![](data:image/png;base64,AB==)",
       true,
       "![Informe_final_img01.png](assets/Informe_final_img01.png)",
       {},
       {{"Informe_final_img01.png", std::string(1, '\0')}}},
      {"media type outside the table falls back to .png, bytes kept",
       "![i](data:image/x-icon;base64,AQID)",
       true,
       "![i](assets/Informe_final_img01.png)",
       {},
       {{"Informe_final_img01.png", kBytes123}}},
      {"an unreadable image takes no number",
       "![a](data:image/png;base64," + kPng64 + ")\n![b](data:image/png;base64,iVBORw0KGg)\n" +
           "![c](data:image/gif;base64," + kGif64 + ")",
       true,
       "![a](assets/Informe_final_img01.png)\n<!-- ADVERTENCIA: imagen ilegible (b) -->\n"
       "![c](assets/Informe_final_img02.gif)",
       {kUnreadable},
       {{"Informe_final_img01.png", kPngBytes}, {"Informe_final_img02.gif", kGifBytes}}},
      {"strict decoding rejects every malformed form, one entry each",
       "![](data:image/png;base64,====)\n"
       "![](data:image/png;base64,=AAA)\n"
       "![](data:image/png;base64,AA==AA==)\n"
       "![](data:image/png;base64,iVBORw0KGgo=AAAA)\n"
       "![](data:image/png;base64,A)",
       true,
       "<!-- ADVERTENCIA: imagen ilegible (sin t\u00edtulo) -->\n"
       "<!-- ADVERTENCIA: imagen ilegible (sin t\u00edtulo) -->\n"
       "<!-- ADVERTENCIA: imagen ilegible (sin t\u00edtulo) -->\n"
       "<!-- ADVERTENCIA: imagen ilegible (sin t\u00edtulo) -->\n"
       "<!-- ADVERTENCIA: imagen ilegible (sin t\u00edtulo) -->",
       {kUnreadable, kUnreadable, kUnreadable, kUnreadable, kUnreadable},
       {}},
      {"data made only of whitespace is an empty image",
       "![e](data:image/png;base64,   )\n![](data:image/png;base64,\n)",
       true,
       "<!-- ADVERTENCIA: imagen vac\u00eda (e) -->\n"
       "<!-- ADVERTENCIA: imagen vac\u00eda (sin t\u00edtulo) -->",
       {kEmpty, kEmpty},
       {}},
      {"images already cut off by the converter",
       "![](data:image/png;base64...)\n![ Foto ]( data:image/jpeg;base64,/9j/4AAQ... )",
       true,
       "<!-- ADVERTENCIA: imagen truncada, sin bytes (sin t\u00edtulo) -->\n"
       "<!-- ADVERTENCIA: imagen truncada, sin bytes (Foto) -->",
       {kTruncated, kTruncated},
       {}},
      {"first-pass entries come before truncated ones",
       "![t](data:image/png;base64...) ![b](data:image/png;base64,AAA)",
       true,
       "<!-- ADVERTENCIA: imagen truncada, sin bytes (t) --> "
       "<!-- ADVERTENCIA: imagen ilegible (b) -->",
       {kUnreadable, kTruncated},
       {}},
      {"no destination folder: readable images are not extracted",
       "![Logo](data:image/png;base64," + kPng64 + ") ![](data:image/gif;base64," + kGif64 +
           ") ![x](data:image/png;base64,AAA) ![v](data:image/png;base64, )",
       false,
       "<!-- ADVERTENCIA: imagen no extra\u00edda (Logo) --> "
       "<!-- ADVERTENCIA: imagen no extra\u00edda (sin t\u00edtulo) --> "
       "<!-- ADVERTENCIA: imagen ilegible (x) --> "
       "<!-- ADVERTENCIA: imagen vac\u00eda (v) -->",
       {kNoFolder, kNoFolder, kUnreadable, kEmpty},
       {}},
      {"forms that match neither pattern stay as they are",
       "![a](data:image/png;base64,AQID \"t\u00edtulo\")\n"
       "![a](data:image/png;charset=utf-8;base64,AQID)\n"
       "![a](DATA:image/png;base64,AQID)\n"
       "![a](data:text/plain;base64,AQID)\n"
       "![a](data:image/png;base64,)\n"
       "![a](data:image/png;base64,AQ!D)\n"
       "[a](data:image/png;base64,AQID)\n"
       "![a\nb](data:image/png;base64,AQID)",
       true,
       "![a](data:image/png;base64,AQID \"t\u00edtulo\")\n"
       "![a](data:image/png;charset=utf-8;base64,AQID)\n"
       "![a](DATA:image/png;base64,AQID)\n"
       "![a](data:text/plain;base64,AQID)\n"
       "![a](data:image/png;base64,)\n"
       "![a](data:image/png;base64,AQ!D)\n"
       "[a](data:image/png;base64,AQID)\n"
       "![a\nb](data:image/png;base64,AQID)",
       {},
       {}},
      {"text without images", "Sin im\u00e1genes, snake\\_case.", true,
       "Sin im\u00e1genes, snake\\_case.", {}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each row, so files or an asset folder from one row cannot satisfy or spoil the
    // checks of the next.
    const fs::path dest = root_ / ("case" + std::to_string(n++));
    fs::create_directories(dest);
    // The list starts with an entry to show that warnings are appended and earlier ones kept.
    Warnings avisos{"previo"};
    const std::optional<fs::path> folder =
        c.with_folder ? std::optional<fs::path>(dest) : std::nullopt;

    EXPECT_EQ(extraer_imagenes_incrustadas(c.md, folder, p, avisos), c.expected_md);

    Warnings expected_avisos{"previo"};
    expected_avisos.insert(expected_avisos.end(), c.expected_avisos.begin(),
                           c.expected_avisos.end());
    // Compares order as well as content, and repeated warnings count one by one.
    EXPECT_EQ(avisos, expected_avisos);
    if (c.expected_files.empty()) {
      // A document that writes no image leaves no asset folder behind.
      EXPECT_FALSE(fs::exists(dest / "assets"));
    } else {
      // Fatal, because files_in() would throw on a missing folder; a failure here ends the test
      // and skips the remaining rows.
      ASSERT_TRUE(fs::is_directory(dest / "assets"));
      EXPECT_EQ(files_in(dest / "assets"), c.expected_files);
    }
  }
}

// All media types go into one document, so a single call numbers them 1 to 14 and the table's
// order decides the expected names. The types in capitals must give the same extensions as those
// in small letters, and a type the function does not know gets ".png".
TEST_F(EmbeddedImagesTest, ExtensionFollowsTheMediaTypeInAnyCase) {
  const std::pair<std::string, std::string> media_types[] = {
      {"image/png", ".png"},     {"image/jpeg", ".jpg"},    {"image/jpg", ".jpg"},
      {"image/gif", ".gif"},     {"image/bmp", ".bmp"},     {"image/webp", ".webp"},
      {"image/tiff", ".tif"},    {"image/svg+xml", ".svg"}, {"image/x-emf", ".emf"},
      {"image/x-wmf", ".wmf"},   {"image/PNG", ".png"},     {"image/Jpeg", ".jpg"},
      {"image/SVG+XML", ".svg"}, {"image/vnd.microsoft.icon", ".png"},
  };
  std::string md;
  std::string expected;
  std::map<std::string, std::string> expected_files;
  int number = 0;
  for (const auto& [media_type, ext] : media_types) {
    ++number;
    // Pads by hand instead of calling image_name(), so the expected name does not depend on the
    // code it checks. The ninth and tenth types give "p_img09.emf" and "p_img10.wmf".
    const std::string name =
        std::string("p_img") + (number < 10 ? "0" : "") + std::to_string(number) + ext;
    // The alternative text is the media type as written, so the link also shows that its capitals
    // are kept.
    md += "![" + media_type + "](data:" + media_type + ";base64,AQID)\n";
    expected += "![" + media_type + "](assets/" + name + ")\n";
    expected_files[name] = kBytes123;
  }
  Warnings avisos;
  EXPECT_EQ(extraer_imagenes_incrustadas(md, root_, "p", avisos), expected);
  // Falling back to ".png" is not reported.
  EXPECT_TRUE(avisos.empty());
  EXPECT_EQ(files_in(root_ / "assets"), expected_files);
}

// Crosses from two digits to three within one document, where a fixed width would cut or repeat a
// name.
TEST_F(EmbeddedImagesTest, HundredthImageHasThreeDigits) {
  std::string md;
  std::string expected;
  for (int i = 1; i <= 100; ++i) {
    const std::string num = (i < 10 ? "0" : "") + std::to_string(i);
    md += "![](data:image/png;base64," + kPng64 + ")\n";
    // With no alternative text, the file name stands in for it, so the number appears twice per
    // line.
    expected += "![doc_img" + num + ".png](assets/doc_img" + num + ".png)\n";
  }
  Warnings avisos;
  EXPECT_EQ(extraer_imagenes_incrustadas(md, root_, "doc", avisos), expected);
  const auto files = files_in(root_ / "assets");
  // A hundred separate files prove that no name was used twice, since a second write would have
  // replaced the first.
  EXPECT_EQ(files.size(), 100u);
  EXPECT_EQ(files.count("doc_img01.png"), 1u);
  EXPECT_EQ(files.count("doc_img100.png"), 1u);
}

TEST_F(EmbeddedImagesTest, UsesAnExistingFolderAndReplacesAFileOfTheSameName) {
  fs::create_directories(root_ / "assets");
  // The old content is longer than the 8 bytes that replace it, so a write that did not truncate
  // would leave a tail and fail the comparison.
  write_bytes(root_ / "assets" / "p_img01.png", "contenido anterior, m\u00e1s largo que el nuevo");
  // Belongs to no image of this document and must survive: the folder is added to, not emptied.
  write_bytes(root_ / "assets" / "otro.txt", "de otro documento");

  Warnings avisos;
  EXPECT_EQ(extraer_imagenes_incrustadas("![](data:image/png;base64," + kPng64 + ")", root_, "p",
                                         avisos),
            "![p_img01.png](assets/p_img01.png)");
  const std::map<std::string, std::string> expected{{"p_img01.png", kPngBytes},
                                                    {"otro.txt", "de otro documento"}};
  EXPECT_EQ(files_in(root_ / "assets"), expected);
}

TEST_F(EmbeddedImagesTest, CreatesMissingParentsAndHonoursTheAssetFolderName) {
  // Neither level exists yet; the extraction has to create both, and the asset folder below them.
  const fs::path dest = root_ / "sub" / "dir";
  Warnings avisos;
  // The last argument names the folder on disk and also the path written in the link, so the two
  // must agree.
  EXPECT_EQ(extraer_imagenes_incrustadas("![a](data:image/gif;base64," + kGif64 + ")", dest, "p",
                                         avisos, "imagenes"),
            "![a](imagenes/p_img01.gif)");
  EXPECT_EQ(read_bytes(dest / "imagenes" / "p_img01.gif"), kGifBytes);
  // The default name must not be created as well.
  EXPECT_FALSE(fs::exists(dest / "assets"));
}

TEST_F(EmbeddedImagesTest, FileInPlaceOfTheAssetFolderIsAnError) {
  // A regular file with this name keeps the folder from being created.
  write_bytes(root_ / "assets", "no soy una carpeta");
  Warnings avisos;
  // Accepts derived types too, so both filesystem and stream exceptions fit. A disk failure is
  // thrown to the caller, unlike an unreadable image, which becomes a warning and a comment.
  EXPECT_THROW(
      extraer_imagenes_incrustadas("![](data:image/png;base64," + kPng64 + ")", root_, "p", avisos),
      std::system_error);
}

TEST_F(EmbeddedImagesTest, FailedWriteLeavesEarlierImagesOnDisk) {
  // A folder standing where the second image must go makes its write fail.
  fs::create_directories(root_ / "assets" / "p_img02.png");
  const std::string md = "![](data:image/png;base64," + kPng64 + ")\n![](data:image/png;base64," +
                         kPng64 + ")";
  Warnings avisos;
  // The exception leaves the caller without a rewritten text, though the first image is already
  // saved.
  EXPECT_THROW(extraer_imagenes_incrustadas(md, root_, "p", avisos), std::system_error);
  // Nothing is rolled back: the image written before the failure is complete and stays.
  EXPECT_EQ(read_bytes(root_ / "assets" / "p_img01.png"), kPngBytes);
}

// An escape goes when word characters stand on both sides within the same unprotected stretch.
// Code and links are copied whole, and a stretch starts afresh after them, so in "`code`\_x" the
// escape has nothing on its left and stays.
TEST(DesescaparGuionesBajos, RemovesEscapesInsideWordsOutsideCodeAndLinks) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  // In "a\\_b" the character before the last backslash is another backslash, not a word character,
  // so the text stays. In "```a\_b```c\_d" the second escape goes because its "c" lies in the
  // stretch after the fence. Brackets with no target are plain text, so "[a\_b]" is unescaped.
  const Case cases[] = {
      {"empty text", "", ""},
      {"inside a word", R"(snake\_case)", "snake_case"},
      {"at the start of a word", R"(\_start)", R"(\_start)"},
      {"at the end of a word", R"(end\_)", R"(end\_)"},
      {"between blanks", R"(a \_ b)", R"(a \_ b)"},
      {"two in one word", R"(x\_y\_z)", "x_y_z"},
      // Matches are found on the text as it was: the first escape has a
      // backslash on its right, the second has the first "_" on its left.
      {"two in a row between letters", R"(a\_\_b)", R"(a\__b)"},
      {"bare underscore counts as a word character", R"(a_\_b)", "a__b"},
      {"escaped backslash before the underscore", R"(a\\_b)", R"(a\\_b)"},
      {"other scripts and digits", "a\u00f1o\\_fiscal \u540d\u524d\\_\u5024 2024\\_01",
       "a\u00f1o_fiscal \u540d\u524d_\u5024 2024_01"},
      {"not across a line break", "a\\_\nb", "a\\_\nb"},
      {"right after an inline code span", R"(`code`\_x)", R"(`code`\_x)"},
      {"inside inline code", R"(`a\_b` c\_d)", R"(`a\_b` c_d)"},
      {"inside fenced code", "```\nmy\\_var = 1\n```\nmy\\_var", "```\nmy\\_var = 1\n```\nmy_var"},
      {"fenced code on one line", R"(```a\_b```c\_d)", R"(```a\_b```c_d)"},
      {"inside a link's text and target, and an image",
       R"([a\_b](http://x.org/a\_b) y ![img\_1](img\_1.png) a\_b)",
       R"([a\_b](http://x.org/a\_b) y ![img\_1](img\_1.png) a_b)"},
      {"brackets without a target are no link", R"([a\_b] c\_d)", "[a_b] c_d"},
      {"unclosed fence protects nothing", "```\nfoo\\_bar\n", "```\nfoo_bar\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(desescapar_guiones_bajos(c.input), c.expected);
  }
}

}  // namespace
}  // namespace tolvane::postprocess
