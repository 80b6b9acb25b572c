// tolvane-convert: the command-line front end of the conversion engine.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Uso: tolvane-convert [--help]\n"
    "\n"
    "Convierte documentos a Markdown. El motor de conversión todavía no está\n"
    "conectado a esta orden; por ahora solo muestra esta ayuda.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
