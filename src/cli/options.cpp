/*
 * Turns the command-line arguments into one Options value, or into a Spanish message saying why
 * they are refused, and builds the help text. A single pass over the arguments fills the fields;
 * the combinations are checked only after that pass, so the order in which options are given does
 * not decide whether they go together. Paths and file names are merely stored here. Rules that
 * depend on what a --files-from list holds, such as a "-" among its paths, are left to run() in
 * main.cpp, which reads the list afterwards.
 */
#include "cli/options.hpp"

#include "cli/standard_input.hpp"
#include "engine/extensions.hpp"

namespace tolvane::cli {

namespace {

// The number of -j: digits only, from 1 to kMaxJobs.
std::optional<std::size_t> parse_jobs(const std::string& text) {
  // The length limit keeps the conversion below from overflowing, and the digit test refuses what
  // it would let through, such as "+5", " 5" or "5x". Leading zeros count towards the four
  // characters: "0016" gives 16, "00016" is refused.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::size_t n = std::stoul(text);
  // Zero is refused rather than passed on because run() reads a job count of 0 as "not given" and
  // then uses the number of cores.
  if (n < 1 || n > kMaxJobs) return std::nullopt;
  return n;
}

}  // namespace

// Expects the arguments without the program's name. On failure it returns nothing and `error`
// holds the reason, which run() prints before ending with status 2; on success `error` is left as
// it was. Paths add up in the order given, while an option with a value that is repeated keeps its
// last one.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  bool only_paths = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is a path, standing for standard input, and not an option. An empty argument is
    // kept as a path too, so that report_bad_paths can later name it as one that does not exist.
    if (only_paths || a.empty() || a[0] != '-' || a == "-") {
      o.paths.push_back(a);
    } else if (a == "--") {
      // Takes effect from the next argument on: in "-- -x.pdf" the file "-x.pdf" is a path, and so
      // would be a second "--".
      only_paths = true;
    } else if (a == "-h" || a == "--help") {
      // Parsing goes on after this, so "--help --nada" still ends in the unknown option error
      // instead of the help.
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "-y") {
      o.assume_yes = true;
    } else if (a == "--stdout") {
      o.to_stdout = true;
    } else if (a == "-0" || a == "--null") {
      o.null = true;
    } else if (a == "--from" || a.rfind("--from=", 0) == 0) {
      // Both spellings are accepted: in "--from=pdf" the value starts after the 7 characters of
      // "--from=", while in "--from pdf" it is the next argument, and `++i` steps over it so that
      // the loop does not take it for a path.
      const bool joined = a != "--from";
      if (!joined && i + 1 == args.size()) {
        error = "la opción --from necesita un formato (docx, pdf, xlsx, html, txt…)";
        return std::nullopt;
      }
      const std::string value = joined ? a.substr(7) : args[++i];
      o.from = format_named(value);
      // An empty result from format_named means the name was not recognised, so past this point a
      // non-empty `from` is a known format. Whether the document really comes from standard input
      // is checked later, in main.cpp.
      if (o.from.empty()) {
        error = "«" + value + "» no es un formato que se convierta; se espera una extensión como docx, pdf, "
                "xlsx, html o txt";
        return std::nullopt;
      }
    } else if (a == "-u" || a == "--update") {
      o.update = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-o") {
      if (i + 1 == args.size()) {
        error = "la opción -o necesita una carpeta";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, which is how "-o -" gets through as a
      // value; it is given its meaning after the loop.
      o.output_dir = args[++i];
    } else if (a == "--report" || a.rfind("--report=", 0) == 0) {
      const bool joined = a != "--report";
      // The conditional covers the whole of the `||`: the joined form fails when nothing follows
      // the 9 characters of "--report=", the separate form when there is no next argument or it is
      // empty. An empty name must not pass, since an empty `report` means that none was asked for.
      if (joined ? a.size() == 9 : i + 1 == args.size() || args[i + 1].empty()) {
        error = "la opción --report necesita un archivo (o «-» para la salida estándar)";
        return std::nullopt;
      }
      o.report = joined ? a.substr(9) : args[++i];
    } else if (a == "--files-from") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        error = "la opción --files-from necesita un archivo (o «-» para la entrada estándar)";
        return std::nullopt;
      }
      o.files_from = args[++i];
    } else if (a == "-j" || a == "--jobs" || a.rfind("--jobs=", 0) == 0 || a.rfind("-j", 0) == 0) {
      std::string value;
      if (a == "-j" || a == "--jobs") {
        if (i + 1 == args.size()) {
          error = "la opción " + a + " necesita cuántos archivos convertir a la vez";
          return std::nullopt;
        }
        value = args[++i];
      } else {
        // The second character tells the joined forms apart: "--jobs=8" drops 7 characters and
        // "-j8" drops 2, both leaving "8". Anything else that begins with "-j" also lands here, so
        // "-jobs=4" leaves "obs=4", which parse_jobs refuses.
        value = a.substr(a[1] == '-' ? 7 : 2);
      }
      const auto jobs = parse_jobs(value);
      if (!jobs) {
        error = "«" + value + "» no vale para -j: se espera un número de archivos a la vez, de 1 a " +
                std::to_string(kMaxJobs);
        return std::nullopt;
      }
      o.jobs = *jobs;
    } else if (a == "--list") {
      o.list = true;
    } else if (a.rfind("-o", 0) == 0) {
      // The folder joined to its option, as in "-osalida". "-o" alone was matched further up, so
      // at least one character follows here.
      o.output_dir = a.substr(2);
    } else {
      error = "opción desconocida «" + a + "»";
      return std::nullopt;
    }
  }
  // With --files-from the paths may still be to come, so their absence is no error yet; run()
  // checks again once the list has been read.
  if (!o.help && !o.version && o.paths.empty() && o.files_from.empty()) {
    error = "falta al menos un archivo o carpeta que convertir";
    return std::nullopt;
  }
  // "-o -" is turned into --stdout before the checks that follow, so they need to look at one flag
  // only. The folder is cleared because the next check would otherwise refuse "-" as a folder
  // given along with --stdout.
  if (o.output_dir == "-") {
    o.to_stdout = true;
    o.output_dir.clear();
  }
  if (o.to_stdout && !o.output_dir.empty()) {
    error = "--stdout escribe en la salida estándar: no admite -o CARPETA";
    return std::nullopt;
  }
  if (o.update && (o.to_stdout || o.list)) {
    error = std::string("--update no vale con ") + (o.list ? "--list" : "la salida estándar");
    return std::nullopt;
  }
  // --update compares against a report that it reads back from disk before the new one replaces
  // it, so the report has to be a named file; standard output cannot be read back.
  if (o.update && (o.report.empty() || o.report == "-")) {
    error = "--update necesita --report INFORME: el informe de la conversión anterior dice qué .md "
            "escribió tolvane-convert";
    return std::nullopt;
  }
  // -0 changes only how records are separated, in the list that is read or in the one that is
  // written, so without either it would have no effect.
  if (o.null && o.files_from.empty() && !o.list) {
    error = "-0 solo vale con --files-from o con --list";
    return std::nullopt;
  }
  // Standard output can carry one thing only: the Markdown, the queue or the report. This sees
  // just the explicit requests; a "-" among the paths leads to standard output too, and run()
  // makes the same checks for it.
  if (o.to_stdout && (o.list || o.report == "-")) {
    error = std::string("la salida estándar lleva el Markdown del documento: no admite ") +
            (o.list ? "--list" : "--report -");
    return std::nullopt;
  }
  if (o.list && !o.report.empty()) {
    error = "--list no convierte nada, así que no admite --report";
    return std::nullopt;
  }
  return o;
}

// `column` is the position, counted from 1, where the next character goes. It starts at 2 because
// each line of formats begins with one space, written by the text below or by the line break here.
// At column 74 a three-letter extension still fits, as 74 + 3 + 1 = 78, but one of four letters
// goes to a new line.
std::string usage() {
  std::string formats;
  std::size_t column = 2;
  for (auto ext : engine::SUPPORTED_EXTENSIONS) {
    if (column + ext.size() + 1 > 78) {
      formats += "\n ";
      column = 2;
    }
    formats += ' ';
    formats += ext;
    column += ext.size() + 1;
  }
  // Much of this text repeats facts held elsewhere and has to change with them: the upper limit of
  // -j is written out here although parse_jobs takes it from kMaxJobs, and the exit statuses are
  // the constants of main.cpp. --pdf-model and --pdf-markdown are not known to parse_options:
  // main() handles them first, and only when exactly one argument follows.
  return "Uso: tolvane-convert [-o CARPETA] [-y] [-q] [-j N] [--report INFORME [-u]] RUTA...\n"
         "     tolvane-convert [-o CARPETA] --list RUTA...\n"
         "     tolvane-convert [-y] [-q] [--report INFORME] --stdout ARCHIVO\n"
         "     tolvane-convert [-y] [-q] [--from EXT] - < DOCUMENTO > DOCUMENTO.md\n"
         "     (en vez de RUTA..., o además: --files-from LISTA)\n"
         "\n"
         "Convierte documentos a Markdown. Cada RUTA es un archivo o una carpeta: de una\n"
         "carpeta se toman, con sus subcarpetas, los archivos de los formatos admitidos; un\n"
         "archivo nombrado uno a uno se convierte sea cual sea su extensión. Cada documento\n"
         "da un archivo .md junto al original, o en CARPETA con -o, y sus imágenes van a\n"
         "la carpeta «assets» de al lado.\n"
         "\n"
         "Opciones:\n"
         "  -o CARPETA   escribe los .md en CARPETA (se crea si no existe)\n"
         "  -y           convierte también los documentos abiertos en Word o Excel sin\n"
         "               preguntar (se convierte la última versión guardada en disco)\n"
         "  --stdout, -o -\n"
         "               escribe el Markdown del único ARCHIVO en la salida estándar, y\n"
         "               nada más: el registro va a la salida de errores. Sus imágenes\n"
         "               van a la carpeta «assets» de la carpeta de trabajo, a la que\n"
         "               apuntan sus enlaces.\n"
         "  -            como ARCHIVO: el documento se lee de la entrada estándar (hasta\n"
         "               1 GiB) y va a la salida estándar; su formato se reconoce por el\n"
         "               contenido (paquete ZIP de Office u OpenDocument, %PDF-, RTF, HTML\n"
         "               o texto) o se indica con --from.\n"
         "  --from EXT   el formato del documento de la entrada estándar (docx, pdf, xlsx,\n"
         "               html, txt…)\n"
         "  -q, --quiet  sin registro ni barra de progreso: solo una línea por cada archivo\n"
         "               que falla, en la salida de errores; el estado de salida no cambia\n"
         "  -j N, --jobs N\n"
         "               convierte hasta N archivos a la vez (por omisión, uno por\n"
         "               núcleo; de 1 a 256). El resultado es el mismo que uno a uno:\n"
         "               los mismos .md, los mismos nombres repetidos y el registro\n"
         "               de cada archivo junto y en el orden de la cola. Con -j 1, uno\n"
         "               a uno.\n"
         "  --report INFORME\n"
         "               escribe en INFORME una línea JSON por archivo (JSON Lines) en\n"
         "               cuanto termina: source, outcome (converted, blank, failed o\n"
         "               skipped),\n"
         "               output, bytes, warnings, converter (own o general), fallback\n"
         "               (por qué se pasó al conversor general), seconds y error. Con\n"
         "               «-» el informe va a la salida estándar y el registro a la de\n"
         "               errores. INFORME no puede ser un enlace simbólico; si no se\n"
         "               puede escribir entero, el estado de salida es 1.\n"
         "  -u, --update con --report: se deja, sin convertirlo de nuevo, cada archivo\n"
         "               cuyo .md el INFORME anterior da por escrito (converted o\n"
         "               skipped), con el mismo nombre que tendría ahora, del mismo\n"
         "               tamaño y más reciente que el original; el registro lo da\n"
         "               «Al día», el resumen los cuenta y el nuevo INFORME dice\n"
         "               skipped. Un .md que el INFORME no nombra nunca se toma por\n"
         "               nuestro. Los nombres repetidos salen como en una conversión\n"
         "               completa.\n"
         "  --list       no convierte nada: escribe la cola que se convertiría, un\n"
         "               archivo por línea precedido de su clave de reparto (carpeta de\n"
         "               destino y nombre sin extensión, con espacios y signos como\n"
         "               «_», hasta el primer «_») y un tabulador. Los archivos de igual\n"
         "               clave deben convertirse en la misma llamada, en el orden de la\n"
         "               lista, para que los nombres repetidos salgan igual.\n"
         "  --files-from LISTA\n"
         "               toma también las rutas de LISTA, una por línea, tal cual (con\n"
         "               «-», de la entrada estándar); las líneas vacías no cuentan. Una\n"
         "               sola llamada, por larga que sea la lista: así se convierte una\n"
         "               parte de la salida de --list.\n"
         "  -0, --null   con --files-from, las rutas de LISTA acaban en NUL, como las\n"
         "               escribe find -print0; con --list, cada línea acaba en NUL en vez\n"
         "               de un salto de línea, así que caben nombres con saltos de línea\n"
         "  -h, --help   muestra esta ayuda\n"
         "  --version    muestra la versión\n"
         "\n"
         "Para estudiar un PDF que se convierte mal:\n"
         "  tolvane-convert --pdf-model ARCHIVO.pdf     lo que el extractor ve en cada página,\n"
         "                                              en JSON (caracteres, palabras, tablas)\n"
         "  tolvane-convert --pdf-markdown ARCHIVO.pdf  lo que hace de él el conversor de PDF propio\n"
         "\n"
         "Formatos admitidos en carpetas:\n " +
         formats +
         "\n"
         "\n"
         "El registro de la conversión sale por la salida estándar y, en una terminal,\n"
         "una barra de progreso por la salida de errores.\n"
         "\n"
         "Cada RUTA se toma tal cual, llaves incluidas; las que no existen se nombran en\n"
         "la salida de errores y se convierte el resto.\n"
         "\n"
         "Estado de salida: 0 si ningún archivo falló, 1 si falló alguno o alguna RUTA no\n"
         "existe, 2 si la orden no es válida, si no se puede escribir en CARPETA, si las\n"
         "rutas no añaden ningún archivo o si se decide no continuar porque hay\n"
         "documentos abiertos en Office, 130 si la conversión se interrumpe\n"
         "(Ctrl+C, SIGTERM o SIGHUP): se borra lo que estaba a medias y el registro dice\n"
         "hasta dónde llegó; 141 si quien lee la salida estándar la cierra antes de\n"
         "tiempo (como «| head»).\n";
}

}  // namespace tolvane::cli
