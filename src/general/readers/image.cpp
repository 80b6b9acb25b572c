// Pictures (.png, .jpg, .jpeg, .gif, .bmp, .tif, .tiff, .webp): the file
// name as the title, what the picture's metadata says (read with Exiv2) as a
// list, and the text Tesseract finds in it under "## Texto reconocido". A
// TIFF with several pages is recognised page by page.
//
// Pixels are decoded with Leptonica only after the declared size has been
// checked, so a small file that claims an enormous picture is refused
// before anything is allocated for it.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

// Exiv2 0.27 hands images out as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "general/readers/pieces.hpp"
#include "general/services/ocr.hpp"
#include "platform/cpu_time.hpp"
#include "general/helpers/own_readers.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// A TIFF with more pages than this is read up to here, with a warning.
constexpr int kMaxTiffPages = 500;

struct PixFree {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

const unsigned char* bytes_of(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// Leptonica and Exiv2 print their complaints on the console; the reader
// says in Spanish what they mean. Both settings are process-wide and only
// ever set to the same value.
void quiet_libraries() {
  static const bool done = [] {
    setMsgSeverity(L_SEVERITY_NONE);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Exiv2 sets up its XMP parser on the first picture that carries XMP,
    // which two files read at once could both attempt.
    Exiv2::XmpParser::initialize();
    return true;
  }();
  (void)done;
}

// ---- metadata ----

std::string exif_text(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return {};
  // print() decodes what toString() would show raw (the UCS-2 of the
  // Windows "XP" fields).
  return std::string(text::trim(it->print(&exif)));
}

std::string xmp_text(const Exiv2::XmpData& xmp, const char* key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end() || it->count() == 0) return {};
  if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&it->value())) {
    const auto def = alt->value_.find("x-default");
    return def != alt->value_.end() ? def->second : alt->value_.begin()->second;
  }
  return it->toString();
}

std::string iptc_text(const Exiv2::IptcData& iptc, const char* key) {
  std::string out;
  // Keywords repeat the dataset once per word.
  for (const auto& d : iptc) {
    if (d.key() != key) continue;
    if (!out.empty()) out += ", ";
    out += d.toString();
  }
  return out;
}

struct Sources {
  const Exiv2::ExifData& exif;
  const Exiv2::XmpData& xmp;
  const Exiv2::IptcData& iptc;
};

// The first of the places a field can be kept in that holds it. Exif text
// fields are ASCII: programs write the letters they cannot hold there as
// "?" ("(c) ?????? ?????????") and keep the real text in XMP or IPTC, so an
// Exif value with "??" in it gives way to any other place that holds the
// field.
std::string first_of(const Sources& s, std::initializer_list<const char*> keys) {
  std::string lossy;
  for (const char* key : keys) {
    const std::string_view k(key);
    std::string v = k.starts_with("Exif.")  ? exif_text(s.exif, key)
                    : k.starts_with("Xmp.") ? xmp_text(s.xmp, key)
                                            : iptc_text(s.iptc, key);
    if (text::is_blank(v)) continue;
    if (!k.starts_with("Exif.") || v.find("??") == std::string::npos) return v;
    if (lossy.empty()) lossy = std::move(v);
  }
  return lossy;
}

// "2023:05:17 10:22:33" as "2023-05-17 10:22:33".
std::string exif_date(std::string date) {
  if (date.size() >= 10 && date[4] == ':' && date[7] == ':') date[4] = date[7] = '-';
  return date;
}

std::string decimal(double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

// One coordinate in degrees, from its three rationals (degrees, minutes,
// seconds) and its reference letter; nothing when it is not well formed.
std::optional<double> gps_degrees(const Exiv2::ExifData& exif, const char* key, const char* ref_key,
                                  char negative) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() != 3) return std::nullopt;
  double parts[3];
  for (long i = 0; i < 3; ++i) {
    const Exiv2::Rational r = it->toRational(i);
    if (r.second == 0) return std::nullopt;
    parts[i] = static_cast<double>(r.first) / r.second;
  }
  double deg = parts[0] + parts[1] / 60 + parts[2] / 3600;
  const std::string ref = exif_text(exif, ref_key);
  if (!ref.empty() && ref[0] == negative) deg = -deg;
  return deg;
}

std::string camera(const Exiv2::ExifData& exif) {
  const std::string make = exif_text(exif, "Exif.Image.Make");
  const std::string model = exif_text(exif, "Exif.Image.Model");
  // Most cameras repeat the maker in the model ("Canon" / "Canon EOS 80D").
  if (make.empty() || model.starts_with(make)) return model;
  return model.empty() ? make : make + " " + model;
}

// The metadata list, one "- Campo: valor" line per field present; the
// dimensions are added by the caller.
std::string metadata_list(Exiv2::Image& image) {
  const Sources s{image.exifData(), image.xmpData(), image.iptcData()};
  std::string list;
  append_list_item(list, "Título",
                   first_of(s, {"Xmp.dc.title", "Iptc.Application2.ObjectName", "Exif.Image.XPTitle"}));
  std::string description = first_of(
      s, {"Exif.Image.ImageDescription", "Xmp.dc.description", "Iptc.Application2.Caption"});
  if (text::is_blank(description)) description = image.comment();
  append_list_item(list, "Descripción", description);
  append_list_item(list, "Palabras clave",
                   first_of(s, {"Iptc.Application2.Keywords", "Xmp.dc.subject", "Exif.Image.XPKeywords"}));
  append_list_item(list, "Autor",
                   first_of(s, {"Exif.Image.Artist", "Xmp.dc.creator", "Iptc.Application2.Byline",
                                "Exif.Image.XPAuthor"}));
  append_list_item(list, "Derechos de autor",
                   first_of(s, {"Exif.Image.Copyright", "Xmp.dc.rights", "Iptc.Application2.Copyright"}));
  append_list_item(list, "Fecha de captura",
                   exif_date(first_of(s, {"Exif.Photo.DateTimeOriginal", "Xmp.exif.DateTimeOriginal",
                                          "Xmp.photoshop.DateCreated", "Iptc.Application2.DateCreated"})));
  append_list_item(list, "Cámara", camera(s.exif));
  const auto lat = gps_degrees(s.exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
  const auto lon = gps_degrees(s.exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
  if (lat && lon) append_list_item(list, "Posición GPS", decimal(*lat) + ", " + decimal(*lon));
  return list;
}

struct Metadata {
  std::string list;   // without the dimensions
  int width = 0;      // 0 when Exiv2 could not tell
  int height = 0;
};

// What Exiv2 finds; nothing when it does not know the file (Leptonica may
// still decode it) or finds it damaged.
Metadata read_metadata(const std::string& data) {
  Metadata m;
  try {
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.data()),
                                  static_cast<long>(data.size()))
            .release());
    if (!image) return m;
    image->readMetadata();
    m.width = image->pixelWidth();
    m.height = image->pixelHeight();
    m.list = metadata_list(*image);
  } catch (const std::exception&) {
    // Damaged or unknown metadata: the picture is still worth reading.
  }
  return m;
}

// ---- pixels ----

struct Size {
  int width = 0;
  int height = 0;
  long long decoded = 0;  // pixels decoding takes, when more than width × height
  bool fits() const {
    return width > 0 && height > 0 && width <= kMaxOcrSide && height <= kMaxOcrSide &&
           std::max(static_cast<long long>(width) * height, decoded) <= kMaxOcrPixels;
  }
  std::string text() const { return std::to_string(width) + " × " + std::to_string(height); }
};

// Leptonica's header reading for GIF decodes every frame, so the sizes a
// GIF declares (its screen and each frame) are read here first: the largest
// of them, or nothing when the file is not a well-formed GIF.
std::optional<Size> gif_size(const std::string& d) {
  const auto u16 = [&d](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
  };
  if (d.size() < 13 || d.compare(0, 3, "GIF") != 0) return std::nullopt;
  Size size{u16(6), u16(8)};
  long long total = 0;
  std::size_t at = 13;
  const auto skip_table = [&](unsigned char flags) {
    if (flags & 0x80) at += 3u * (2u << (flags & 7));
  };
  const auto skip_sub_blocks = [&] {
    while (at < d.size() && d[at] != 0) at += 1 + static_cast<unsigned char>(d[at]);
    ++at;
  };
  skip_table(static_cast<unsigned char>(d[10]));
  while (at < d.size()) {
    const auto kind = static_cast<unsigned char>(d[at]);
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      at += 2;
      skip_sub_blocks();
    } else if (kind == 0x2C) {
      if (at + 10 > d.size()) break;
      const int w = u16(at + 5), h = u16(at + 7);
      size.width = std::max(size.width, w);
      size.height = std::max(size.height, h);
      // Every frame is decoded, so their sum is what costs memory.
      total += static_cast<long long>(w) * h;
      skip_table(static_cast<unsigned char>(d[at + 9]));
      at += 10 + 1;  // the descriptor and the LZW code size
      skip_sub_blocks();
    } else {
      break;
    }
  }
  size.decoded = total;
  return size;
}

struct Pages {
  std::vector<Size> sizes;  // empty when the header cannot be read
  bool tiff = false;
};

// The sizes of the pages a picture declares (one page unless it is a TIFF).
Pages declared_pages(const std::string& data, std::vector<std::string>& notes) {
  Pages pages;
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0, res = 0;
  if (data.size() < 12 || findFileFormatBuffer(bytes_of(data), &format) != 0) return pages;
  if (format == IFF_GIF) {
    if (const auto s = gif_size(data)) pages.sizes.push_back(*s);
    return pages;
  }
  // Leptonica numbers the TIFF compressions in two runs.
  pages.tiff = (format >= IFF_TIFF && format <= IFF_TIFF_ZIP) || format == IFF_TIFF_JPEG;
  if (!pages.tiff) {
    if (pixReadHeaderMem(bytes_of(data), data.size(), &format, &w, &h, &bps, &spp, &cmap) == 0)
      pages.sizes.push_back(Size{w, h});
    return pages;
  }
  for (int n = 0;; ++n) {
    if (readHeaderMemTiff(bytes_of(data), data.size(), n, &w, &h, &bps, &spp, &res, &cmap, &format) != 0)
      break;
    if (n == kMaxTiffPages) {
      notes.push_back("solo se leen las primeras " + std::to_string(kMaxTiffPages) + " páginas del TIFF");
      break;
    }
    pages.sizes.push_back(Size{w, h});
  }
  return pages;
}

// Page `n` decoded and brought to 8-bit grey, transparent parts over white;
// null when it cannot be decoded.
PixPtr grey_page(const std::string& data, int n, bool tiff) {
  PixPtr pix(tiff ? pixReadMemTiff(bytes_of(data), data.size(), n) : pixReadMem(bytes_of(data), data.size()));
  if (!pix) return nullptr;
  if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
    PixPtr blended(pixAlphaBlendUniform(pix.get(), 0xffffff00));
    if (!blended) return nullptr;
    pix = std::move(blended);
  }
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  if (grey) pixCopyResolution(grey.get(), pix.get());
  return grey;
}

// A picture larger than kMaxRecognisedPixels scaled down to it, its
// resolution with it, so that the recogniser reads it within its budget.
PixPtr within_recognised_size(PixPtr grey) {
  if (!grey) return grey;
  const double pixels = static_cast<double>(pixGetWidth(grey.get())) * pixGetHeight(grey.get());
  if (pixels <= static_cast<double>(kMaxRecognisedPixels)) return grey;
  const auto factor = static_cast<float>(std::sqrt(static_cast<double>(kMaxRecognisedPixels) / pixels));
  PixPtr scaled(pixScale(grey.get(), factor, factor));
  if (!scaled) return nullptr;
  const int dpi = pixGetXRes(grey.get());
  if (dpi > 0) pixSetResolution(scaled.get(), static_cast<int>(dpi * factor + 0.5F), static_cast<int>(dpi * factor + 0.5F));
  return scaled;
}

}  // namespace

std::string picture_markdown(const std::filesystem::path& path, const ReadOptions& options) {
  quiet_libraries();
  const std::string name = io::path_text(path.filename());
  const std::string data = io::read_file(path);
  const std::string cannot_decode = "«" + name + "» no es una imagen válida o está dañada";

  Metadata meta = read_metadata(data);
  std::vector<std::string> notes;
  const Pages declared = declared_pages(data, notes);
  const std::vector<Size>& pages = declared.sizes;
  if (pages.empty()) throw std::runtime_error(cannot_decode);
  for (std::string& n : notes) add_warning(options, std::move(n));

  std::string list;
  const Size first = meta.width > 0 && meta.height > 0 ? Size{meta.width, meta.height} : pages.front();
  append_list_item(list, "Dimensiones", first.text() + " píxeles");
  if (pages.size() > 1) append_list_item(list, "Páginas", std::to_string(pages.size()));
  const bool has_metadata = !meta.list.empty();
  if (has_metadata) list += "\n" + meta.list;

  // The recognised text, page by page. What stops the recognition (a page
  // too large, no language data) is kept as the reason to give if nothing
  // else is left to show.
  Ocr local;
  Ocr& ocr = options.ocr != nullptr ? *options.ocr : local;
  std::vector<std::string> page_texts;
  std::string reason;
  bool announced = false;
  const auto started = platform::thread_cpu_time();
  for (std::size_t i = 0; i < pages.size() && reason.empty(); ++i) {
    if (pages[i].width <= 0 || pages[i].height <= 0) throw std::runtime_error(cannot_decode);
    if (!pages[i].fits()) {
      reason = (pages.size() > 1 ? "la página " + std::to_string(i + 1) + " de «" : "«") + name +
               "» mide " + pages[i].text() + " píxeles, demasiado para reconocer su texto";
      break;
    }
    if (i > 0 && platform::thread_cpu_time() - started > kOcrFileBudget) {
      std::vector<int> rest;
      for (std::size_t r = i; r < pages.size(); ++r) rest.push_back(static_cast<int>(r) + 1);
      add_warning(options, ocr_file_budget_warning(rest));
      break;
    }
    PixPtr grey = within_recognised_size(grey_page(data, static_cast<int>(i), declared.tiff));
    if (!grey) throw std::runtime_error(cannot_decode);
    if (!announced) {
      inform(options, ocr_log_line(static_cast<int>(pages.size())));
      announced = true;
    }
    try {
      Recognition read = ocr.recognise(grey.get());
      const int page = pages.size() > 1 ? static_cast<int>(i) + 1 : 0;
      if (read.cut) add_warning(options, ocr_cut_warning(page, name));
      // A picture of one page that is all specks has nothing else to give:
      // the reason is said whether or not the file then has anything to show.
      if (read.specks && page == 0) reason = ocr_specks_warning(page, name);
      if (read.specks && page > 0) add_warning(options, ocr_specks_warning(page, name));
      for (std::string& p : read.paragraphs) p = markdown::escape_prose(p, markdown::kProse);
      page_texts.push_back(join_blocks(read.paragraphs));
    } catch (const OcrUnavailable& e) {
      reason = e.what();
    }
  }

  std::vector<std::string> blocks{"# " + markdown::escape_prose(name, markdown::kProse), list};
  std::vector<std::string> recognised;
  for (std::size_t i = 0; i < page_texts.size(); ++i) {
    if (page_texts[i].empty()) continue;
    recognised.push_back(page_texts.size() > 1 ? "### Página " + std::to_string(i + 1) + "\n\n" + page_texts[i]
                                               : page_texts[i]);
  }
  if (!recognised.empty()) blocks.push_back("## Texto reconocido\n\n" + join_blocks(recognised));

  if (recognised.empty() && !has_metadata) {
    // Nothing but the size: a picture without text is no document.
    if (!reason.empty()) throw std::runtime_error(reason);
    return {};
  }
  if (!reason.empty()) add_warning(options, reason);
  return join_blocks(blocks);
}

}  // namespace tolvane::general
