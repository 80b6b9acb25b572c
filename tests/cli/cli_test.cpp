// tolvane-convert end to end: the program is run as a user runs it, and its
// output, exit status and files are checked.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/write_zip.hpp"
#include "../support/scratch_dir.hpp"
#include "general/formats.hpp"
#include "io/disk.hpp"
#include "cli/standard_input.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;
using tolvane::testing::gone_pid;
using tolvane::testing::listing;
using tolvane::testing::ScratchDir;
using tolvane::io::path_text;
using tolvane::io::read_file;

namespace {

// What one run of a program left behind. code stays -1 unless the program ended by itself, so a
// run killed by a signal cannot be mistaken for a real exit status. After run_on_terminal, err is
// empty, because a terminal mixes both outputs into out.
struct Result {
  int code = -1;
  std::string out;
  std::string err;
  // Splits out at its line breaks, which are dropped; empty lines are kept, so "a\n\nb\n" gives
  // "a", "" and "b". Text after the last line break is left out, and output with no line break at
  // all gives an empty vector, on which front(), back() or an index must not be used.
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::size_t start = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] == '\n') {
        v.push_back(out.substr(start, i - start));
        start = i + 1;
      }
    return v;
  }
};

// Builds the null-terminated pointer array that execv needs. The pointers lead into the strings of
// args, so args must outlive the result and stay unchanged while it is in use; the non-const
// reference also keeps a temporary from being passed.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Serves as the group id as well as the user id when a child process gives up the superuser's
// rights.
constexpr uid_t kNobody = 65534;

// Runs a program (args[0], a full path) with standard input from /dev/null
// (no terminal) and its two outputs captured. as_nobody: without the
// superuser's rights.
Result run_program(std::vector<std::string> args, bool as_nobody = false, const fs::path& cwd = {},
                   const fs::path& input = "/dev/null", const fs::path& temp = {}) {
  // mkstemp writes the chosen name over the X's, so these must be writable arrays, and they hold
  // the real names by the time the files are read back and unlinked.
  char out_name[] = "/tmp/tolvane-cli-out-XXXXXX";
  char err_name[] = "/tmp/tolvane-cli-err-XXXXXX";
  // Files take the output instead of pipes, so the child can write any amount while the parent
  // just waits for it. With pipes, a child that filled one would block and waitpid would never
  // return.
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  Result r;
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before the change of user and of working folder, so input is reached with the rights
    // of the test itself, and a relative path is taken from the test's own folder instead of cwd.
    const int in_fd = open(input.c_str(), O_RDONLY);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The group goes first, because after setuid the process would no longer have the right to
    // change it. When the tests do not run as the superuser there is nothing to give up and the
    // step is skipped. Statuses 97, 98 and 99 mark a child that failed to set itself up, apart
    // from the 0, 1, 2 and 130 the tests expect of the program.
    if (as_nobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(97);
    // Set in the child after the fork, so the environment of the test process, and with it the
    // later tests, stays as it was.
    if (!temp.empty()) setenv("TMPDIR", temp.c_str(), 1);
    auto argv = argv_of(args);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and the buffered output that
    // the child copied from the test process, which would otherwise run or be printed twice.
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit; an end by signal becomes -1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(out_fd);
  close(err_fd);
  r.out = read_file(out_name);
  r.err = read_file(err_name);
  unlink(out_name);
  unlink(err_name);
  return r;
}

// Runs tolvane-convert as run_program does.
Result run_cli(std::vector<std::string> args, bool as_nobody = false, const fs::path& cwd = {},
               const fs::path& input = "/dev/null", const fs::path& temp = {}) {
  // run_program executes args[0], so the converter's path has to go in front of the options a test
  // gives.
  args.insert(args.begin(), TOLVANE_CONVERT);
  return run_program(std::move(args), as_nobody, cwd, input, temp);
}

// Runs the program on a terminal and types `typed` into it. Returns what the
// terminal showed.
Result run_on_terminal(std::vector<std::string> args, const std::string& typed) {
  args.insert(args.begin(), TOLVANE_CONVERT);
  int master = -1;
  // The child gets the new terminal as its standard input, output and error at once, which is what
  // makes the program see a terminal on all three. The parent holds the other end in master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    auto argv = argv_of(args);
    execv(argv[0], argv.data());
    _exit(98);
  }
  Result r;
  if (pid < 0) return r;
  // The answer is written before the program has asked. The terminal keeps it until the program
  // reads, so no waiting for the question is needed.
  if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) return r;
  // The terminal is read until the child's side closes, and only then is the child waited for. In
  // the opposite order a child that had filled the terminal's buffer would never finish. On Linux
  // the end shows as a read error instead of 0, so both end the loop.
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The log line expected for a file that was written. It takes the size and the canonical path from
// the file on disk, and both calls throw when there is none, so it may be called only after the
// run has made the file.
std::string saved(const fs::path& md) {
  return "   ✅ Guardado (" + std::to_string(fs::file_size(md)) + " bytes) en: " +
         path_text(fs::canonical(md));
}

// The closing line of a run: summary(5, 1, 1) gives "Listo. Convertidos: 5  |  Sin texto: 1  |
// Con error: 1". The separators have two spaces on each side, and the tests compare them exactly.
std::string summary(int ok, int vacios, int failed) {
  return "Listo. Convertidos: " + std::to_string(ok) + "  |  Sin texto: " + std::to_string(vacios) +
         "  |  Con error: " + std::to_string(failed);
}

// Seven files are queued: six from the folder, hidden and nested ones included, and raro.xyz,
// which is accepted because it was named directly and then fails on its format. That one failure
// makes the exit status 1, although five files were converted.
TEST(Cli, WalksAFolderInOrderAndLogsEveryStepThenTheSummary) {
  ScratchDir dir;
  dir.write("docs/b.txt", "Texto de **b** con snake_case_name.");
  // The three leading bytes are a UTF-8 byte order mark. It must not reach the Markdown, which is
  // checked below to be just "Primero" and a line break.
  dir.write("docs/A.txt", "\xEF\xBB\xBFPrimero");
  dir.write("docs/.oculto.txt", "oculto");
  // Together with sub-x.txt this fixes how paths are ordered. Compared as plain strings,
  // "sub-x.txt" would come before "sub/c.txt", since '-' sorts below '/'. The expected log has
  // c.txt fourth and sub-x.txt fifth, so the folder name "sub" is compared as a whole.
  dir.write("docs/sub/c.txt", "c");
  dir.write("docs/sub-x.txt", "caf\xE9");  // Windows-1252
  dir.write("docs/vacio.txt", "   \n");
  dir.write("docs/notas.md", "no se toma");
  dir.write("raro.xyz", "x");
  const auto d = dir / "docs";
  const Result r = run_cli({path_text(d), path_text(dir / "raro.xyz")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines(),
            (std::vector<std::string>{
                "Se agregaron 7 archivo(s) a la lista.",
                "   (se omitió 1 archivo de formato no admitido: .md)",
                "[1/7] Procesando: .oculto.txt", saved(d / ".oculto.md"),
                "[2/7] Procesando: A.txt", saved(d / "A.md"),
                "[3/7] Procesando: b.txt", saved(d / "b.md"),
                "[4/7] Procesando: c.txt", saved(d / "sub" / "c.md"),
                "[5/7] Procesando: sub-x.txt", saved(d / "sub-x.md"),
                "[6/7] Procesando: vacio.txt",
                "   ⚠ Sin texto extraíble (¿escaneado o imagen sin OCR?). No se genera archivo.",
                "[7/7] Procesando: raro.xyz",
                "   ❌ Error con raro.xyz: el conversor general no lee archivos .xyz",
                "",
                summary(5, 1, 1),
            }));
  // The sources had no final line break; the Markdown ends in one.
  EXPECT_EQ(read_file(d / "A.md"), "Primero\n");
  // The asterisks and underscores of a text file pass through without being escaped.
  EXPECT_EQ(read_file(d / "b.md"), "Texto de **b** con snake_case_name.\n");
  // The single byte E9 of the source must come out as the two UTF-8 bytes of é.
  EXPECT_EQ(read_file(d / "sub-x.md"), "café\n");
  EXPECT_FALSE(fs::exists(d / "vacio.md"));
  // The failure's description goes to standard error; no progress bar
  // without a terminal.
  EXPECT_NE(r.err.find("raro.xyz"), std::string::npos);
  EXPECT_EQ(r.err.find("█"), std::string::npos);
}

// A file without text is counted apart from the failures, so a run with one converted and one
// blank file still ends with 0.
TEST(Cli, ExitStatusZeroWhenNothingFailed) {
  ScratchDir dir;
  const Result r = run_cli({path_text(dir.write("a.txt", "a")), path_text(dir.write("b.txt", " "))});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines().back(), summary(1, 1, 0));
}

// Status 2 means that nothing was started, against 1 for a run in which some file failed. Each
// message is looked for as a part of standard error, so the cases may give just its telling
// fragment.
TEST(Cli, UsageErrorsAndPathsThatAddNothingExitWithTwo) {
  ScratchDir dir;
  // A folder holding only a .md, which is not taken when it is found in a folder. It serves for
  // paths that exist and yet add nothing to the queue.
  dir.write("solo_md/a.md", "x");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // For -j the cases stand on both sides of the accepted range, 0 and 257, and cover what is no
  // number: "x", the "2x" glued to its option and the empty value of --jobs=. In "-j -2" the next
  // argument is taken as the value even though it starts with a dash.
  const Case cases[] = {
      {{}, "falta al menos un archivo o carpeta que convertir"},
      {{"-z", "a.txt"}, "opción desconocida «-z»"},
      {{"a.txt", "-o"}, "la opción -o necesita una carpeta"},
      {{"a.txt", "--report"}, "la opción --report necesita un archivo"},
      {{"--report=", "a.txt"}, "la opción --report necesita un archivo"},
      {{"--list", "--report", "r.jsonl", "a.txt"}, "--list no convierte nada, así que no admite --report"},
      {{"--list", path_text(dir / "solo_md")}, "las rutas dadas no añaden ningún archivo que convertir"},
      {{"--files-from", path_text(dir / "no_existe")}, "no se puede leer la lista de rutas «"},
      {{"--files-from", path_text(dir.write("vacia", "\n\n"))}, "no nombra ninguna ruta"},
      {{"-j", "0", "a.txt"}, "«0» no vale para -j: se espera un número de archivos a la vez, de 1 a 256"},
      {{"-j", "x", "a.txt"}, "«x» no vale para -j"},
      {{"-j", "-2", "a.txt"}, "«-2» no vale para -j"},
      {{"--jobs=257", "a.txt"}, "«257» no vale para -j"},
      {{"-j2x", "a.txt"}, "«2x» no vale para -j"},
      {{"--jobs=", "a.txt"}, "«» no vale para -j"},
      {{"a.txt", "-j"}, "la opción -j necesita cuántos archivos convertir a la vez"},
      {{"a.txt", "--jobs"}, "la opción --jobs necesita cuántos archivos convertir a la vez"},
      {{path_text(dir / "no_existe.txt"), path_text(dir / "solo_md")},
       "las rutas dadas no añaden ningún archivo que convertir"},
  };
  for (const auto& c : cases) {
    const Result r = run_cli(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    // A folder of nothing the program reads says what it held.
    const bool says_what_it_held =
        !c.args.empty() && c.args.front() != "--list" && c.err == std::string("las rutas dadas no añaden ningún archivo que convertir");
    // Two cases end with the message that the paths add nothing, and their first argument tells
    // them apart. With --list, standard output belongs to the list and stays empty; without it,
    // the log has already said what was left out.
    EXPECT_EQ(r.out, says_what_it_held ? "   (se omitió 1 archivo de formato no admitido: .md)\n" : "")
        << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(Cli, HelpAndVersion) {
  const Result help = run_cli({"--help"});
  EXPECT_EQ(help.code, 0);
  // rfind with position 0 can match only at the very start, so this checks that the help begins
  // with the usage lines and not merely that it holds them.
  EXPECT_EQ(help.out.rfind("Uso: tolvane-convert [-o CARPETA] [-y] [-q] [-j N] [--report INFORME [-u]] RUTA...\n"
                           "     tolvane-convert [-o CARPETA] --list RUTA...\n",
                           0),
            0u);
  // The line break and two spaces in front demand that the option opens its own entry in the help.
  // An option that is only mentioned within another entry's text does not count.
  for (const char* option : {"--report INFORME", "--list", "-j N, --jobs N", "-q, --quiet", "--stdout, -o -",
                             "--from EXT", "-0, --null", "-u, --update"}) EXPECT_NE(help.out.find("\n  " + std::string(option)), std::string::npos) << option;
  // The formats a folder contributes are the format table's, in its order.
  const std::string heading = "Formatos admitidos en carpetas:\n";
  const std::size_t start = help.out.find(heading);
  ASSERT_NE(start, std::string::npos);
  // The list runs from the heading to the next empty line. Its names are then split at white
  // space, so how they are spread over lines does not matter, but their order does, since two
  // vectors are compared.
  const std::size_t end = help.out.find("\n\n", start);
  std::istringstream listed(help.out.substr(start + heading.size(), end - start - heading.size()));
  std::vector<std::string> formats{std::istream_iterator<std::string>(listed), {}}, table;
  for (const auto& f : tolvane::general::kFormats) table.emplace_back(f.extension);
  EXPECT_EQ(formats, table);
  const Result version = run_cli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("tolvane-convert ", 0), 0u);
}

// Exit status 1 means that some paths were bad and the rest were converted; 2 means that no path
// was left to convert. So the same kind of mistake gives 2 when it is alone and 1 beside a.txt.
TEST(Cli, ArgumentsArePathsExactlyAndEveryBadOneIsNamed) {
  struct Case {
    std::vector<std::string> args;  // relative to the scratch folder
    int code;
    std::vector<std::string> written;
    std::vector<std::string> err;  // lines that standard error must hold
  };
  // Braces belong to the name: "{llaves}.txt" is found with them, while "{con espacios.txt}" is
  // not stripped to the "con espacios.txt" that does exist. After "--" a leading dash no longer
  // marks an option. An empty argument is reported like any other missing path.
  const Case cases[] = {
      {{"{llaves}.txt"}, 0, {"{llaves}.md"}, {}},
      {{"--", "-guion.txt"}, 0, {"-guion.md"}, {}},
      {{"{con espacios.txt}"}, 2, {}, {"tolvane-convert: «{con espacios.txt}» no existe"}},
      {{"a.txt", "no_existe.docx", "falta/b.txt"},
       1,
       {"a.md"},
       {"tolvane-convert: «no_existe.docx» no existe", "tolvane-convert: «falta/b.txt» no existe"}},
      {{"a.txt", ""}, 1, {"a.md"}, {"tolvane-convert: «» no existe"}},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so a .md written by one case cannot satisfy the check of the
    // next. It is also the working folder, which lets the arguments be relative.
    ScratchDir dir;
    for (const char* name : {"{llaves}.txt", "-guion.txt", "con espacios.txt", "a.txt"}) dir.write(name, "texto");
    const Result r = run_cli(c.args, false, dir.path());
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.code, c.code) << shown << r.err;
    for (const auto& name : c.written) EXPECT_EQ(read_file(dir / name), "texto\n") << shown;
    // The line break is part of what is searched for, so the message must end there and have
    // nothing added to it.
    for (const auto& line : c.err) EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << shown << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << shown;
    }
  }
}

TEST(Cli, AnOutputFolderThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // reachable by the unprivileged user
  const auto a = dir.write("a.txt", "a");
  const auto ro = dir / "solo_lectura";
  fs::create_directory(ro);
  // Taking away the write bits does not stop the superuser, so the runs below need as_nobody for
  // this folder to refuse them.
  fs::permissions(ro, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto file = dir.write("archivo", "x");
  const std::pair<fs::path, std::string> cases[] = {
      {ro, "permiso denegado"},
      {file, "una parte de la ruta no es una carpeta"},
  };
  for (const auto& [out, why] : cases) {
    const Result r = run_cli({"-o", path_text(out), path_text(a)}, /*as_nobody=*/true);
    EXPECT_EQ(r.code, 2);
    // Not even the count of queued files may have been logged, which shows that the output folder
    // is checked before the run begins.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvane-convert: no se puede escribir en la carpeta de salida «" + path_text(out) + "»: " +
                         why + "\n");
  }
  // The check of the folder must not leave a trial file in it either.
  EXPECT_TRUE(fs::is_empty(ro));
}

// With several files at once, a file's lines come together once it is
// done: those of the files before the one LibreOffice holds have arrived.
TEST(Cli, APipedLogArrivesLineByLineAsTheRunGoes) {
  for (const char* jobs : {"1", "2"}) {
  SCOPED_TRACE(jobs);
  ScratchDir dir;
  // A LibreOffice that waits to be let go: the lines before it must have
  // arrived while it waits.
  const fs::path release = dir / "suelta";
  const fs::path office =
      dir.write("bin/soffice", "#!/bin/sh\nwhile [ ! -e '" + path_text(release) + "' ]; do sleep 0.05; done\nexit 1\n");
  // A script can be executed only with its execute bit set.
  fs::permissions(office, fs::perms::owner_all);
  const auto a = dir.write("a.txt", "a");
  const auto b = dir.write("b.doc", "viejo");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The scratch folder comes first in PATH, so its soffice is found before an installed one. The
    // system folders stay because the script itself calls sleep.
    setenv("PATH", (path_text(dir / "bin") + ":/usr/bin:/bin").c_str(), 1);
    std::vector<std::string> args = {TOLVANE_CONVERT, "-j", jobs, path_text(a), path_text(b)};
    auto argv = argv_of(args);
    execv(argv[0], argv.data());
    _exit(98);
  }
  // The parent's copy of the writing end has to go; while it is open, the pipe would not report
  // its end after the program has exited.
  close(pipe_fds[1]);
  // Reads until `line` has arrived, for at most 20 s.
  std::string got;
  // Adds whatever comes to got, which is kept between calls, so a line that arrived during an
  // earlier wait is found at once. Waiting in slices of 100 ms lets the deadline be looked at even
  // when nothing arrives. The end of the pipe stops the wait early, and the final search then
  // decides.
  auto arrived = [&](const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.find(line + "\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got.find(line + "\n") != std::string::npos;
  };
  // With one job the line that announces b.doc is given before its conversion, so by then the
  // lines of a.txt must be there too. With two jobs b.doc's lines are held back until it is done,
  // so its name must not have appeared yet.
  if (std::string(jobs) == "1") {
    EXPECT_TRUE(arrived("[2/2] Procesando: b.doc")) << got;
    EXPECT_NE(got.find(saved(dir / "a.md")), std::string::npos) << got;
  } else {
    EXPECT_TRUE(arrived("[1/2] Procesando: a.txt")) << got;
    EXPECT_TRUE(arrived(saved(dir / "a.md"))) << got;
    EXPECT_EQ(got.find("b.doc"), std::string::npos) << got;
  }
  // The script tests only whether the file exists, so an empty one lets it go.
  dir.write("suelta", "");
  EXPECT_TRUE(arrived(summary(1, 0, 1))) << got;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
}

TEST(Cli, DestinationRules) {
  ScratchDir dir;
  const auto first = dir.write("uno/a.txt", "uno");
  const auto second = dir.write("dos/a.txt", "dos");
  const auto notes_md = dir.write("notas.md", "# Notas\n");
  // Writing a file below it makes b.md a folder, exactly where the Markdown of b.txt would have to
  // go.
  dir.write("ocupada/b.md/dentro.txt", "x");
  const auto b = dir.write("b.txt", "b");
  const auto out = dir / "salida";

  // Both sources want salida/a.md. The one given earlier gets it, and the other takes a name with
  // its extension worked in: a.txt becomes a_txt.md. Neither overwrites the other.
  Result r = run_cli({"-o", path_text(out), path_text(first), path_text(second)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{
                           "Se agregaron 2 archivo(s) a la lista.",
                           "[1/2] Procesando: a.txt", saved(out / "a.md"),
                           "[2/2] Procesando: a.txt",
                           "   ⚠ Ya existía un .md con ese nombre; se guarda como a_txt.md",
                           saved(out / "a_txt.md"), "", summary(2, 0, 0)}));
  EXPECT_EQ(read_file(out / "a.md"), "uno\n");
  EXPECT_EQ(read_file(out / "a_txt.md"), "dos\n");

  r = run_cli({path_text(notes_md)});  // a .md named one by one, beside itself
  // The third line of the log is the outcome of the first file, after the count and the line that
  // announces it.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines()[2], "   ❌ Error con notas.md: el destino sería el propio archivo de origen");
  // The source must be untouched, since here the source and the destination are one and the same
  // file.
  EXPECT_EQ(read_file(notes_md), "# Notas\n");

  // The value of -o may also be glued to the option.
  r = run_cli({"-o" + path_text(dir / "ocupada"), path_text(b)});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines()[2],
            "   ❌ Error con b.txt: «b.md» ya existe y es una carpeta, no un archivo. Renómbrala o "
            "elige otra carpeta de salida");
}

TEST(Cli, AnOutputFolderNamedLikeADocumentIsWarnedAbout) {
  ScratchDir dir;
  // The name ends in .MD in capitals, so the warning does not depend on case. It is only a
  // warning: the folder is made and used, and the status stays 0.
  const Result r = run_cli({"-o", path_text(dir / "Notas.MD"), path_text(dir.write("a.txt", "a"))});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines()[0],
            "⚠ La carpeta de salida se llama «Notas.MD»: es una carpeta, pero termina en .md y se "
            "confundirá con un documento. Mejor quítale la extensión.");
  EXPECT_TRUE(fs::exists(dir / "Notas.MD" / "a.md"));
}

// Nine text files, a.txt to i.txt, each with a lock file beside it that makes it count as open in
// Office. Nine is one more than the eight names the warning spells out. Each test gets its own
// fixture object and so its own folder.
class OfficeCli : public ::testing::Test {
 protected:
  OfficeCli() {
    for (char c = 'a'; c <= 'i'; ++c) {
      const std::string name = std::string(1, c) + ".txt";
      files_.push_back(path_text(dir_.write(name, "texto " + name)));
      dir_.write("~$" + name, "");  // the lock Excel leaves
    }
  }
  ScratchDir dir_;
  std::vector<std::string> files_;
};

// With standard input at /dev/null nobody can be asked, so the run refuses with 2 and points to
// -y. The log names all nine files, while the text on standard error lists a to h and sums up the
// last as "…y 1 más".
TEST_F(OfficeCli, WithoutATerminalNineOpenFilesStopTheRun) {
  const Result r = run_cli(files_);
  EXPECT_EQ(r.code, 2);
  std::vector<std::string> expected{"Se agregaron 9 archivo(s) a la lista."};
  for (char c = 'a'; c <= 'i'; ++c) expected.push_back("⚠ " + std::string(1, c) + ".txt está abierto en Office.");
  EXPECT_EQ(r.lines(), expected);
  EXPECT_NE(r.err.find("Hay archivos abiertos en Office\n\n"
                       "Estos archivos están abiertos ahora mismo en Word o Excel:\n\n"
                       "   • a.txt\n   • b.txt\n   • c.txt\n   • d.txt\n   • e.txt\n   • f.txt\n"
                       "   • g.txt\n   • h.txt\n   • …y 1 más\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Usa -y"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "a.md"));
}

// -y gives the consent in advance. The same warning then appears twice, as a comment at the top of
// the Markdown and as a line of the log, so the two texts have to agree. Only a.txt is queued; the
// lock files of the other eight play no part.
TEST_F(OfficeCli, WithConsentTheWarningGoesOnTopOfEachFile) {
  const Result r = run_cli({"-y", files_[0]});
  EXPECT_EQ(r.code, 0);
  const std::string warning =
      "a.txt estaba abierto en Office al convertirlo: esta copia puede no incluir los últimos "
      "cambios";
  EXPECT_EQ(read_file(dir_ / "a.md"), "<!-- ADVERTENCIA: " + warning + " -->\n\ntexto a.txt\n");
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"Se agregaron 1 archivo(s) a la lista.",
                                                 "⚠ a.txt está abierto en Office.",
                                                 "[1/1] Procesando: a.txt", "   ⚠ " + warning,
                                                 saved(dir_ / "a.md"), "", summary(1, 0, 0)}));
}

// Answering n ends like a run without consent, with status 2 and nothing written. The terminal's
// output is searched for fragments instead of compared by lines, because the questions, the log
// and the progress bar all arrive mixed in out.
TEST_F(OfficeCli, OnATerminalTheUserDecides) {
  Result no = run_on_terminal({files_[0]}, "n\n");
  EXPECT_EQ(no.code, 2);
  EXPECT_NE(no.out.find("¿Continuar de todos modos?"), std::string::npos) << no.out;
  EXPECT_FALSE(fs::exists(dir_ / "a.md"));

  Result yes = run_on_terminal({files_[0], files_[1]}, "s\n");
  EXPECT_EQ(yes.code, 0) << yes.out;
  EXPECT_TRUE(fs::exists(dir_ / "a.md"));
  EXPECT_TRUE(fs::exists(dir_ / "b.md"));
  EXPECT_NE(yes.out.find("█"), std::string::npos);  // the progress bar, on a terminal
}

TEST(Cli, NoTemporaryFileIsLeftBehind) {
  ScratchDir dir;
  const auto a = dir.write("a.txt", "a");
  fs::create_directory(dir / "a.md.tmp");  // a folder at a fixed temporary name is no obstacle
  Result r = run_cli({path_text(a)});
  EXPECT_EQ(r.code, 0);
  // The folder must survive too: it belongs to the user and is not a leftover to be cleared away.
  EXPECT_TRUE(fs::is_directory(dir / "a.md.tmp"));
  EXPECT_EQ(read_file(dir / "a.md"), "a\n");

}

TEST(Cli, AnUnreadableFileFailsAndTheRunGoesOn) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // writable by the unprivileged user
  const auto secret = dir.write("secreto.txt", "x");
  const auto b = dir.write("b.txt", "b");
  // Without any permission bits the file is still readable for the superuser, so the failure shows
  // up only because the run below is made as_nobody.
  fs::permissions(secret, fs::perms::none);
  const Result r = run_cli({path_text(secret), path_text(b)}, /*as_nobody=*/true);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines()[2], "   ❌ Error con secreto.txt: no se pudo abrir «" + path_text(secret) +
                              "»: permiso denegado");
  // The failure of secreto.txt, the earlier of the two, must not keep b.txt from being converted.
  EXPECT_EQ(r.lines().back(), summary(1, 0, 1));
  EXPECT_FALSE(fs::exists(dir / "secreto.md"));
  EXPECT_FALSE(fs::exists(dir / "secreto.md.tmp"));
}

// -q: nothing but one line per failed file, on standard error; the exit
// status as without it.
TEST(Cli, QuietRunsSayOnlyWhatFailed) {
  ScratchDir dir;
  const auto d = dir / "docs";
  dir.write("docs/a.txt", "a");
  // A line break inside the name tests that a failure still takes one line: standard error shows
  // it as a backslash and an n, both in the path and in the message.
  dir.write("docs/c\nd.txt", "c");
  fs::create_directories(d / "c\nd.md");  // a folder where its .md would go
  for (const char* quiet : {"-q", "--quiet"}) {
    Result r = run_cli({quiet, path_text(d)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvane-convert: " + path_text(d) + "/c\\nd.txt: «c\\nd.md» ya existe y es una "
                     "carpeta, no un archivo. Renómbrala o elige otra carpeta de salida\n");
    EXPECT_EQ(read_file(d / "a.md"), "a\n");
  }
  // With the obstacle gone nothing fails, and a quiet run must then say nothing at all on either
  // output. The a.md left by the earlier runs is simply written again.
  fs::remove(d / "c\nd.md");
  const Result r = run_cli({"-q", path_text(d)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(read_file(d / "c\nd.md"), "c\n");
}

// Waits up to 2 s (200 times 10 ms) for a process to disappear. Signal 0 only asks whether it
// exists, and ESRCH is the one answer that counts as gone. A process that has been killed exists
// until it has been reaped, so one look right after the run could come too early.
bool process_gone(pid_t pid) {
  for (int k = 0; k < 200; ++k) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// With several files at once, c.txt may be written while b.doc is held, but
// the log and the counts stop at the last file whose lines were all given,
// as one at a time.
TEST(Cli, AnInterruptRemovesWhatTheRunMadeAndSaysHowFarItGot) {
  for (const char* jobs : {"1", "2"})
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(std::string(jobs) + " " + std::to_string(sig));
    ScratchDir dir;
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    // A LibreOffice that, like the real one, leaves files of its own in
    // TMPDIR, and then takes its time over the document.
    const fs::path pid_file = dir / "soffice.pid";
    // The script writes its temporary file before its process number, so once the pid file is
    // there, the other one is as well. It then waits on a background sleep of 300 s, far longer
    // than the test, so b.doc is still being converted when the signal arrives.
    const fs::path office = dir.write("bin/soffice", "#!/bin/sh\necho x > \"$TMPDIR/lu1234.tmp\"\necho $$ > '" +
                                                         path_text(pid_file) + "'\nsleep 300 &\nwait\n");
    fs::permissions(office, fs::perms::owner_all);
    // What a killed run left: its process is gone, so the next start removes it.
    const fs::path stale = tmp / ("tolvane-office-" + std::to_string(gone_pid()) + "-AbCdEf");
    fs::create_directories(stale / "perfil");
    const auto a = dir.write("docs/a.txt", "a");
    const auto b = dir.write("docs/b.doc", "un documento viejo");
    const auto c = dir.write("docs/c.txt", "c");

    char out_name[] = "/tmp/tolvane-cli-out-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out_fd, 1);
      setenv("TMPDIR", tmp.c_str(), 1);
      setenv("PATH", (path_text(dir / "bin") + ":/usr/bin:/bin").c_str(), 1);
      std::vector<std::string> args = {TOLVANE_CONVERT, "-j", jobs, path_text(a), path_text(b), path_text(c)};
      auto argv = argv_of(args);
      execv(argv[0], argv.data());
      _exit(98);
    }
    for (int k = 0; k < 1000 && !fs::exists(pid_file); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the number written in full
    // With two at once, a.txt's lines come once a.txt is done, beside b.doc.
    for (int k = 0; k < 1000 && read_file(out_name).find("Guardado") == std::string::npos; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must stop the test when it fails, because the number in this file is read and converted
    // further down.
    ASSERT_TRUE(fs::exists(pid_file));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::is_empty(tmp));  // the private folder, with LibreOffice's own file inside
    // The signal goes to the converter alone and not to the soffice it started. That soffice is
    // gone afterwards only if the converter ended it, which process_gone checks below.
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_fd);
    Result r;
    r.out = read_file(out_name);
    unlink(out_name);
    // The same status for all three signals, reached by a normal exit. A program that simply died
    // of the signal would fail WIFEXITED, and it would not have cleaned up.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    // Of three files one is counted as converted, and b.doc and c.txt are the two left
    // unprocessed. With two jobs c.txt is counted that way even if its .md was already written.
    EXPECT_EQ(r.lines().back(),
              "Conversión interrumpida. Convertidos: 1  |  Sin texto: 0  |  Con error: 0  |  Sin procesar: 2");
    EXPECT_TRUE(fs::is_empty(tmp)) << ::testing::PrintToString(listing(tmp, true));
    EXPECT_TRUE(process_gone(std::stoi(read_file(pid_file))));
    std::vector<std::string> log = {"Se agregaron 3 archivo(s) a la lista.", "[1/3] Procesando: a.txt",
                                    saved(dir / "docs/a.md")};
    // With one job b.doc has been announced when the signal comes. With two its lines were being
    // held back, so the log goes straight from a.txt to the empty line before the summary.
    if (std::string(jobs) == "1") log.push_back("[2/3] Procesando: b.doc");
    log.push_back("");
    log.push_back(r.lines().back());
    EXPECT_EQ(r.lines(), log);
    auto left = listing(dir / "docs");
    // With two jobs it is a matter of timing whether c.txt was finished, so c.md may be there or
    // not and is taken out before comparing.
    if (std::string(jobs) != "1") std::erase(left, "c.md");
    EXPECT_EQ(left, (std::vector<std::string>{"a.md", "a.txt", "b.doc", "c.txt"}));
  }
}

}  // namespace

namespace {

// A Word document our own converter reads.
void write_docx(const fs::path& file, const std::string& words) {
  // The document is a zip with the one part that holds the text. words goes into the XML as it is,
  // so it must not contain characters such as & or <.
  tolvane::testing::write_zip(
      file, {{"word/document.xml",
              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
              "<w:body><w:p><w:r><w:t>" + words + "</w:t></w:r></w:p></w:body></w:document>"}});
}

// Parses a report of one JSON object per line; a line that is not JSON throws and so fails the
// test. After the loop start stands behind the last line break, and it equals the size of the text
// only if the report ends with one, which shows up a last line cut short.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  // Does not stop the function: the complete lines are still returned for the caller's own checks.
  EXPECT_EQ(start, text.size()) << "the report ends in the middle of a line";
  return lines;
}

}  // namespace

TEST(CliReport, EveryFileGetsOneLineWithItsOutcome) {
  ScratchDir dir;
  const auto d = dir / "docs";
  dir.write("docs/a.txt", "Hola");
  dir.write("docs/a.csv", "x,y\n1,2\n");  // second name: a_csv.md
  dir.write("docs/blanco.txt", "  \n");
  write_docx(d / "w.docx", "Hola Word");
  dir.write("docs/roto.docx", "no es un zip");
  const auto out = dir / "out";
  // Written into the folder being converted: not one of its documents.
  const auto report = d / "informe.json";
  // The report lies in the folder being converted, yet the count must be 5 and not 6, and no
  // informe.md may appear.
  const Result r = run_cli({"-o", path_text(out), "--report", path_text(report), path_text(d)});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines().front(), "Se agregaron 5 archivo(s) a la lista.");
  const auto lines = json_lines(read_file(report));
  ASSERT_EQ(lines.size(), 5u);

  struct Expected {
    std::string source, outcome, output;
    nlohmann::json converter;
    bool fallback, error;
  };
  // In queue order a.csv comes before a.txt, so it gets a.md and a.txt falls back to a_txt.md.
  // roto.docx is no zip: the Word converter fails and leaves its reason in fallback, then the
  // general one fails too and leaves error, so converter is null.
  const std::vector<Expected> cases = {
      {"a.csv", "converted", "a.md", "general", false, false},
      {"a.txt", "converted", "a_txt.md", "general", false, false},
      {"blanco.txt", "blank", "", "general", false, false},
      {"roto.docx", "failed", "", nullptr, true, true},
      {"w.docx", "converted", "w.md", "own", false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto& line = lines[i];
    SCOPED_TRACE(line.dump());
    EXPECT_EQ(line["source"], path_text(d / c.source));
    EXPECT_EQ(line["outcome"], c.outcome);
    EXPECT_EQ(line["converter"], c.converter);
    EXPECT_TRUE(line["warnings"].is_array());
    EXPECT_TRUE(line["seconds"].is_number());
    EXPECT_GE(line["seconds"].get<double>(), 0);
    EXPECT_EQ(line["fallback"].is_string(), c.fallback);
    EXPECT_EQ(line["error"].is_string(), c.error);
    // Without an output file the path is null and the size 0, for a blank document as for a failed
    // one.
    if (c.output.empty()) {
      EXPECT_TRUE(line["output"].is_null());
      EXPECT_EQ(line["bytes"], 0);
    } else {
      EXPECT_EQ(line["output"], path_text(fs::canonical(out / c.output)));
      EXPECT_EQ(line["bytes"], fs::file_size(out / c.output));
    }
  }
  // The reasons are the log's own.
  EXPECT_NE(r.out.find("❌ Error con roto.docx: " + lines[3]["error"].get<std::string>()), std::string::npos);
  EXPECT_NE(r.out.find("Extractor de Word falló (" + lines[3]["fallback"].get<std::string>()), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "informe.md"));
}

TEST(CliReport, TheWarningsPutOnTopAreListed) {
  ScratchDir dir;
  const auto a = dir.write("a.txt", "a");
  dir.write("~$a.txt", "");  // open in Office
  const auto report = dir / "r.jsonl";
  // There is no terminal here, so without -y the open file would stop the run before any report
  // line.
  ASSERT_EQ(run_cli({"-y", "--report", path_text(report), path_text(a)}).code, 0);
  const auto lines = json_lines(read_file(report));
  ASSERT_EQ(lines.size(), 1u);
  // The report has the bare text of the warning, without the sign the log puts in front or the
  // comment marks of the Markdown.
  EXPECT_EQ(lines[0]["warnings"],
            nlohmann::json::array({"a.txt estaba abierto en Office al convertirlo: esta copia puede no "
                                   "incluir los últimos cambios"}));
}

TEST(CliReport, ADashPutsTheReportOnStandardOutputAndTheLogOnStandardError) {
  ScratchDir dir;
  const auto a = dir.write("a.txt", "a");
  const Result r = run_cli({"-o", path_text(dir / "out"), "--report", "-", path_text(a)});
  EXPECT_EQ(r.code, 0);
  // Parsing the whole of standard output as JSON lines is the check that no line of the log got in
  // between.
  const auto lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["outcome"], "converted");
  EXPECT_NE(r.err.find("Se agregaron 1 archivo(s) a la lista."), std::string::npos);
  EXPECT_NE(r.err.find(summary(1, 0, 0)), std::string::npos);
}

// Writing through either kind of link would change the file behind it, so the victim's text is
// read back afterwards. The refusal comes before the run starts: status 2 and no a.md.
TEST(CliReport, ALinkAtTheReportsNameIsRefusedAndTheRunDoesNotStart) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing and convert
    // to it.
    void (*link)(const fs::path& victim, const fs::path& report);
    const char* why;
  };
  const Case cases[] = {
      {"symbolic", [](const fs::path& v, const fs::path& r) { fs::create_symlink(v, r); }, "es un enlace simbólico"},
      {"hard", [](const fs::path& v, const fs::path& r) { fs::create_hard_link(v, r); },
       "es un enlace duro a otro archivo, que se sobrescribiría"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto a = dir.write("a.txt", "a");
    const auto victim = dir.write("victima.txt", "intacto");
    c.link(victim, dir / "r.jsonl");
    const Result r = run_cli({"-o", path_text(dir / "out"), "--report", path_text(dir / "r.jsonl"), path_text(a)});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "tolvane-convert: no se puede escribir el informe «" + path_text(dir / "r.jsonl") + "»: " +
                         c.why + "\n");
    EXPECT_EQ(read_file(victim), "intacto");
    EXPECT_FALSE(fs::exists(dir / "out" / "a.md"));
  }
}

TEST(CliReport, AReportThatCannotBeWrittenFailsTheRun) {
  // This Linux device can be opened, but writing to it fails as on a full disk. The trouble is
  // therefore met during the run and gives status 1, unlike a report that is refused beforehand
  // with 2.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  const auto a = dir.write("a.txt", "a");
  const Result r = run_cli({"-o", path_text(dir / "out"), "--report", "/dev/full", path_text(a)});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no se pudo escribir el informe «/dev/full»"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("el informe está incompleto"), std::string::npos) << r.err;
}

// Each line is a key, a tab and the source path. Files that could compete for the same output or
// picture names share a key: in these cases it is the path up to the first '_', space or '+' of
// the file's name, or up to its extension, so a.csv, a.txt and a_txt.txt all come under "a".
TEST(CliList, PrintsTheQueueWithShardKeysAndConvertsNothing) {
  ScratchDir dir;
  const auto d = dir / "docs";
  dir.write("docs/a.txt", "a");
  dir.write("docs/a.csv", "a");
  dir.write("docs/a_txt.txt", "a");  // may contend with a.txt's second name
  dir.write("docs/b.txt", "b");
  dir.write("docs/sub/a.txt", "a");
  dir.write("docs/notas.md", "no se toma");
  dir.write("docs/x y.html", "x");  // the same picture prefix as x+y.html
  dir.write("docs/x+y.html", "x");
  const auto out = dir / "out";
  Result r = run_cli({"--list", path_text(d)});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.lines(), (std::vector<std::string>{
                           path_text(d / "a") + "\t" + path_text(d / "a.csv"),
                           path_text(d / "a") + "\t" + path_text(d / "a.txt"),
                           path_text(d / "a") + "\t" + path_text(d / "a_txt.txt"),
                           path_text(d / "b") + "\t" + path_text(d / "b.txt"),
                           path_text(d / "sub" / "a") + "\t" + path_text(d / "sub" / "a.txt"),
                           path_text(d / "x") + "\t" + path_text(d / "x y.html"),
                           path_text(d / "x") + "\t" + path_text(d / "x+y.html"),
                       }));
  // With an output folder every file's key is in it.
  r = run_cli({"--list", "-o", path_text(out), path_text(d / "sub" / "a.txt"), path_text(d / "b.txt")});
  EXPECT_EQ(r.lines(), (std::vector<std::string>{
                           path_text(out / "a") + "\t" + path_text(d / "sub" / "a.txt"),
                           path_text(out / "b") + "\t" + path_text(d / "b.txt"),
                       }));
  // Listing must not even create the output folder it was given.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(listing(d), (std::vector<std::string>{"a.csv", "a.txt", "a_txt.txt", "b.txt", "notas.md", "sub",
                                                  "x y.html", "x+y.html"}));

  // A name that one line cannot hold is named, not silently left out.
  dir.write("docs/dos\nlineas.txt", "x");
  r = run_cli({"--list", path_text(d)});
  // The seven names that fit are still listed. The status is 1 so that a script notices the list
  // is not complete.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines().size(), 7u);
  EXPECT_NE(r.err.find("no cabe en una lista de una ruta por línea"), std::string::npos);
}

namespace {

// Every file below `dir`, by relative path, with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  // Two trees can be compared with == on these maps, names and bytes at once. Folders are skipped,
  // so an empty one makes no difference.
  std::map<std::string, std::string> files;
  for (const auto& rel : listing(dir, true))
    if (fs::is_regular_file(dir / rel)) files[rel] = read_file(dir / rel);
  return files;
}

}  // namespace

// A large collection is converted in shards, the shards cut from the list
// by key and run side by side with GNU parallel: together they must give
// exactly what one run gives, second names included.
TEST(CliShards, TwoShardsUnderGnuParallelGiveWhatOneRunGives) {
  if (std::system("command -v parallel > /dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  ScratchDir dir;
  const auto d = dir / "docs";
  for (const std::string name : {"a.txt", "a.csv", "a_txt.txt", "b.txt", "b.html", "c.txt", "sub/a.txt",
                                 "sub/b.txt", "vacio.txt", "x.txt", "y.csv", "-guion.txt"})
    dir.write("docs/" + name, name == "vacio.txt" ? " " : "Texto de " + name + "\n");
  write_docx(d / "c.docx", "Word c");

  const auto whole = dir / "whole";
  // Status 0 although vacio.txt yields nothing, since a blank file is no failure. This run, in one
  // piece, is the measure for the shards.
  ASSERT_EQ(run_cli({"-o", path_text(whole), "--report", path_text(dir / "whole.jsonl"), path_text(d)}).code, 0);

  const auto sharded = dir / "sharded";
  const Result list = run_cli({"--list", "-o", path_text(sharded), path_text(d)});
  ASSERT_EQ(list.code, 0) << list.err;
  // Keys go to shards in turn as they first appear; each shard keeps the
  // list's order.
  std::map<std::string, int> shard_of;
  std::string shards[2];
  for (const auto& line : list.lines()) {
    const auto tab = line.find('\t');
    // The size is taken before the insertion, so the first key goes to shard 0, the second to 1
    // and the third to 0 again. For a key already known, emplace keeps the earlier shard. All
    // files of a key thus stay together in list order, which second names depend on, as they are
    // given to whoever comes later.
    const auto [it, added] = shard_of.emplace(line.substr(0, tab), static_cast<int>(shard_of.size() % 2));
    shards[it->second] += line.substr(tab + 1) + "\n";
  }
  // If every file landed in one shard, the test would pass without having tried two side by side.
  ASSERT_FALSE(shards[0].empty());
  ASSERT_FALSE(shards[1].empty());
  const auto s0 = dir.write("shard0", shards[0]);
  const auto s1 = dir.write("shard1", shards[1]);

  // parallel puts the path of a shard file in place of each {}, so shard0 gets its report in
  // shard0.jsonl. The command goes through a shell, hence the quotes around the paths.
  const std::string each = std::string("'") + TOLVANE_CONVERT + "' -o '" + path_text(sharded) +
                           "' --report {}.jsonl --files-from {}";
  // execv wants a full path and does not search PATH, so env is started and finds parallel.
  const Result p = run_program({"/usr/bin/env", "parallel", "-j2", each, ":::", path_text(s0), path_text(s1)});
  ASSERT_EQ(p.code, 0) << p.out << p.err;

  EXPECT_EQ(contents(sharded), contents(whole));
  // a.csv takes a.md and a.txt takes a_txt.md, which is just the name a_txt.txt would want, so
  // that one becomes a_txt_txt.md. The two checks make sure the collection really contains this
  // chain.
  EXPECT_TRUE(fs::exists(whole / "a_txt.md"));
  EXPECT_TRUE(fs::exists(whole / "a_txt_txt.md"));
  // The shards' reports together cover each file once.
  const auto sources = [](const std::string& report) {
    std::vector<std::string> v;
    for (const auto& line : json_lines(report)) v.push_back(line["source"]);
    std::sort(v.begin(), v.end());
    return v;
  };
  // The two reports can simply be joined because each ends with a line break. The sources are
  // sorted, since splitting the work changes their order.
  EXPECT_EQ(sources(read_file(dir / "shard0.jsonl") + read_file(dir / "shard1.jsonl")),
            sources(read_file(dir / "whole.jsonl")));
}

// -0: names with line breaks go through a list as find -print0 writes it,
// and --list writes them the same way.
TEST(CliFilesFrom, NulSeparatedListsTakeNamesWithLineBreaks) {
  ScratchDir dir;
  const auto a = dir.write("docs/dos\nlineas.txt", "uno");
  const auto b = dir.write("docs/b.txt", "dos");
  const Result list = run_cli({"--list", "-0", "-o", path_text(dir / "out"), path_text(dir / "docs")});
  EXPECT_EQ(list.code, 0) << list.err;
  // The zero byte is built with std::string(1, '\0'), because as a plain literal it would end the
  // string and add nothing.
  EXPECT_EQ(list.out, path_text(dir / "out" / "b") + "\t" + path_text(b) + std::string(1, '\0') +
                          path_text(dir / "out" / "dos") + "\t" + path_text(a) + std::string(1, '\0'));
  const auto names = dir.write("lista", path_text(a) + std::string(1, '\0') + path_text(b) + std::string(1, '\0'));
  for (const char* null : {"-0", "--null"}) {
    const Result r = run_cli({"-o", path_text(dir / "out"), null, "--files-from", path_text(names)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out" / "dos\nlineas.md"), "uno\n");
    EXPECT_EQ(read_file(dir / "out" / "b.md"), "dos\n");
  }
  // A path given directly has no separators, so -0 alone has nothing to act on and is refused as a
  // usage error.
  const Result alone = run_cli({"-0", path_text(b)});
  EXPECT_EQ(alone.code, 2);
  EXPECT_NE(alone.err.find("-0 solo vale con --files-from o con --list"), std::string::npos);
}

// -u after a run (here one cut short, and some sources changed since): only
// what is not up to date is converted, and the outputs, second names
// included, are those of a full run.
TEST(CliUpdate, OnlyWhatChangedIsConvertedAndTheOutputsAreAFullRuns) {
  for (const char* jobs : {"1", "2"}) {
    ScratchDir dir;
    const auto d = dir / "docs";
    for (const std::string name : {"a.csv", "a.txt", "a_txt.txt", "b.txt", "c.txt", "x.txt"})
      dir.write("docs/" + name, "Texto de " + name + "\n");
    const auto out = dir / "out";
    const auto report = dir / "r.jsonl";
    // A complete run provides the outputs and the report that the later -u starts from.
    ASSERT_EQ(run_cli({"-o", path_text(out), "--report", path_text(report), path_text(d)}).code, 0);
    EXPECT_TRUE(fs::exists(out / "a_txt_txt.md"));
    // The run was cut short before x.txt; c.md was then written by hand,
    // b.md edited, a.csv changed.
    std::string lines;
    // Without their report lines x.txt and c.txt count as never converted, even though their
    // outputs are there.
    for (const auto& line : json_lines(read_file(report)))
      if (line["source"] != path_text(d / "x.txt") && line["source"] != path_text(d / "c.txt"))
        lines += line.dump() + "\n";
    dir.write("r.jsonl", lines);
    dir.write("out/c.md", "escrito a mano\n");
    dir.write("out/b.md", "editado\n");
    dir.write("docs/a.csv", "x,y\n1,2\n");

    // Four files have to be converted again: a.csv for its changed source, b.txt for its edited
    // output, c.txt and x.txt for their missing report lines. a.txt and a_txt.txt are up to date,
    // and they keep their second names although a.csv before them is converted anew.
    const Result r = run_cli({"-u", "-j", jobs, "-o", path_text(out), "--report", path_text(report), path_text(d)});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto log = r.lines();
    EXPECT_EQ(log.back(), summary(4, 0, 0) + "  |  Al día: 2");
    EXPECT_NE(std::find(log.begin(), log.end(), "   ↷ Al día, no se convierte de nuevo: " + path_text(out / "a_txt.md")),
              log.end());
    std::map<std::string, std::string> outcomes;
    // The new report covers the skipped files as well, which is what lets the run after it find
    // all six up to date.
    for (const auto& line : json_lines(read_file(report)))
      outcomes[fs::path(line["source"].get<std::string>()).filename().string()] = line["outcome"];
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"a.csv", "converted"}, {"a.txt", "skipped"},
                                                             {"a_txt.txt", "skipped"}, {"b.txt", "converted"},
                                                             {"c.txt", "converted"}, {"x.txt", "converted"}}));
    const auto whole = dir / "whole";
    ASSERT_EQ(run_cli({"-o", path_text(whole), path_text(d)}).code, 0);
    // The edited b.md and the handwritten c.md must have been replaced, as a full run into an
    // empty folder knows neither text.
    EXPECT_EQ(contents(out), contents(whole));

    // Run again: everything is up to date.
    const Result again = run_cli({"-u", "-o", path_text(out), "--report", path_text(report), path_text(d)});
    EXPECT_EQ(again.lines().back(), summary(0, 0, 0) + "  |  Al día: 6");
    EXPECT_EQ(contents(out), contents(whole));
  }
  // What is up to date is judged from the earlier report, so -u without --report is a usage error.
  const Result alone = run_cli({"-u", "x.txt"});
  EXPECT_EQ(alone.code, 2);
  EXPECT_NE(alone.err.find("--update necesita --report INFORME"), std::string::npos);
}

TEST(CliFilesFrom, EachLineIsAPathExactlyAsWritten) {
  ScratchDir dir;
  const auto a = dir.write("-a {b}.txt", "uno");
  const auto b = dir.write(" dos .txt", "dos");
  // The empty line between the two is passed over, and the last path counts although no line break
  // follows it. The spaces around " dos " are part of the name and must show up again in the
  // output's.
  const auto list = dir.write("lista", path_text(a) + "\n\n" + path_text(b));  // no final line break
  const Result r = run_cli({"-o", path_text(dir / "out"), "--files-from", path_text(list)});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "out" / "-a {b}.md"), "uno\n");
  EXPECT_EQ(read_file(dir / "out" / " dos .md"), "dos\n");
}

// Several files at once give exactly what one at a time gives: every file
// written (pictures included) byte for byte, the log, standard error and the
// report in queue order; the old Office files still go through one
// LibreOffice.
TEST(CliJobs, SeveralFilesAtOnceGiveWhatOneAtATimeGives) {
  ScratchDir dir;
  // The soffice script adds a line here each time it starts, so the file's contents tell how many
  // times it was started.
  const fs::path starts = dir / "arranques";
  // A LibreOffice that "converts" by copying: the .doc files below are
  // Word documents already.
  const fs::path office = dir.write("bin/soffice", "#!/bin/sh\necho inicio >> '" + path_text(starts) + "'\n" + R"(fmt=; out=
while [ $# -gt 0 ]; do
  case "$1" in
    --convert-to) fmt=$2; shift 2 ;;
    --outdir) out=$2; shift 2 ;;
    -*) shift ;;
    *) f=$1; shift; b=$(basename "$f"); cat "$f" > "$out/${b%.*}.$fmt" ;;
  esac
done
)");
  fs::permissions(office, fs::perms::owner_all);
  const auto d = dir / "docs";
  const std::string picture = "<p>Imagen</p><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=\">";
  for (const std::string name : {"a.txt", "a.csv", "a_txt.txt", "b.txt", "c.txt", "sub/a.txt", "x.txt"})
    dir.write("docs/" + name, "Texto de " + name + "\n");
  // Both pages hold the same picture, so only the names keep the two copies apart. a.html becomes
  // a_html.md, as a.md is taken, and its picture follows with a_html_img01.png; "a b.html" turns
  // its space into an underscore for a_b_img01.png.
  dir.write("docs/a.html", "<html><body><h1>a</h1>" + picture + "</body></html>");
  dir.write("docs/a b.html", "<html><body><h1>a b</h1>" + picture + "</body></html>");
  dir.write("docs/vacio.txt", " \n");
  dir.write("docs/roto.docx", "no es un zip");
  // A modern document under an old extension: the script only copies it to the new name, and the
  // result can still be read.
  write_docx(d / "viejo.doc", "Documento viejo");
  write_docx(d / "b.doc", "Otro documento viejo");
  write_docx(d / "w.docx", "Word nuevo");

  struct Run {
    Result result;
    std::string report;
    std::map<std::string, std::string> files;
  };
  // Every run goes to the same output folder, emptied beforehand, because the paths appear in the
  // log and the report and would otherwise differ. The record of LibreOffice starts is removed
  // too, so the count is for this run alone.
  auto run = [&](const char* jobs) {
    const auto out = dir / "out";
    fs::remove_all(out);
    fs::remove(starts);
    Run r;
    r.result = run_program({"/usr/bin/env", "PATH=" + path_text(dir / "bin") + ":/usr/bin:/bin", TOLVANE_CONVERT,
                            "-j", jobs, "-o", path_text(out), "--report", path_text(dir / "informe.jsonl"),
                            path_text(d)});
    // Everything but the time each file took.
    for (auto line : json_lines(read_file(dir / "informe.jsonl"))) {
      line.erase("seconds");
      r.report += line.dump() + "\n";
    }
    r.files = contents(out);
    EXPECT_EQ(read_file(starts), "inicio\n") << jobs;  // one LibreOffice for both
    return r;
  };
  const Run one = run("1");
  // roto.docx fails in each run, so the comparison below covers failure messages as well.
  EXPECT_EQ(one.result.code, 1);
  for (const char* name : {"a.md", "a_txt.md", "a_txt_txt.md", "a_html.md", "a b.md", "b.md", "b_txt.md",
                           "viejo.md", "assets/a_html_img01.png", "assets/a_b_img01.png"})
    EXPECT_EQ(one.files.count(name), 1u) << name;
  EXPECT_EQ(one.files.count("vacio.md"), 0u);
  for (const char* jobs : {"2", "4"}) {
    SCOPED_TRACE(jobs);
    const Run many = run(jobs);
    EXPECT_EQ(many.result.code, one.result.code);
    EXPECT_EQ(many.result.out, one.result.out);
    EXPECT_EQ(many.result.err, one.result.err);
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.files, one.files);
  }
}

namespace {

// What a run left in `temp`, the temporary folder it was given: nothing,
// whichever way it ended.
std::vector<std::string> left_in(const fs::path& temp) { return listing(temp, true); }

}  // namespace

// One document through a pipe: its Markdown, and nothing else, on standard
// output; the log on standard error; its pictures in ./assets.
TEST(CliPipe, OneDocumentInAndMarkdownOut) {
  ScratchDir dir;
  const auto docx = dir / "w.docx";
  write_docx(docx, "Hola Word");
  const auto html = dir.write("p.html", "<html><body><h1>Foto</h1><img src=\"data:image/png;base64,"
                                         "iVBORw0KGgoAAAANSUhEUgAAAAE=\"></body></html>");
  const auto text = dir.write("t.txt", "\xEF\xBB\xBFTexto con BOM\n");
  // A temporary folder of its own for the runs, so whatever they leave behind can be seen at the
  // end.
  const auto temp = dir / "tmp";
  fs::create_directories(temp);
  struct Case {
    std::vector<std::string> args;
    fs::path input;
    std::string markdown;  // exactly
  };
  // The format comes from the file name, from --from, written with or without a dot and in either
  // case, or else from the content. Standard input has no name, so its pictures are named after
  // "entrada".
  const Case cases[] = {
      {{"--stdout", path_text(docx)}, "/dev/null", "Hola Word\n"},
      {{"-o", "-", path_text(docx)}, "/dev/null", "Hola Word\n"},
      {{"-"}, docx, "Hola Word\n"},                      // told by its parts
      {{"--from", "docx", "-"}, docx, "Hola Word\n"},
      {{"--from=.TXT", "-"}, text, "Texto con BOM\n"},
      {{"-"}, text, "Texto con BOM\n"},                  // told by its BOM
      {{"-q", "-"}, html, "# Foto\n\n![entrada_img01.png](assets/entrada_img01.png)\n"},
  };
  for (const auto& c : cases) {
    // Made new and removed for each case, so the listing below shows exactly what this case wrote:
    // the picture for the HTML page, and otherwise nothing, no .md either.
    const auto work = dir / "trabajo";
    fs::create_directories(work);
    const Result r = run_cli(c.args, false, work, c.input, temp);
    EXPECT_EQ(r.code, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.markdown) << c.args[0];
    if (c.args[0] != "-q") {
      EXPECT_NE(r.err.find("Listo. Convertidos: 1"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(" bytes) en la salida estándar\n"), std::string::npos) << r.err;
    }
    else EXPECT_EQ(r.err, "");
    const std::vector<std::string> made =
        c.input == html ? std::vector<std::string>{"assets", "assets/entrada_img01.png"} : std::vector<std::string>{};
    EXPECT_EQ(listing(work, true), made);
    fs::remove_all(work);
  }
  // Pictures of a named file go beside the working folder too.
  fs::create_directories(dir / "trabajo");
  const Result r = run_cli({"--stdout", path_text(html)}, false, dir / "trabajo", "/dev/null", temp);
  EXPECT_EQ(r.out, "# Foto\n\n![p_img01.png](assets/p_img01.png)\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "trabajo" / "assets" / "p_img01.png"));
  // With --stdout there must be no Markdown beside the source, where it would go without an output
  // option.
  EXPECT_FALSE(fs::exists(dir / "p.md"));
  // Its report names the source, and standard output as where it went.
  const Result reported = run_cli({"--report", path_text(dir / "r.jsonl"), "-"}, false, dir / "trabajo", docx, temp);
  EXPECT_EQ(reported.out, "Hola Word\n");
  const auto lines = json_lines(read_file(dir / "r.jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["source"], "-");
  EXPECT_EQ(lines[0]["output"], "-");
  EXPECT_EQ(left_in(temp), std::vector<std::string>{});
}

// What cannot go through a pipe is refused before anything is converted,
// and standard input that cannot be converted leaves nothing behind.
TEST(CliPipe, BadInputIsRefusedWithAClearErrorAndNothingLeft) {
  ScratchDir dir;
  const auto a = dir.write("a.txt", "a");
  const auto b = dir.write("b.txt", "b");
  const auto empty = dir.write("vacio", "");
  // The lengths are given because the bytes include zeros, at which a plain literal would be cut
  // off. In the next file it is 10, for eight bytes and the two zeros after them.
  const auto binary = dir.write("binario", std::string("\x01\x02\x00\xFF\xFE\x00\x81", 7));
  const auto ole = dir.write("viejo", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10));
  const auto temp = dir / "tmp";
  fs::create_directories(temp);
  struct Case {
    std::vector<std::string> args;
    fs::path input;
    int code;
    std::string error;  // a part of standard error
  };
  // Status 2 is for arguments that cannot work together or name an unknown format; 1 is for input
  // that was taken and could not be converted. "- --report -" falls under 2 because the Markdown
  // and the report would both claim standard output.
  const Case cases[] = {
      {{"-o", "-", path_text(a), path_text(b)}, "/dev/null", 2, "a la salida estándar va un solo documento, y se dieron 2 rutas"},
      {{"--stdout", "-", path_text(a)}, "/dev/null", 2, "un solo documento"},
      {{"--stdout", path_text(dir.path())}, "/dev/null", 2, "es una carpeta"},
      {{"--stdout", "--list", path_text(a)}, "/dev/null", 2, "no admite --list"},
      {{"-", "--report", "-"}, a, 2, "no admite --report -"},
      {{"--from", "docx", path_text(a)}, "/dev/null", 2, "--from solo vale para la entrada estándar"},
      {{"--from", "exe", "-"}, a, 2, "«exe» no es un formato que se convierta"},
      {{"-"}, empty, 1, "la entrada estándar está vacía"},
      {{"-"}, binary, 1, "no se reconoce el formato de la entrada estándar: indícalo con --from"},
      {{"-"}, ole, 1, "indica cuál con --from doc, --from xls o --from ppt"},
      {{"--from", "pdf", "-"}, a, 1, "❌ Error con entrada.pdf"},
      {{"-q", "--from", "pdf", "-"}, a, 1, "tolvane-convert: -: "},
  };
  for (const auto& c : cases) {
    const Result r = run_cli(c.args, false, dir.path(), c.input, temp);
    EXPECT_EQ(r.code, c.code) << c.error << r.err;
    EXPECT_EQ(r.out, "") << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // A "::" would mean that the name of a C++ type or function had got into a message meant for
    // the user.
    EXPECT_EQ(r.err.find("::"), std::string::npos) << r.err;
  }
  // Compared as a whole list, so a .md, a pictures folder or a partial file from any of the cases
  // would show up.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "binario", "tmp", "vacio", "viejo"}));
  EXPECT_EQ(left_in(temp), std::vector<std::string>{});
}

// Uses the class directly, as its third argument is the limit: 1000 bytes against a file of 4096,
// with no need for a huge input.
TEST(CliPipe, AStreamPastTheLimitIsRefused) {
  ScratchDir dir;
  const auto input = dir.write("grande", std::string(4096, 'x'));
  tolvane::platform::File file;
  ASSERT_EQ(tolvane::platform::open_to_read(input, file), 0);
  try {
    tolvane::cli::InputDocument document(file, "txt", 1000);
    // Reached only if the constructor returns. An exception of another type is not caught here and
    // fails the test too.
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "la entrada estándar pasa del límite de 1,000 bytes que se admite");
  }
}

// A reader that goes away early (`| head`) ends the program quietly, with
// the status of a broken pipe, and takes its temporary folders along.
TEST(CliPipe, APipeClosedEarlyEndsQuietly) {
  ScratchDir dir;
  std::string big;
  // About 1.2 MB, far more than a pipe holds on Linux, so the program is still writing when head
  // has taken its 10 bytes and gone.
  for (int i = 0; i < 40000; ++i) big += "Línea " + std::to_string(i) + " de un texto largo\n";
  const auto t = dir.write("largo.txt", big);
  const auto temp = dir / "tmp";
  fs::create_directories(temp);
  // PIPESTATUS[0] is the status of the first command of the pipe, where $? would give that of
  // head. It is a feature of bash, hence /bin/bash below instead of sh.
  const std::string command = "TMPDIR='" + path_text(temp) + "' '" + TOLVANE_CONVERT + "' --stdout '" + path_text(t) +
                              "' 2> '" + path_text(dir / "err") + "' | head -c 10 > /dev/null; echo ${PIPESTATUS[0]}";
  const Result r = run_program({"/bin/bash", "-c", command});
  // 141 is 128 + 13, the way a shell reports an end by SIGPIPE.
  EXPECT_EQ(r.out, "141\n");
  EXPECT_EQ(read_file(dir / "err").find("tolvane-convert:"), std::string::npos) << read_file(dir / "err");
  EXPECT_EQ(left_in(temp), std::vector<std::string>{});
  // The list stops as well.
  const std::string list = std::string("'") + TOLVANE_CONVERT + "' --list '" + path_text(dir.path()) +
                           "' | head -c 1 > /dev/null; echo ${PIPESTATUS[0]}";
  // Thousands of files make the list long enough to be still on its way when head closes the pipe
  // after one byte.
  for (int i = 0; i < 3000; ++i) dir.write("l/" + std::to_string(i) + ".txt", "x");
  EXPECT_EQ(run_program({"/bin/bash", "-c", list}).out, "141\n");
}
