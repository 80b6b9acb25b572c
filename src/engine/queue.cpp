#include "engine/queue.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "engine/extensions.hpp"
#include "postprocess/conventions.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::engine {

namespace fs = std::filesystem;

namespace {

struct Found {
  std::string key;   // parts below the folder, joined by '\0', compared bytewise
  std::string text;  // the path text that the queue gets
};

// The picture prefixes of the Markdown files that stand in `dir`, in the
// platform's comparison form: what an earlier run wrote into `dir`/assets.
std::unordered_set<std::string> own_picture_prefixes(const fs::path& dir, const Platform& platform) {
  std::unordered_set<std::string> prefixes;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = io::path_text(it->path().filename());
    std::error_code type_ec;
    if (text::lower_extension(name) == ".md" && it->is_regular_file(type_ec))
      prefixes.insert(platform.path_key(postprocess::image_prefix(name)));
  }
  return prefixes;
}

// Whether `name` is <prefix>_img<NN>.<ext> (two digits or more) for one of
// the prefixes.
bool is_own_picture(std::string_view name, const std::unordered_set<std::string>& prefixes,
                    const Platform& platform) {
  if (text::extension_of(name).empty()) return false;
  const std::string_view stem = text::stem_of(name);
  const std::size_t img = stem.rfind("_img");
  if (img == std::string_view::npos) return false;
  const std::string_view number = stem.substr(img + 4);
  if (number.size() < 2 || number.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return prefixes.count(platform.path_key(stem.substr(0, img))) > 0;
}

// '\0' sorts before every character a name can hold, so comparing the joined
// keys bytewise is comparing part by part with a prefix first; UTF-8 byte
// order is code point order.
//
// A second run over a folder that already holds our output must not take
// our own pictures for documents: inside a folder named "assets", a picture
// named like the pictures of a .md standing beside that folder is left out.
// Anything else there is the user's and is added.
// Whether `target` (absolute, links resolved) lies inside one of `roots`.
bool inside(const fs::path& target, const std::vector<fs::path>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), target.begin(), target.end()).first == root.end();
  });
}

// Why a link found in a folder is not queued, or nothing when it leads to a
// regular file inside the folders given.
std::optional<std::string> refused_link(const fs::path& link, const std::vector<fs::path>& roots) {
  std::error_code ec;
  const fs::file_status target = fs::status(link, ec);
  if (ec || !fs::exists(target)) return "es un enlace roto";
  if (fs::is_directory(target)) return "es un enlace a una carpeta, que no se recorre";
  if (!fs::is_regular_file(target)) return "es un enlace a algo que no es un archivo";
  const fs::path real = fs::canonical(link, ec);
  if (ec || !inside(real, roots)) return "es un enlace a un archivo fuera de las carpetas dadas";
  return std::nullopt;
}

void walk(const fs::path& dir, const std::string& key_prefix, const Platform& platform,
          const std::vector<fs::path>& roots, std::vector<Found>& out, LeftOut& left_out) {
  std::optional<std::unordered_set<std::string>> own_prefixes;
  if (platform.path_key(io::path_text(dir.filename())) == platform.path_key(postprocess::ASSETS_REL))
    own_prefixes = own_picture_prefixes(dir.has_parent_path() ? dir.parent_path() : fs::path("."), platform);
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = io::path_text(entry.path().filename());
    std::string key = key_prefix + platform.path_key(name);
    std::error_code type_ec;
    const bool link = entry.is_symlink(type_ec);
    // Links to files the program would not read anyway are counted with
    // those; a linked folder is named, since what it holds is not added.
    if (link && (has_supported_extension(name) || entry.is_directory(type_ec))) {
      if (auto why = refused_link(entry.path(), roots)) {
        left_out.links.push_back({io::path_text(entry.path()), std::move(*why)});
        continue;
      }
    }
    if (entry.is_directory(type_ec) && !link) {
      walk(entry.path(), key + '\0', platform, roots, out, left_out);
    } else if (!entry.is_regular_file(type_ec)) {
      continue;
    } else if (!has_supported_extension(name)) {
      ++left_out.unsupported;
      left_out.extensions.insert(text::lower_extension(name));
    } else if (std::error_code size_ec;
               has_lock_file_name(name) && is_office_lock_file(name, entry.file_size(size_ec)) && !size_ec) {
      ++left_out.lock_files;
    } else if (!(own_prefixes && is_own_picture(name, *own_prefixes, platform))) {
      out.push_back({std::move(key), io::path_text(entry.path())});
    }
  }
}

std::string_view trim_braces(std::string_view s) {
  const auto first = s.find_first_not_of("{}");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of("{}") - first + 1);
}

}  // namespace

namespace {

std::size_t add_all(std::vector<std::string>& queue, const std::vector<std::string>& paths,
                    const Platform& platform, bool braces_are_syntax, LeftOut* left_out) {
  LeftOut ignored;
  LeftOut& passed_by = left_out != nullptr ? *left_out : ignored;
  std::unordered_set<std::string> queued(queue.begin(), queue.end());
  std::size_t added = 0;
  auto add = [&](std::string text) {
    if (queued.insert(text).second) {
      queue.push_back(std::move(text));
      ++added;
    }
  };
  // The folders given, as they are once links are followed: where a link
  // found inside them may lead.
  std::vector<fs::path> roots;
  std::vector<std::pair<std::string, fs::path>> given_paths;
  for (const std::string& given : paths) {
    const std::string_view trimmed = braces_are_syntax ? trim_braces(given) : std::string_view(given);
    if (trimmed.empty()) continue;
    std::string path_text = normalize_path_text(trimmed);
    fs::path path = path_from_text(path_text);
    std::error_code ec;
    if (fs::is_directory(path, ec))
      if (fs::path real = fs::canonical(path, ec); !ec) roots.push_back(std::move(real));
    given_paths.emplace_back(std::move(path_text), std::move(path));
  }
  for (const auto& [path_text, path] : given_paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) continue;
    if (!fs::is_directory(status)) {
      passed_by.any_document = true;
      add(path_text);
      continue;
    }
    std::vector<Found> found;
    walk(path, {}, platform, roots, found, passed_by);
    if (!found.empty()) passed_by.any_document = true;
    // Equal keys only arise from names that differ in letter case under the
    // Windows rules; the text then decides, so the order never depends on
    // the order in which the folder happens to be listed.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
      return a.key != b.key ? a.key < b.key : a.text < b.text;
    });
    for (Found& f : found) add(std::move(f.text));
  }
  return added;
}

}  // namespace

bool has_lock_file_name(std::string_view name) { return name.starts_with("~$"); }

bool is_office_lock_file(std::string_view name, std::uintmax_t size) {
  return has_lock_file_name(name) && size < 1024;
}

std::size_t add_paths(std::vector<std::string>& queue, const std::vector<std::string>& paths,
                      const Platform& platform, LeftOut* left_out) {
  return add_all(queue, paths, platform, true, left_out);
}

std::size_t add_paths_as_given(std::vector<std::string>& queue, const std::vector<std::string>& paths,
                               const Platform& platform, LeftOut* left_out) {
  return add_all(queue, paths, platform, false, left_out);
}

std::string added_line(std::size_t count) {
  return "Se agregaron " + std::to_string(count) + " archivo(s) a la lista.";
}

std::vector<std::string> left_out_lines(const LeftOut& left_out) {
  // A folder of thousands of odd files names a few of their kinds, not all.
  constexpr std::size_t kMaxNamed = 10;
  std::vector<std::string> parts;
  if (left_out.unsupported > 0) {
    std::string kinds;
    std::size_t named = 0;
    for (const std::string& ext : left_out.extensions) {
      if (named == kMaxNamed) {
        kinds += ", …";
        break;
      }
      if (named++ > 0) kinds += ", ";
      kinds += ext.empty() ? "sin extensión" : text::escape_controls(ext);
    }
    parts.push_back(left_out.unsupported == 1 ? "1 archivo de formato no admitido: " + kinds
                                              : std::to_string(left_out.unsupported) +
                                                    " archivos de formatos no admitidos: " + kinds);
  }
  if (left_out.lock_files > 0)
    parts.push_back(left_out.lock_files == 1 ? "1 archivo de bloqueo de Office"
                                             : std::to_string(left_out.lock_files) + " archivos de bloqueo de Office");
  const std::size_t links = left_out.links.size();
  if (links > 0) parts.push_back(links == 1 ? "1 enlace" : std::to_string(links) + " enlaces");
  std::vector<std::string> lines;
  if (parts.empty()) return lines;
  const bool one = left_out.unsupported + left_out.lock_files + links == 1;
  std::string line = std::string("   (se omiti") + (one ? "ó " : "eron ") + parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) line += "; " + parts[i];
  lines.push_back(line + ")");
  for (std::size_t i = 0; i < links && i < kMaxNamed; ++i)
    lines.push_back("   ⚠ No se agregó «" + text::escape_controls(left_out.links[i].path) + "»: " +
                    left_out.links[i].why);
  if (links > kMaxNamed) lines.push_back("   ⚠ …y " + std::to_string(links - kMaxNamed) + " enlaces más");
  return lines;
}

std::optional<std::string> output_folder_warning(std::string_view folder_text) {
  const std::string name = io::path_text(path_from_text(normalize_path_text(folder_text)).filename());
  const std::string lower = text::to_lower(name);
  if (lower.size() < 3 || lower.compare(lower.size() - 3, 3, ".md") != 0) return std::nullopt;
  return "⚠ La carpeta de salida se llama «" + text::escape_controls(name) +
         "»: es una carpeta, pero termina en .md y se confundirá con un documento. Mejor "
         "quítale la extensión.";
}

}  // namespace tolvane::engine
