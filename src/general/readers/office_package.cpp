/*
 * Reads parts, relationships and pictures out of a ZIP-based Office package, sending warnings to
 * the caller's options. The free functions pass straight through to the shared ooxml readers and
 * set no limits. BoundedPackage puts a check before the same reads: each asks allowed() first,
 * which weighs the member's listed size against a per-member limit and a running total for the
 * package. A refused read comes back empty, like a missing member, and leaves a warning.
 */
#include "general/readers/office_package.hpp"

#include "general/readers/pieces.hpp"

namespace tolvane::general::ooxml {

namespace {

// The callback holds options by reference, so it must not outlive them; the callers here use it
// only within one call.
tolvane::ooxml::Warn warner(const ReadOptions& options) {
  return [&options](std::string text) { add_warning(options, std::move(text)); };
}

}  // namespace

std::optional<Part> read_part(const io::ZipArchive& zip, const std::string& name,
                              const ReadOptions& options) {
  return tolvane::ooxml::read_part(zip, name, warner(options));
}

Relationships read_relationships(const io::ZipArchive& zip, const std::string& part,
                                 const ReadOptions& options) {
  return tolvane::ooxml::read_relationships(zip, part, warner(options));
}

std::string main_part(const io::ZipArchive& zip, const std::string& usual,
                      const ReadOptions& options) {
  return tolvane::ooxml::main_part(zip, usual, warner(options));
}

BoundedPackage::BoundedPackage(const std::filesystem::path& path, std::string_view not_a,
                               std::string holder, std::uint64_t max_member_size,
                               const ReadOptions& options)
    : zip_(open_package(path, not_a, max_member_size)),
      holder_(std::move(holder)),
      max_member_size_(max_member_size),
      options_(options) {
  for (io::ZipMember& m : zip_.members()) members_.emplace(m.name, std::move(m));
}

std::optional<Part> BoundedPackage::part(const std::string& name) {
  if (!allowed(name)) return std::nullopt;
  return read_part(zip_, name, options_);
}

std::optional<std::string> BoundedPackage::member(const std::string& name) {
  if (!allowed(name)) return std::nullopt;
  return read_member(zip_, name);
}

Relationships BoundedPackage::rels(const std::string& part_name) {
  // The check is on the relationships member, not on the part itself, because that is what gets
  // read.
  if (!allowed(relationships_part(part_name))) return {};
  return read_relationships(zip_, part_name, options_);
}

bool BoundedPackage::allowed(const std::string& name) {
  const auto it = members_.find(name);
  if (it == members_.end()) return true;  // missing: the read says so
  const io::ZipMember& m = it->second;
  if (io::shrinks_suspiciously(m)) {
    refuse(name, "«" + name + "» se comprime de forma sospechosa (posible bomba ZIP) y no se leyó");
    return false;
  }
  // Subtracting from the limit avoids the overflow that adding m.size to read_ could cause. With a
  // limit of 10 and 7 already counted, a member of 4 is refused, since 4 > 3.
  if (m.size > max_member_size_ || m.size > io::kMaxPackageBytes - read_) {
    refuse(name, "«" + name + "» es demasiado grande para " + holder_ + " y no se leyó");
    return false;
  }
  // A member read twice counts once towards the total.
  if (counted_.insert(name).second) read_ += m.size;
  return true;
}

void BoundedPackage::refuse(const std::string& name, std::string warning) {
  if (!refused_.insert(name).second) return;
  // Copied here because the next line moves the text away.
  if (!first_refusal_) first_refusal_ = warning;
  add_warning(options_, std::move(warning));
}

std::string picture(const Relationship& rel, std::string_view alt, const ReadOptions& options,
                    const std::function<std::optional<std::string>(const std::string&)>& read) {
  const std::string shown = one_line(alt);
  if (rel.external) return "![" + shown + "](" + rel.target + ")";
  if (rel.outside) {
    add_warning(options, "una imagen apunta fuera del paquete y se omitió");
    return {};
  }
  // Checked after external links, which are kept as links either way, and before any bytes are
  // read.
  if (!options.keep_images) return {};
  const auto bytes = read(rel.target);
  if (!bytes || bytes->empty()) {
    add_warning(options, "una imagen no está en el paquete o está dañada («" + rel.target + "»)");
    return {};
  }
  std::string_view mime = image_mime(rel.target);
  if (mime.empty()) mime = "image/png";
  return data_image(shown, mime, *bytes);
}

}  // namespace tolvane::general::ooxml
