/*
 * Checks how the paths a user gives become the list of files to convert. add_paths cleans each
 * text, takes a named file as it is, walks a folder in sorted order, skips what is already queued
 * and returns how many entries it added. What a walk passes over is counted in a LeftOut, which
 * left_out_lines turns into log lines. The Platform argument, and not the machine the tests run
 * on, selects the rules for comparing names. Small helpers for lock files, path texts and messages
 * are checked alone.
 */
#include "engine/queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "../support/scratch_dir.hpp"

namespace e = tolvane::engine;
namespace fs = std::filesystem;
using tolvane::testing::ScratchDir;

namespace {

std::string text_of(const fs::path& p) { return tolvane::io::path_text(p); }

// Gives each test its own scratch folder. The queue holds full paths, which differ from run to
// run, so expectations are written relative to that folder.
class AddPaths : public ::testing::Test {
 protected:
  // The paths below the scratch folder that the queue holds, in order.
  std::vector<std::string> relative(const std::vector<std::string>& queue) const {
    std::vector<std::string> out;
    const std::string prefix = text_of(dir_.path()) + "/";
    // rfind with position 0 asks whether q starts with the prefix. A path from elsewhere is kept
    // whole, so it shows up in a failed comparison instead of being cut.
    for (const auto& q : queue) out.push_back(q.rfind(prefix, 0) == 0 ? q.substr(prefix.size()) : q);
    return out;
  }
  ScratchDir dir_;
};

TEST_F(AddPaths, FolderWalkSortsPartByPartKeepsHiddenFilesAndSaysWhatItLeftOut) {
  for (const char* f : {"b.docx", "A.pdf", "notes.md", "sub/c.txt", "sub/deeper/e.pdf", "Sub2/d.txt",
                        "sub-x.txt", ".hidden.txt", "~$lock.docx", "sin_extension", "sub/script.PY"})
    dir_.write(f, "x");
  // A document whose name merely starts like a lock file's is kept.
  dir_.write("~$grande.docx", std::string(2048, 'x'));
  std::vector<std::string> queue;
  e::LeftOut left_out;
  // Twelve files were written: 8 are queued, 3 have unsupported extensions and 1 is a lock file,
  // so each is accounted for once.
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_.path())}, e::Platform{false}, &left_out), 8u);
  // A sub-folder's files come where its name falls among its siblings: "sub"
  // sorts before "sub-x.txt", although "sub/" would not as one string.
  EXPECT_EQ(relative(queue),
            (std::vector<std::string>{".hidden.txt", "A.pdf", "Sub2/d.txt", "b.docx", "sub/c.txt",
                                      "sub/deeper/e.pdf", "sub-x.txt", "~$grande.docx"}));
  EXPECT_EQ(left_out.unsupported, 3u);
  // The set holds extensions in lower case, so "script.PY" counts as ".py", and a file without an
  // extension is entered as the empty string.
  EXPECT_EQ(left_out.extensions, (std::set<std::string>{"", ".md", ".py"}));
  EXPECT_EQ(left_out.lock_files, 1u);
  EXPECT_EQ(e::left_out_lines(left_out),
            std::vector<std::string>{"   (se omitieron 3 archivos de formatos no admitidos: sin extensión, .md, .py; "
                                     "1 archivo de bloqueo de Office)"});
}

// The name alone does not decide: a file starting with "~$" is a lock file at 0, 162 or 165 bytes
// but a document at 1024. The order of the two characters matters too, as "$~" shows.
TEST(Queue, OfficeLockFiles) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool lock;
  };
  const Case cases[] = {
      {"~$forme final.docx", 162, true},  // what Word writes
      {"~$T22.xlsx", 165, true},          // Excel
      {"~$esentacion.pptx", 0, true},
      {"~$forme final.docx", 1024, false},  // too large to be one
      {"~informe.docx", 10, false},
      {"$~informe.docx", 10, false},
      {"informe.docx", 10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(e::is_office_lock_file(c.name, c.size), c.lock) << c.name << " " << c.size;
}

TEST(Queue, TheLeftOutLines) {
  struct Case {
    e::LeftOut left_out;
    std::vector<std::string> lines;
  };
  e::LeftOut many;
  many.unsupported = 40;
  // Twelve extensions, .e10 to .e21, go past the ten that are spelled out, so the line ends in "…"
  // after .e19. The count of 40 files is independent of how many extensions there are.
  for (int i = 0; i < 12; ++i) many.extensions.insert(".e" + std::to_string(10 + i));
  e::LeftOut links;
  links.unsupported = 1;
  links.extensions = {".py"};
  for (int i = 0; i < 12; ++i) links.links.push_back({"/d/l" + std::to_string(i) + ".txt", "es un enlace roto"});
  // The verb follows the total, 1 file and 12 links, and is plural; the noun follows its own count
  // and stays singular. Ten links then get a line each and the last line sums up the other 2.
  std::vector<std::string> link_lines = {"   (se omitieron 1 archivo de formato no admitido: .py; 12 enlaces)"};
  for (int i = 0; i < 10; ++i)
    link_lines.push_back("   ⚠ No se agregó «/d/l" + std::to_string(i) + ".txt»: es un enlace roto");
  link_lines.push_back("   ⚠ …y 2 enlaces más");
  const Case cases[] = {
      {{}, {}},
      {{1, {".md"}, 0, {}}, {"   (se omitió 1 archivo de formato no admitido: .md)"}},
      {{3, {".md", ".py"}, 0, {}}, {"   (se omitieron 3 archivos de formatos no admitidos: .md, .py)"}},
      {{0, {}, 2, {}}, {"   (se omitieron 2 archivos de bloqueo de Office)"}},
      {{0, {}, 1, {}}, {"   (se omitió 1 archivo de bloqueo de Office)"}},
      {{0, {}, 0, {{"/d/s.csv", "es un enlace a un archivo fuera de las carpetas dadas"}}},
       {"   (se omitió 1 enlace)",
        "   ⚠ No se agregó «/d/s.csv»: es un enlace a un archivo fuera de las carpetas dadas"}},
      {many,
       {"   (se omitieron 40 archivos de formatos no admitidos: .e10, .e11, .e12, .e13, .e14, .e15, .e16, "
        ".e17, .e18, .e19, …)"}},
      {links, link_lines},
  };
  // The first row has nothing left out and must give no lines, not an empty one.
  for (const Case& c : cases) EXPECT_EQ(e::left_out_lines(c.left_out), c.lines);
}

// A folder from someone else may hold links to anything on this machine:
// only links to files inside the folders given are taken.
TEST_F(AddPaths, LinksInsideAFolderAreTakenOnlyToFilesInsideTheFoldersGiven) {
  // "dada" and "otra" are the folders passed to add_paths; "fuera" is their neighbour and is not
  // passed, so its file must stay out of reach.
  dir_.write("dada/a.txt", "a");
  dir_.write("otra/b.txt", "b");
  dir_.write("fuera/secreto.txt", "s");
  const fs::path d = dir_ / "dada";
  struct Case {
    const char* link;
    fs::path target;
    const char* why;  // nullptr: taken
  };
  // "subida.txt" has a target that begins with the given folder's own path and then leaves it
  // through "..", so a comparison of unresolved texts would let it in. /dev/zero and the folder
  // "fuera" also lie outside, yet are refused for what they are: the kind of target is judged
  // before its place.
  const Case cases[] = {
      {"dentro.txt", d / "a.txt", nullptr},
      {"a_otra.txt", dir_ / "otra" / "b.txt", nullptr},  // the other folder given
      {"fuera.txt", dir_ / "fuera" / "secreto.txt", "es un enlace a un archivo fuera de las carpetas dadas"},
      {"sombra.csv", "/etc/passwd", "es un enlace a un archivo fuera de las carpetas dadas"},
      {"entorno.txt", "/proc/self/environ", "es un enlace a un archivo fuera de las carpetas dadas"},
      {"cero.txt", "/dev/zero", "es un enlace a algo que no es un archivo"},
      {"roto.txt", d / "no-existe.txt", "es un enlace roto"},
      {"carpeta", dir_ / "fuera", "es un enlace a una carpeta, que no se recorre"},
      {"subida.txt", d / ".." / "fuera" / "secreto.txt", "es un enlace a un archivo fuera de las carpetas dadas"},
  };
  for (const Case& c : cases) fs::create_symlink(c.target, d / c.link);
  std::vector<std::string> queue;
  e::LeftOut left_out;
  e::add_paths(queue, {text_of(d), text_of(dir_ / "otra")}, e::Platform{false}, &left_out);
  std::vector<std::string> taken;
  std::map<std::string, std::string> refused;
  // Keyed by the link's own name, not its target's. If a link was not refused, the lookup further
  // down yields an empty reason and the comparison fails.
  for (const auto& l : left_out.links) refused[fs::path(l.path).filename().string()] = l.why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const bool queued = std::find(queue.begin(), queue.end(), text_of(d / c.link)) != queue.end();
    if (c.why == nullptr) {
      EXPECT_TRUE(queued);
      EXPECT_EQ(refused.count(c.link), 0u);
    } else {
      EXPECT_FALSE(queued);
      EXPECT_EQ(refused[c.link], c.why);
    }
  }
  // Named one by one, a link is the user's own choice and is followed.
  queue.clear();
  EXPECT_EQ(e::add_paths(queue, {text_of(d / "fuera.txt")}, e::Platform{false}), 1u);
}

TEST_F(AddPaths, WindowsRulesCompareEachPartLowerCased) {
  for (const char* f : {"b.docx", "A.pdf", "notes.md", "sub/c.txt", "Sub2/d.txt"}) dir_.write(f, "x");
  std::vector<std::string> queue;
  // The parts are compared as "a.pdf", "b.docx", "sub" and "sub2", so "sub" comes before "Sub2".
  // With Platform{false} the capitals would come first and "Sub2" would precede "b.docx".
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_.path())}, e::Platform{true}), 4u);
  EXPECT_EQ(relative(queue),
            (std::vector<std::string>{"A.pdf", "b.docx", "sub/c.txt", "Sub2/d.txt"}));
}

TEST_F(AddPaths, FilesNamedOneByOneAreTakenWhateverTheirExtension) {
  auto notes = dir_.write("notes.md", "x");
  auto plain = dir_.write("LEEME", "x");
  std::vector<std::string> queue;
  EXPECT_EQ(e::add_paths(queue, {text_of(notes), text_of(plain)}), 2u);
  // Files named one by one keep the order in which they were given; sorting belongs to the folder
  // walk.
  EXPECT_EQ(relative(queue), (std::vector<std::string>{"notes.md", "LEEME"}));
}

TEST_F(AddPaths, DuplicatesByExactTextAreSkippedAcrossAndWithinCalls) {
  dir_.write("a.txt", "x");
  dir_.write("b.txt", "x");
  const std::string folder = text_of(dir_.path());
  std::vector<std::string> queue;
  // The first path adds a.txt, the folder then adds just b.txt, and the third text becomes the
  // first path again once its extra slashes and "." are removed, which makes 2.
  EXPECT_EQ(e::add_paths(queue, {folder + "/a.txt", folder, folder + "//./a.txt/"}), 2u);
  EXPECT_EQ(relative(queue), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(e::add_paths(queue, {folder}), 0u);
  EXPECT_EQ(queue.size(), 2u);
}

TEST_F(AddPaths, BracesAreTrimmedFromBothEndsOnly) {
  dir_.write("con espacios {1}.txt", "x");
  dir_.write("x", "x");
  const std::string folder = text_of(dir_.path());
  std::vector<std::string> queue;
  // Braces are taken off however many there are, two in front and three behind in the second path.
  // Those of "{1}" stay because ".txt" follows them.
  EXPECT_EQ(e::add_paths(queue, {"{" + folder + "/con espacios {1}.txt}", "{{" + folder + "/x}}}"}),
            2u);
  EXPECT_EQ(relative(queue), (std::vector<std::string>{"con espacios {1}.txt", "x"}));

  dir_.write("y}", "x");  // a name ending in a brace loses it...
  // The file "y}" exists, but the trimmed path names "y", which does not exist yet, so nothing is
  // added.
  EXPECT_EQ(e::add_paths(queue, {folder + "/y}"}), 0u);
  dir_.write("y", "x");  // ...and the shortened name is what gets queued
  EXPECT_EQ(e::add_paths(queue, {folder + "/y}"}), 1u);
  EXPECT_EQ(queue.back(), folder + "/y");
}

TEST_F(AddPaths, NothingThereAndEmptyFoldersAddNothing) {
  fs::create_directories(dir_ / "vacia" / "sub");
  dir_.write("solo_md/a.md", "x");
  std::vector<std::string> queue;
  // "{}" is empty once its braces are gone. Neither it nor the empty text may be taken for some
  // folder to walk.
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_ / "no_existe.pdf"), text_of(dir_ / "vacia"),
                                 text_of(dir_ / "solo_md"), "", "{}"}),
            0u);
  EXPECT_TRUE(queue.empty());
}

TEST_F(AddPaths, LinkedFoldersAreNotEntered) {
  dir_.write("real/a.txt", "x");
  fs::create_directory_symlink(dir_ / "real", dir_ / "enlace");
  // This link leads back to the folder being walked: following it would enter "real" again and
  // again. Following "enlace" would queue the same file under a second path.
  fs::create_directory_symlink(dir_.path(), dir_ / "real" / "bucle");
  std::vector<std::string> queue;
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_.path())}), 1u);
  EXPECT_EQ(relative(queue), (std::vector<std::string>{"real/a.txt"}));
}

// A picture is left out when it lies directly in an assets folder, a .md stands beside that
// folder, and its name is that document's, with spaces turned into underscores, then "_img" and at
// least two digits. So x_img100.gif is left out, while x_img1.png and x_imgAB.png are queued.
TEST_F(AddPaths, PicturesOfAnEarlierRunAreNotTakenForDocuments) {
  struct Case {
    std::vector<const char*> files;
    std::vector<std::string> queued;
    bool windows = false;
  };
  const Case cases[] = {
      // the .md beside the assets folder: its pictures are ours
      {{"x.md", "assets/x_img01.png", "assets/x_img02.jpg", "assets/x_img100.gif"}, {}},
      {{"Informe final.md", "assets/Informe_final_img01.png"}, {}},
      {{"informe_docx.md", "assets/informe_docx_img01.png"}, {}},
      // no .md beside it: a user's folder of pictures
      {{"assets/x_img01.png"}, {"assets/x_img01.png"}},
      {{"x.md", "otra/assets/x_img01.png"}, {"otra/assets/x_img01.png"}},
      {{"x.docx", "assets/x_img01.png"}, {"assets/x_img01.png", "x.docx"}},
      // the .md is there, but these are not named like its pictures
      {{"x.md", "assets/foto.png", "assets/x_img1.png", "assets/y_img01.png", "assets/x_imgAB.png",
        "assets/sub/x_img01.png", "fotos/x_img01.png"},
       {"assets/foto.png", "assets/sub/x_img01.png", "assets/x_img1.png", "assets/x_imgAB.png",
        "assets/y_img01.png", "fotos/x_img01.png"}},
      // letter case counts as the platform counts it
      {{"X.md", "assets/x_img01.png"}, {"assets/x_img01.png"}},
      {{"X.md", "Assets/x_img01.png"}, {}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has a numbered folder of its own; in a shared one, the x.md of one case would
    // claim the pictures of the next.
    const std::string folder = std::to_string(++n);
    SCOPED_TRACE(folder);
    for (const char* f : c.files) dir_.write(folder + "/" + f, "x");
    std::vector<std::string> queue;
    e::add_paths(queue, {text_of(dir_ / folder)}, e::Platform{c.windows});
    std::vector<std::string> expected;
    for (const auto& q : c.queued) expected.push_back(folder + "/" + q);
    EXPECT_EQ(relative(queue), expected);
  }
}

TEST_F(AddPaths, TheAssetsFolderItselfGivenAlsoLeavesOurPicturesOut) {
  dir_.write("x.md", "x");
  dir_.write("assets/x_img01.png", "x");
  dir_.write("assets/mapa.png", "x");
  std::vector<std::string> queue;
  // The x.md lies in the parent of the folder given, outside the walk, so it has to be looked for
  // one level up.
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_ / "assets")}), 1u);
  EXPECT_EQ(relative(queue), (std::vector<std::string>{"assets/mapa.png"}));
  // Named one by one, a picture is taken like any other file.
  EXPECT_EQ(e::add_paths(queue, {text_of(dir_ / "assets" / "x_img01.png")}), 1u);
}

TEST(Queue, NormalizedPathTexts) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Repeated slashes, "." parts and a slash at the end go, but "/" and "." themselves remain.
  // "a/../b" is left alone: if "a" were a link, "b" would name something else.
  const Case cases[] = {
      {"a//b/./c/", "a/b/c"}, {"./a", "a"},   {"/", "/"},          {".", "."},
      {"./", "."},           {"//x//", "/x"}, {"a/../b", "a/../b"}, {"/tmp/a b.txt", "/tmp/a b.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(e::normalize_path_text(c.in), c.out) << c.in;
}

TEST(Queue, Messages) {
  EXPECT_EQ(e::added_line(4), "Se agregaron 4 archivo(s) a la lista.");
  EXPECT_EQ(e::output_folder_warning("/x/Notas.MD"),
            "⚠ La carpeta de salida se llama «Notas.MD»: es una carpeta, pero termina en .md y se "
            "confundirá con un documento. Mejor quítale la extensión.");
  // A slash at the end does not hide the folder's name. Below, "/x.md/Notas" gives no warning
  // because the last part is the one that counts.
  EXPECT_TRUE(e::output_folder_warning("/x/Notas.MD/").has_value());
  EXPECT_FALSE(e::output_folder_warning("/x/Notas").has_value());
  EXPECT_FALSE(e::output_folder_warning("/x.md/Notas").has_value());
  // The line break in the name is written as a backslash and n, so the warning stays on one line.
  EXPECT_NE(e::output_folder_warning("/x/a\nb.md")->find("«a\\nb.md»"), std::string::npos);
}

}  // namespace
