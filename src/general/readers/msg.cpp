// Outlook messages (.msg), read with libgsf. A message is an OLE2 compound
// file: a property stream per object (the message, each recipient, each
// attachment) holds the fixed-size values, and every variable-size value
// (a text, a binary body) lives in a stream of its own named by the
// property's id and type. The Markdown is the subject as a heading, the
// sender, recipients and date, the body (plain text, else HTML, else the
// compressed RTF) and the list of attachments.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "general/services/decode.hpp"
#include "general/html/html.hpp"
#include "general/readers/pieces.hpp"
#include "general/helpers/own_readers.hpp"
#include "general/readers/readers.hpp"
#include "general/rtf/rtf.hpp"
#include "platform/native_path.hpp"
#include "io/disk.hpp"
#include "io/library_errors.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

struct Unref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
using Input = std::unique_ptr<GsfInput, Unref>;
using Infile = std::unique_ptr<GsfInfile, Unref>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// Why libgsf could not open a file, to follow the file's name: its errors
// of opening carry the system's reason as a GLib file error.
std::string open_reason(const GError* error) {
  if (error == nullptr) return {};
  if (error->domain == G_FILE_ERROR) {
    static constexpr std::pair<int, int> kErrno[] = {
        {G_FILE_ERROR_NOENT, ENOENT},   {G_FILE_ERROR_ACCES, EACCES}, {G_FILE_ERROR_PERM, EPERM},
        {G_FILE_ERROR_ISDIR, EISDIR},   {G_FILE_ERROR_NOTDIR, ENOTDIR}, {G_FILE_ERROR_LOOP, ELOOP},
        {G_FILE_ERROR_NAMETOOLONG, ENAMETOOLONG}, {G_FILE_ERROR_MFILE, EMFILE}, {G_FILE_ERROR_NFILE, ENFILE},
        {G_FILE_ERROR_NOMEM, ENOMEM},   {G_FILE_ERROR_IO, EIO},
    };
    for (const auto& [gsf_code, code] : kErrno)
      if (error->code == gsf_code) return ": " + io::describe_system_error(code);
  }
  return error->message != nullptr ? " (" + text::repair_utf8(error->message) + ")" : std::string();
}

// Property types.
constexpr std::uint16_t kLong = 0x0003;
constexpr std::uint16_t kString8 = 0x001E;
constexpr std::uint16_t kUnicode = 0x001F;
constexpr std::uint16_t kSysTime = 0x0040;
constexpr std::uint16_t kBinary = 0x0102;

// Property ids.
constexpr std::uint16_t kSubject = 0x0037;
constexpr std::uint16_t kSubmitTime = 0x0039;
constexpr std::uint16_t kSentRepresentingName = 0x0042;
constexpr std::uint16_t kSentRepresentingEmail = 0x0065;
constexpr std::uint16_t kSenderName = 0x0C1A;
constexpr std::uint16_t kSenderEmail = 0x0C1F;
constexpr std::uint16_t kRecipientType = 0x0C15;
constexpr std::uint16_t kDisplayCc = 0x0E03;
constexpr std::uint16_t kDisplayTo = 0x0E04;
constexpr std::uint16_t kDeliveryTime = 0x0E06;
constexpr std::uint16_t kAttachSize = 0x0E20;
constexpr std::uint16_t kBody = 0x1000;
constexpr std::uint16_t kRtfCompressed = 0x1009;
constexpr std::uint16_t kHtml = 0x1013;
constexpr std::uint16_t kDisplayName = 0x3001;
constexpr std::uint16_t kEmailAddress = 0x3003;
constexpr std::uint16_t kAttachData = 0x3701;
constexpr std::uint16_t kAttachFilename = 0x3704;
constexpr std::uint16_t kAttachLongFilename = 0x3707;
constexpr std::uint16_t kAttachMimeTag = 0x370E;
constexpr std::uint16_t kAttachContentId = 0x3712;
constexpr std::uint16_t kSmtpAddress = 0x39FE;
constexpr std::uint16_t kInternetCodepage = 0x3FDE;
constexpr std::uint16_t kMessageCodepage = 0x3FFD;
constexpr std::uint16_t kSenderSmtp = 0x5D01;
constexpr std::uint16_t kSentRepresentingSmtp = 0x5D02;

constexpr std::string_view kProperties = "__properties_version1.0";

std::uint32_t le32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}
std::uint64_t le64(std::string_view s, std::size_t at) {
  return le32(s, at) | std::uint64_t{le32(s, at + 4)} << 32;
}

// libgsf gives streams and storages of a compound file the same class; a
// stream is the one that cannot list children.
bool is_storage(GsfInput* in) { return GSF_IS_INFILE(in) && gsf_infile_num_children(GSF_INFILE(in)) >= 0; }

// "__substg1.0_0037001F"
std::string stream_name(std::uint16_t id, std::uint16_t type) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "__substg1.0_%04X%04X", id, type);
  return buf;
}

// One stream read whole. Its size comes from the compound file's
// directory, which libgsf has already checked against the sector chain;
// nothing is ever allocated beyond the file's own size.
std::optional<std::string> read_stream(GsfInfile* dir, const std::string& name, std::uint64_t file_size) {
  Input in(gsf_infile_child_by_name(dir, name.c_str()));
  if (!in || is_storage(in.get())) return std::nullopt;
  const gsf_off_t size = gsf_input_size(in.get());
  if (size < 0 || static_cast<std::uint64_t>(size) > file_size) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 &&
      gsf_input_read(in.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data())) == nullptr)
    return std::nullopt;
  return bytes;
}

// The objects of a message (the message itself, a recipient, an
// attachment): their fixed-size properties from the property stream, and
// their streams by name.
class PropertySet {
 public:
  PropertySet(GsfInfile* dir, std::size_t header, std::uint64_t file_size, unsigned codepage)
      : dir_(dir), file_size_(file_size), codepage_(codepage) {
    const auto props = read_stream(dir, std::string(kProperties), file_size);
    if (!props) return;
    found_ = true;
    for (std::size_t at = header; at + 16 <= props->size(); at += 16) {
      const std::uint32_t tag = le32(*props, at);
      values_[tag] = le64(*props, at + 8);
    }
  }

  bool found() const { return found_; }
  GsfInfile* dir() const { return dir_; }
  void set_codepage(unsigned cp) { codepage_ = cp; }

  std::optional<std::uint64_t> fixed(std::uint16_t id, std::uint16_t type) const {
    const auto it = values_.find(std::uint32_t{id} << 16 | type);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::uint32_t> long_value(std::uint16_t id) const {
    if (const auto v = fixed(id, kLong)) return static_cast<std::uint32_t>(*v);
    return std::nullopt;
  }

  std::optional<std::string> stream(std::uint16_t id, std::uint16_t type) const {
    return read_stream(dir_, stream_name(id, type), file_size_);
  }
  // The size of a stream without reading it.
  std::optional<std::uint64_t> stream_size(std::uint16_t id, std::uint16_t type) const {
    Input in(gsf_infile_child_by_name(dir_, stream_name(id, type).c_str()));
    if (!in || is_storage(in.get())) return std::nullopt;
    return static_cast<std::uint64_t>(gsf_input_size(in.get()));
  }

  // A text property as UTF-8: the Unicode form, else the 8-bit form in the
  // message's code page (guessed from the bytes when the message names
  // none). Trailing NULs, which writers often count in, are dropped.
  std::string text(std::uint16_t id) const {
    if (auto wide = stream(id, kUnicode)) {
      if (wide->size() % 2 != 0) wide->pop_back();
      while (wide->size() >= 2 && (*wide)[wide->size() - 1] == '\0' && (*wide)[wide->size() - 2] == '\0')
        wide->resize(wide->size() - 2);
      return decode_as(*wide, "UTF-16LE");
    }
    if (auto narrow = stream(id, kString8)) {
      while (!narrow->empty() && narrow->back() == '\0') narrow->pop_back();
      return codepage_ != 0 ? decode_as(*narrow, codepage_name(codepage_)) : decode_text(*narrow);
    }
    return {};
  }

 private:
  GsfInfile* dir_;
  std::uint64_t file_size_;
  unsigned codepage_;
  bool found_ = false;
  std::map<std::uint32_t, std::uint64_t> values_;
};

// Sub-storages whose names start with a prefix ("__recip_version1.0_#"),
// in the order of their numbers.
std::vector<Infile> children_named(GsfInfile* dir, std::string_view prefix) {
  std::map<std::string, Infile> found;
  const int n = gsf_infile_num_children(dir);
  for (int k = 0; k < n; ++k) {
    const char* name = gsf_infile_name_by_index(dir, k);
    if (name == nullptr || std::string_view(name).substr(0, prefix.size()) != prefix) continue;
    Input child(gsf_infile_child_by_index(dir, k));
    if (!child || !is_storage(child.get())) continue;
    found[name] = Infile(GSF_INFILE(child.release()));
  }
  std::vector<Infile> out;
  for (auto& [name, dir_child] : found) out.push_back(std::move(dir_child));
  return out;
}

// A FILETIME (100 ns steps since 1601, UTC) in ISO 8601; empty when it is
// zero or outside years 1601 to 9999.
std::string iso_time(std::uint64_t filetime) {
  using namespace std::chrono;
  constexpr std::int64_t kTo1970 = 11644473600;  // seconds from 1601 to 1970
  constexpr std::uint64_t kMax = 2650467743999999999ull;  // 9999-12-31T23:59:59
  if (filetime == 0 || filetime > kMax) return {};
  const sys_seconds t{seconds{static_cast<std::int64_t>(filetime / 10'000'000) - kTo1970}};
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// "Nombre <dirección>", or whichever of the two there is. Exchange's
// internal addresses ("/O=EXCHANGE/OU=...") are not mail addresses and are
// left out.
std::string person(std::string name, std::string address) {
  name = std::string(text::trim(name));
  address = std::string(text::trim(address));
  if (address.find('@') == std::string::npos) address.clear();
  if (name.empty() || name == address)
    return address.empty() ? markdown::escape_inline(name, markdown::kProse) : "<" + address + ">";
  if (address.empty()) return markdown::escape_inline(name, markdown::kProse);
  return markdown::escape_inline(name, markdown::kProse) + " <" + address + ">";
}

std::string first_address(const PropertySet& p, std::initializer_list<std::uint16_t> ids) {
  for (const auto id : ids) {
    std::string a = p.text(id);
    if (a.find('@') != std::string::npos) return a;
  }
  return {};
}

// "12 KB", "3,4 MB": what a user reads at a glance; bytes below 1 KB.
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* unit = "KB";
  double v = static_cast<double>(bytes) / 1024;
  if (v >= 1024) {
    v /= 1024;
    unit = "MB";
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, unit);
  std::string s = buf;
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

// A text body as prose: its lines joined by line feeds whatever ended them
// (mail bodies end lines with CR LF), trimmed, escaped.
std::string text_body(std::string_view body) {
  std::string joined;
  bool first = true;
  text::for_each_line(text::trim(body), [&](std::string_view line) {
    if (!first) joined += '\n';
    first = false;
    joined += line;
  });
  // A line of only "-" or "=" would turn the line above it into a heading
  // (or itself into a rule): the first mark is escaped.
  std::string out;
  first = true;
  text::for_each_line(markdown::escape_prose(joined, markdown::kProse), [&](std::string_view line) {
    if (!first) out += '\n';
    first = false;
    const std::string_view t = text::trim(line);
    if (!t.empty() && t.find_first_not_of("-=") == std::string_view::npos) {
      const auto indent = static_cast<std::size_t>(t.data() - line.data());
      out.append(line.substr(0, indent)).append("\\").append(line.substr(indent));
    } else {
      out += line;
    }
  });
  return out;
}

class MessageReader {
 public:
  MessageReader(const std::filesystem::path& path, const ReadOptions& options)
      : path_(path), options_(options) {}

  std::string markdown() {
    GError* raw_error = nullptr;
    Input file(gsf_input_stdio_new(platform::native_path(path_).c_str(), &raw_error));
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!file) throw std::runtime_error("no se pudo abrir «" + name() + "»" + open_reason(error.get()));
    const auto file_size = static_cast<std::uint64_t>(gsf_input_size(file.get()));
    Infile ole(gsf_infile_msole_new(file.get(), &raw_error));
    error.reset(raw_error);
    if (!ole) throw not_a_message();
    ole_root_ = ole.get();
    attachment_dirs_ = children_named(ole.get(), "__attach_version1.0_#");
    file_size_ = file_size;

    PropertySet message(ole.get(), 32, file_size, 0);
    if (!message.found()) throw not_a_message();
    const unsigned cp =
        message.long_value(kMessageCodepage).value_or(message.long_value(kInternetCodepage).value_or(0));
    message.set_codepage(cp);

    std::vector<std::string> blocks;
    std::string subject = one_line(message.text(kSubject));
    blocks.push_back(
        "# " + (subject.empty() ? std::string("(sin asunto)") : markdown::escape_inline(subject, markdown::kProse)));
    blocks.push_back(header_lines(message, file_size, cp));
    blocks.push_back(body(message));
    blocks.push_back(attachments(file_size, cp));
    return join_blocks(blocks);
  }

 private:
  std::string name() const { return io::path_text(path_.filename()); }

  std::runtime_error not_a_message() const {
    return std::runtime_error("«" + name() + "» no es un mensaje de Outlook (.msg) o está dañado");
  }

  std::string header_lines(const PropertySet& m, std::uint64_t file_size, unsigned cp) {
    std::string from_name = m.text(kSenderName);
    if (text::trim(from_name).empty()) from_name = m.text(kSentRepresentingName);
    const std::string from_address =
        first_address(m, {kSenderSmtp, kSenderEmail, kSentRepresentingSmtp, kSentRepresentingEmail});
    std::string to = one_line(m.text(kDisplayTo)), cc = one_line(m.text(kDisplayCc));
    if (to.empty() && cc.empty()) recipients(file_size, cp, to, cc);
    std::string date;
    if (const auto t = m.fixed(kSubmitTime, kSysTime)) date = iso_time(*t);
    if (date.empty())
      if (const auto t = m.fixed(kDeliveryTime, kSysTime)) date = iso_time(*t);

    std::string out;
    const auto line = [&](std::string_view label, const std::string& value) {
      if (value.empty()) return;
      if (!out.empty()) out += '\n';
      out += "- **";
      out += label;
      out += ":** ";
      out += value;
    };
    line("De", person(one_line(from_name), from_address));
    line("Para", markdown::escape_inline(to, markdown::kProse));
    line("CC", markdown::escape_inline(cc, markdown::kProse));
    line("Fecha", date);
    return out;
  }

  // When the message lacks the display lines, the recipient objects: their
  // names (or addresses) by recipient type, To (1) and CC (2).
  void recipients(std::uint64_t file_size, unsigned cp, std::string& to, std::string& cc) {
    GsfInfile* root = ole_root_;
    if (root == nullptr) return;
    for (const Infile& dir : children_named(root, "__recip_version1.0_#")) {
      const PropertySet r(dir.get(), 8, file_size, cp);
      std::string who = one_line(r.text(kDisplayName));
      if (who.empty()) who = first_address(r, {kSmtpAddress, kEmailAddress});
      if (who.empty()) continue;
      std::string& list = r.long_value(kRecipientType).value_or(1) == 2 ? cc : to;
      if (!list.empty()) list += "; ";
      list += who;
    }
  }

  std::string body(const PropertySet& m) {
    const std::string plain = m.text(kBody);
    if (!text::is_blank(plain)) return text_body(plain);

    // The HTML body is stored as bytes in the message's Internet code
    // page; a few writers store it as a text property instead.
    unsigned html_cp = m.long_value(kInternetCodepage).value_or(0);
    std::optional<std::string> html = m.stream(kHtml, kBinary);
    if (!html) html = m.stream(kHtml, kString8);
    if (!html)
      if (const auto wide = m.stream(kHtml, kUnicode)) {
        html = decode_as(*wide, "UTF-16LE");
        html_cp = 65001;
      }
    if (html && !text::is_blank(*html))
      return html_cp != 0 ? html_body(decode_as(*html, codepage_name(html_cp)), m) : html_body(*html, m, true);

    if (const auto compressed = m.stream(kRtfCompressed, kBinary)) {
      std::string rtf;
      try {
        rtf = decompress_rtf(*compressed);
      } catch (const std::exception& e) {
        add_warning(options_, std::string("el cuerpo RTF del mensaje no se pudo leer: ") + e.what());
        return {};
      }
      if (rtf_encapsulates_html(rtf)) return html_body(rtf_html(rtf), m);
      return text_body(rtf_text(rtf));
    }
    return {};
  }

  // An HTML body as Markdown: UTF-8 text, or bytes whose encoding the
  // HTML itself declares. Pictures the body shows from the message's own
  // attachments ("cid:" sources) come inline.
  std::string html_body(std::string_view html, const PropertySet& m, bool bytes = false) {
    HtmlOptions o;
    o.keep_images = options_.keep_images;
    o.avisos = options_.avisos;
    const unsigned cp = m.long_value(kMessageCodepage).value_or(0);
    o.resolve_image = [this, cp](std::string_view src) -> std::optional<HtmlImage> {
      if (src.size() < 4 || text::to_lower(src.substr(0, 4)) != "cid:") return std::nullopt;
      const std::string id(src.substr(4));
      for (const Infile& dir : attachment_dirs_) {
        const PropertySet a(dir.get(), 8, file_size_, cp);
        std::string cid = one_line(a.text(kAttachContentId));
        if (cid.size() > 2 && cid.front() == '<' && cid.back() == '>') cid = cid.substr(1, cid.size() - 2);
        if (cid != id) continue;
        auto data = a.stream(kAttachData, kBinary);
        if (!data) return std::nullopt;
        std::string mime = one_line(a.text(kAttachMimeTag));
        if (mime.empty()) mime = std::string(image_mime(a.text(kAttachLongFilename)));
        return HtmlImage{std::move(mime), std::move(*data)};
      }
      return std::nullopt;
    };
    return bytes ? html_bytes_to_markdown(html, o) : html_to_markdown(html, o);
  }

  std::string attachments(std::uint64_t file_size, unsigned cp) {
    std::string out;
    for (const Infile& dir : attachment_dirs_) {
      const PropertySet a(dir.get(), 8, file_size, cp);
      std::string file = one_line(a.text(kAttachLongFilename));
      if (file.empty()) file = one_line(a.text(kAttachFilename));
      if (file.empty()) file = one_line(a.text(kDisplayName));
      if (file.empty()) file = "(adjunto sin nombre)";
      std::optional<std::uint64_t> size = a.stream_size(kAttachData, kBinary);
      if (!size) size = a.long_value(kAttachSize);
      out += out.empty() ? "## Adjuntos\n\n" : "\n";
      out += "- " + markdown::escape_inline(file, markdown::kProse);
      if (size) out += " (" + size_text(*size) + ")";
    }
    return out;
  }

  const std::filesystem::path& path_;
  const ReadOptions& options_;
  GsfInfile* ole_root_ = nullptr;
  std::vector<Infile> attachment_dirs_;
  std::uint64_t file_size_ = 0;
};

}  // namespace

std::string message_markdown(const std::filesystem::path& path, const ReadOptions& options) {
  return MessageReader(path, options).markdown();
}

}  // namespace tolvane::general
