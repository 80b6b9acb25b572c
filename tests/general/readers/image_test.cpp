// Pictures: metadata, and text recognised on them. Recognition takes about
// a second a page, so few tests run it.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <leptonica/allheaders.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "general/converter.hpp"
#include "general/services/ocr.hpp"
#include "platform/cpu_time.hpp"
#include "general/readers/readers.hpp"
#include "../reading.hpp"
#include "../scans.hpp"


using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using tolvane::testing::GreyPicture;
using tolvane::testing::png_of;
using tolvane::testing::printed_page;
using tolvane::testing::read_bytes;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;

namespace {

// pixDestroy takes the address of a pointer and sets it to null. Here that is the local copy p,
// which is harmless because unique_ptr is letting go of its own pointer anyway.
struct PixFree {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Copies the samples, stored row by row with one byte each, into an 8-bit grey Pix. The index is
// worked out as size_t so that y * width cannot overflow an int. The cast to unsigned char keeps
// white at 255; where char is signed it would otherwise turn into a huge value.
PixPtr pix_of(const GreyPicture& g) {
  PixPtr pix(pixCreate(g.width, g.height, 8));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      pixSetPixel(pix.get(), x, y, static_cast<unsigned char>(g.samples[static_cast<std::size_t>(y) * g.width + x]));
  // A new Pix carries no resolution, so one is set for whatever reads the picture later.
  pixSetResolution(pix.get(), 300, 300);
  return pix;
}

GreyPicture blank(int width, int height) { return {width, height, std::string(std::size_t(width) * height, '\xff')}; }

// Black specks scattered over white, about one pixel in seven.
GreyPicture specks(int width, int height) {
  // Starts from white and blackens single pixels, so the result is scattered dots and not lines.
  GreyPicture g = blank(width, height);
  // A fixed seed gives the same picture on every run, so the test cannot pass or fail by chance.
  std::uint32_t state = 12345;
  for (char& c : g.samples) {
    state = state * 1664525U + 1013904223U;
    // Uses the top byte of the state, since the low bits of such a generator repeat after short
    // cycles. Of its 256 values, 37 are divisible by 7, which gives the one pixel in seven.
    if ((state >> 24) % 7 == 0) c = '\0';
  }
  return g;
}


// Runs the real recogniser on a drawn page. The accents and the ñ check that it reads Spanish, and
// substrings are compared so that the exact dimensions do not matter.
TEST(ImageReader, PrintedSpanishTextIsRecognised) {
  ScratchDir dir;
  const auto png = png_of(printed_page({"La señal del camión llegó a Cádiz", "Año de publicación: 2024"}, 300, 400, 120));
  const auto r = read_bytes(dir, "aviso.png", png);
  EXPECT_THAT(r.text, AllOf(HasSubstr("# aviso.png"), HasSubstr("- Dimensiones: "),
                             HasSubstr("## Texto reconocido\n\n"), HasSubstr("La señal del camión llegó a Cádiz"),
                             HasSubstr("Año de publicación: 2024")));
}

// With nothing to tell, the result is empty: even the heading with the file name and the
// dimensions is left out.
TEST(ImageReader, PictureWithoutTextOrMetadataIsBlank) {
  ScratchDir dir;
  const auto r = read_bytes(dir, "vacia.png", png_of(blank(300, 200)));
  EXPECT_EQ(r.text, "");
}

namespace {

// A blank 64 × 48 JPEG, for metadata to be written into.
std::filesystem::path blank_jpeg(const ScratchDir& dir, const std::string& name) {
  l_uint8* bytes = nullptr;
  size_t size = 0;
  PixPtr pix = pix_of(blank(64, 48));
  if (pixWriteMemJpeg(&bytes, &size, pix.get(), 75, 0) != 0) throw std::runtime_error("JPEG");
  // The string copies the encoded bytes before they are released. Leptonica allocated them, so
  // they go back through lept_free and not delete.
  const auto file = dir.write(name, std::string(reinterpret_cast<char*>(bytes), size));
  lept_free(bytes);
  return file;
}

}  // namespace

TEST(ImageReader, JpegMetadataIsListed) {
  ScratchDir dir;
  const auto file = blank_jpeg(dir, "foto.jpg");
  {
    // The inner block closes the Exiv2 image before the reader opens the same file. The fields
    // reach the disk only with writeMetadata().
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.ImageDescription"] = "Vista del puerto_norte";
    exif["Exif.Image.Artist"] = "Lucía Ortega";
    exif["Exif.Image.Copyright"] = "© 2023 Puerto";
    // The model already begins with the make, so the camera line must read "Canon EOS 80D" and not
    // repeat "Canon".
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS 80D";
    exif["Exif.Photo.DateTimeOriginal"] = "2023:05:17 10:22:33";
    // Degrees, minutes and seconds as fractions: 40 + 25/60 gives 40.416667. The longitude is 3 +
    // 42/60 + 36/3600 = 3.71, and the reference "W" makes it negative.
    exif["Exif.GPSInfo.GPSLatitude"] = "40/1 25/1 0/1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLongitude"] = "3/1 42/1 36/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    // Keywords come from the IPTC block, so the list has to merge it with the EXIF fields.
    image->iptcData()["Iptc.Application2.Keywords"] = "puerto";
    image->writeMetadata();
  }
  const auto r = read_path(file);
  // The whole text is compared, which also shows that a blank picture adds no section of
  // recognised text. The capture date has its colons turned into hyphens, while the time keeps
  // them.
  EXPECT_EQ(r.text,
            "# foto.jpg\n\n"
            "- Dimensiones: 64 × 48 píxeles\n"
            "- Descripción: Vista del puerto_norte\n"
            "- Palabras clave: puerto\n"
            "- Autor: Lucía Ortega\n"
            "- Derechos de autor: © 2023 Puerto\n"
            "- Fecha de captura: 2023-05-17 10:22:33\n"
            "- Cámara: Canon EOS 80D\n"
            "- Posición GPS: 40.416667, -3.710000");
}

TEST(ImageReader, ExifTextThatLostItsLettersGivesWayToXmpOrIptc) {
  ScratchDir dir;
  const auto file = blank_jpeg(dir, "foto.jpg");
  {
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    // Question marks stand where letters were lost when the text was stored in a narrower
    // character set.
    image->exifData()["Exif.Image.Copyright"] = "(c) ?????? ?????????";
    image->exifData()["Exif.Image.Artist"] = "J??rgen";  // nothing better anywhere: kept
    // The "lang=x-default" prefix is how Exiv2 takes the language of an XMP text. It is not part
    // of the value, so it must not appear in the result.
    image->xmpData()["Xmp.dc.rights"] = "lang=x-default (c) Максим Валянский";
    image->writeMetadata();
  }
  const auto r = read_path(file);
  EXPECT_THAT(r.text, AllOf(HasSubstr("- Derechos de autor: (c) Максим Валянский"), HasSubstr("- Autor: J??rgen\n")));
}

TEST(ImageReader, TiffPagesAreReadOneByOne) {
  ScratchDir dir;
  const auto file = dir / "fax.tif";
  PixPtr one = pix_of(printed_page({"Primera hoja del expediente"}, 300, 400, 80));
  PixPtr two = pix_of(printed_page({"Segunda hoja del expediente"}, 300, 400, 80));
  // Mode "w" creates the file with the first page and "a" appends the second, so the order of
  // these two calls is the order of the pages.
  ASSERT_EQ(pixWriteTiff(file.c_str(), one.get(), IFF_TIFF_ZIP, "w"), 0);
  ASSERT_EQ(pixWriteTiff(file.c_str(), two.get(), IFF_TIFF_ZIP, "a"), 0);
  const auto r = read_path(file);
  // Each page gets its own heading, numbered from 1, and the text must follow in the order of the
  // file.
  EXPECT_THAT(r.text, AllOf(HasSubstr("- Páginas: 2"), HasSubstr("### Página 1\n\nPrimera hoja del expediente\n\n"
                                                                  "### Página 2\n\nSegunda hoja del expediente")));
}

// Bad pictures fail with a message, or give a bounded result, without
// allocating what their headers claim.
TEST(ImageReader, BadPicturesFailClearly) {
  ScratchDir dir;
  // A PNG signature and header for 50,000 × 50,000 pixels, and nothing else.
  std::string huge_png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xc3\x50\0\0\xc3\x50\x08\x00\0\0\0", 29);
  // The lengths are passed explicitly here and above because the bytes contain zeros, at which a
  // plain C string would end.
  huge_png += std::string(4, '\0') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  // A GIF screen and frame of 50,000 × 50,000.
  const std::string huge_gif("GIF89a\x50\xc3\x50\xc3\x00\x00\x00"
                             ",\x00\x00\x00\x00\x50\xc3\x50\xc3\x00\x02\x02\x44\x01\x00;",
                             30);
  // The specks come to about 578,000 black pixels (4,000,000 × 37/256), enough to pass the limit
  // of 200 thousand strokes even though neighbours merge. The two huge pictures claim their size
  // in a few bytes, so they have to be refused from the header alone.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      // Millions of pixels of specks: the recogniser would analyse their
      // layout for minutes.
      {"ruido.png", png_of(specks(2000, 2000)),
       "«ruido.png» tiene más de 200 mil trazos sueltos (ruido o una trama de puntos)"},
      {"grande.png", huge_png, "mide 50000 × 50000 píxeles, demasiado para reconocer su texto"},
      {"grande.gif", huge_gif, "mide 50000 × 50000 píxeles, demasiado para reconocer su texto"},
      {"rota.png", "\x89PNG\r\n\x1a\n garbage garbage", "«rota.png» no es una imagen válida o está dañada"},
      {"rota.jpg", "\xff\xd8\xff\xe0 this is not a jpeg at all", "«rota.jpg» no es una imagen válida o está dañada"},
      {"vacia.webp", "", "«vacia.webp» no es una imagen válida o está dañada"},
      {"nada.bmp", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\0\0\0\0\0\0\0\x01\0\x18\0", 30) +
                       std::string(28, '\0'),
       "«nada.bmp» no es una imagen válida o está dañada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Looks for a part of the message because some of the expected texts leave out the file name
    // that precedes them. The name also matters to the reader, as its extension goes with the
    // format.
    EXPECT_THAT(read_failure(dir.write(c.name, c.bytes)), HasSubstr(c.message));
  }
}

}  // namespace
