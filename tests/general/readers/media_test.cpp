// Pictures (metadata and recognised text), sound files (tags) and scanned
// PDFs read through text recognition. Recognition takes about a second a
// page, so few tests run it.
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

// Makes pictures, sound files and PDFs in a scratch folder, reads them back and compares the
// Markdown, or the failure's message, with what is expected. Drawn pages start as a GreyPicture,
// which png_of and scanned_pdf take directly and pix_of turns into a Leptonica picture where a
// JPEG or TIFF is wanted. Picture and sound tests go through read_path, read_bytes or
// read_failure. Scanned PDFs go through a GeneralConverter when the joined text, warnings and log
// matter, and through read_pdf or an Ocr of the test's own when its budget, threads or language
// data must be set before reading.
const std::string kAudio = std::string(TOLVANE_TEST_DATA) + "/general/data/audio/";

// Lets unique_ptr own a Leptonica picture. pixDestroy wants the address of a pointer, which it
// sets to null, so it is given the address of the parameter, a local copy.
struct PixFree {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Copies the samples into an 8-bit grey picture that the caller owns. The resolution is set as
// well, because a new Pix has none and the JPEG and TIFF writers take it from there.
PixPtr pix_of(const GreyPicture& g) {
  PixPtr pix(pixCreate(g.width, g.height, 8));
  // Samples lie row after row without padding: at width 300, pixel x = 5 of row 2 is sample 605.
  // The cast to unsigned char matters where char is signed, since a white '\xff' would otherwise
  // become a negative number before the call.
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      pixSetPixel(pix.get(), x, y, static_cast<unsigned char>(g.samples[static_cast<std::size_t>(y) * g.width + x]));
  pixSetResolution(pix.get(), 300, 300);
  return pix;
}

// White is '\xff' in each sample. One factor is widened before multiplying, so the product is
// worked out in size_t and not in int.
GreyPicture blank(int width, int height) { return {width, height, std::string(std::size_t(width) * height, '\xff')}; }

// Black specks scattered over white, about one pixel in seven.
GreyPicture specks(int width, int height) {
  // The seed is fixed and the arithmetic wraps at 32 bits, so the specks fall in the same places
  // on each run and a failure can be repeated.
  GreyPicture g = blank(width, height);
  std::uint32_t state = 12345;
  for (char& c : g.samples) {
    // The top byte decides, because the low bits of such a generator repeat after short cycles. Of
    // its 256 values 37 are multiples of 7 (0, 7, … 252), so 2000 × 2000 pixels get about 578,000
    // black ones.
    state = state * 1664525U + 1013904223U;
    if ((state >> 24) % 7 == 0) c = '\0';
  }
  return g;
}

TEST(ImageReader, PrintedSpanishTextIsRecognised) {
  ScratchDir dir;
  const auto png = png_of(printed_page({"La señal del camión llegó a Cádiz", "Año de publicación: 2024"}, 300, 400, 120));
  const auto r = read_bytes(dir, "aviso.png", png);
  // Looks for pieces of the result and not the whole, so the measured dimensions of the drawn page
  // are not fixed here.
  EXPECT_THAT(r.text, AllOf(HasSubstr("# aviso.png"), HasSubstr("- Dimensiones: "),
                             HasSubstr("## Texto reconocido\n\n"), HasSubstr("La señal del camión llegó a Cádiz"),
                             HasSubstr("Año de publicación: 2024")));
}

TEST(ImageReader, PictureWithoutTextOrMetadataIsBlank) {
  ScratchDir dir;
  const auto r = read_bytes(dir, "vacia.png", png_of(blank(300, 200)));
  // The dimensions are known even here, but a heading and a size with nothing else to say are not
  // worth showing: the result is empty. The JPEG below is just as blank, and shows both because it
  // carries metadata.
  EXPECT_EQ(r.text, "");
}

namespace {

// A blank 64 × 48 JPEG, for metadata to be written into.
std::filesystem::path blank_jpeg(const ScratchDir& dir, const std::string& name) {
  // Leptonica allocates this buffer and leaves it to the caller. Its bytes are copied into the
  // string given to write, so it can be released before returning, with lept_free and not delete.
  l_uint8* bytes = nullptr;
  size_t size = 0;
  PixPtr pix = pix_of(blank(64, 48));
  if (pixWriteMemJpeg(&bytes, &size, pix.get(), 75, 0) != 0) throw std::runtime_error("JPEG");
  const auto file = dir.write(name, std::string(reinterpret_cast<char*>(bytes), size));
  lept_free(bytes);
  return file;
}

}  // namespace

TEST(ImageReader, JpegMetadataIsListed) {
  ScratchDir dir;
  const auto file = blank_jpeg(dir, "foto.jpg");
  {
    // The inner block destroys the Exiv2 image, and with it any hold on the file, before read_path
    // opens the same file. Nothing reaches the disk until writeMetadata is called.
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.ImageDescription"] = "Vista del puerto_norte";
    exif["Exif.Image.Artist"] = "Lucía Ortega";
    exif["Exif.Image.Copyright"] = "© 2023 Puerto";
    // The model already begins with the maker's name, and the expected line is «Canon EOS 80D»,
    // not «Canon Canon EOS 80D».
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS 80D";
    exif["Exif.Photo.DateTimeOriginal"] = "2023:05:17 10:22:33";
    // Degrees, minutes and seconds as fractions: 40 + 25/60 = 40.416667. The longitude is 3 +
    // 42/60 + 36/3600 = 3.71, and the reference W makes it negative.
    exif["Exif.GPSInfo.GPSLatitude"] = "40/1 25/1 0/1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLongitude"] = "3/1 42/1 36/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    image->iptcData()["Iptc.Application2.Keywords"] = "puerto";
    image->writeMetadata();
  }
  const auto r = read_path(file);
  // The whole text is compared, so the order of the lines is fixed too. The date's colons become
  // hyphens, and the underscore in the description is not escaped.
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
    // Question marks stand where a writer could not store the letters. The XMP field holds the
    // same notice intact, so that one is expected.
    image->exifData()["Exif.Image.Copyright"] = "(c) ?????? ?????????";
    image->exifData()["Exif.Image.Artist"] = "J??rgen";  // nothing better anywhere: kept
    // The lang=x-default prefix is how Exiv2 is told the language of an XMP text. It is not part
    // of the value and must not show in the result.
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
  // Mode "w" starts the file and "a" adds a page to it, so the order of these two calls is the
  // order of the pages. Both must succeed, or the page count checked below would mean nothing.
  ASSERT_EQ(pixWriteTiff(file.c_str(), one.get(), IFF_TIFF_ZIP, "w"), 0);
  ASSERT_EQ(pixWriteTiff(file.c_str(), two.get(), IFF_TIFF_ZIP, "a"), 0);
  const auto r = read_path(file);
  // With more than one page, each page's text stands under a heading with its number. The single
  // picture above has its text straight under «Texto reconocido».
  EXPECT_THAT(r.text, AllOf(HasSubstr("- Páginas: 2"), HasSubstr("### Página 1\n\nPrimera hoja del expediente\n\n"
                                                                  "### Página 2\n\nSegunda hoja del expediente")));
}

// Bad pictures fail with a message, or give a bounded result, without
// allocating what their headers claim.
TEST(ImageReader, BadPicturesFailClearly) {
  ScratchDir dir;
  // A PNG signature and header for 50,000 × 50,000 pixels, and nothing else.
  std::string huge_png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xc3\x50\0\0\xc3\x50\x08\x00\0\0\0", 29);
  // The header's checksum is left as four zero bytes and the closing chunk follows at once, so
  // there is no pixel data. Lengths are given by hand because the literals contain zero bytes, at
  // which a plain C string would end.
  huge_png += std::string(4, '\0') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  // A GIF screen and frame of 50,000 × 50,000.
  const std::string huge_gif("GIF89a\x50\xc3\x50\xc3\x00\x00\x00"
                             ",\x00\x00\x00\x00\x50\xc3\x50\xc3\x00\x02\x02\x44\x01\x00;",
                             30);
  // The bytes are std::string and not const char* for the sake of the cases with zero bytes
  // inside. The message is a fragment that the failure must contain; some leave out the file's
  // name.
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
    // The extension stays as the case gives it. A result instead of a failure fails the check as
    // well, as its text would not hold the message.
    EXPECT_THAT(read_failure(dir.write(c.name, c.bytes)), HasSubstr(c.message));
  }
}

TEST(AudioReader, TagsAndStreamPropertiesAreListed) {
  // Four formats that store tags in different ways, with the same tags in each: one set of
  // expectations has to fit them all.
  for (const char* name : {"tono.mp3", "tono.flac", "tono.ogg", "tono.m4a"}) {
    SCOPED_TRACE(name);
    const auto r = read_path(kAudio + name);
    // The title tag, not the file name, makes the heading. «0:0» leaves the last digit of the
    // seconds open, so any length under ten seconds passes.
    EXPECT_THAT(r.text, AllOf(HasSubstr("# Canción_de_prueba\n\n"), HasSubstr("- Artista: Añil\n"),
                               HasSubstr("- Álbum: Grabaciones\n"), HasSubstr("- Año: 2021\n"),
                               HasSubstr("- Género: Voz\n"), HasSubstr("- Pista: 3\n"),
                               HasSubstr("- Duración: 0:0"), HasSubstr("- Frecuencia de muestreo: 8000 Hz\n"),
                               HasSubstr("- Canales: 1 (mono)")));
    // ffmpeg keeps an MP3's comment where ID3 readers do not look for one.
    if (std::string_view(name) != "tono.mp3") {
      EXPECT_THAT(r.text, HasSubstr("- Comentario: Prueba\n"));
    }
  }
}

// tono.m4a holds a mono AAC stream whose sample description says 2, as
// many writers leave it; the stream's own configuration decides.
TEST(AudioReader, AnMp4StreamsChannelsComeFromItsOwnConfiguration) {
  const std::string m4a = tolvane::io::read_file(kAudio + "tono.m4a");
  // The decoder-specific information: tag, size, AudioSpecificConfig (AAC
  // LC, 8000 Hz, one channel) and its SBR signalling.
  const std::string config("\x05\x80\x80\x80\x05\x15\x88\x56\xE5\x00", 10);
  // The configuration is found by its bytes and not by a fixed offset. Without it there is nothing
  // to patch, and replace would throw on npos, hence the ASSERT.
  const std::size_t at = m4a.find(config);
  ASSERT_NE(at, std::string::npos);
  // Each replacement is ten bytes long, like the original. A longer or shorter one would shift
  // what follows and leave the sizes and offsets stored in the file wrong.
  struct Case {
    const char* what;
    std::string bytes;
    const char* shown;
  };
  // The channel count is the four bits after the top bit of the seventh byte: 0x88 gives 1, 0x90
  // gives 2, 0xB0 gives 6 and 0x80 gives 0, which means that the layout is described elsewhere.
  // Parametric stereo keeps a count of 1 but plays as 2. In the last three cases the answer is the
  // 2 of the sample description.
  const Case cases[] = {
      {"as written", config, "1 (mono)"},
      {"stereo", std::string("\x05\x80\x80\x80\x05\x15\x90\x56\xE5\x00", 10), "2 (estéreo)"},
      {"5.1", std::string("\x05\x80\x80\x80\x05\x15\xB0\x56\xE5\x00", 10), "6"},
      {"parametric stereo", std::string("\x05\x80\x80\x80\x05\xED\x88\x56\xE5\x00", 10), "2 (estéreo)"},
      // Nothing the reader can use: the sample description's count stays.
      {"layout in a table", std::string("\x05\x80\x80\x80\x05\x15\x80\x56\xE5\x00", 10), "2 (estéreo)"},
      {"another descriptor", std::string("\x06\x80\x80\x80\x05\x15\x88\x56\xE5\x00", 10), "2 (estéreo)"},
      {"size past the end", std::string("\x05\x80\x80\x80\x7F\x15\x88\x56\xE5\x00", 10), "2 (estéreo)"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so no change carries over to the next.
    std::string bytes = m4a;
    bytes.replace(at, config.size(), c.bytes);
    const auto r = read_path(dir.write("sonido.m4a", bytes));
    EXPECT_THAT(r.text, HasSubstr(std::string("\n- Canales: ") + c.shown));
    // The title must still be read, which shows that the patch touched the channels and left the
    // rest of the file readable.
    EXPECT_THAT(r.text, HasSubstr("# Canción_de_prueba\n"));
  }
}

TEST(AudioReader, UntaggedFileIsNamedByItsFile) {
  const auto r = read_path(kAudio + "sin_etiquetas.wav");
  // With no title tag the file name, extension included, becomes the heading, and no tag lines
  // appear. The bit rate fits the other lines: 8000 samples × 2 channels × 8 bits = 128,000 bits a
  // second.
  EXPECT_EQ(r.text,
            "# sin_etiquetas.wav\n\n- Duración: 0:01\n- Tasa de bits: 128 kb/s\n"
            "- Frecuencia de muestreo: 8000 Hz\n- Canales: 2 (estéreo)");
}

TEST(AudioReader, BadFilesFailOrStayBounded) {
  ScratchDir dir;
  // A good file follows the absurd tag, so the failure has to come from the tag's claim and not
  // from a lack of sound data.
  const std::string mp3 = tolvane::io::read_file(kAudio + "tono.mp3");
  // An ID3v2 tag that claims 256 MB, with a frame that claims as much.
  const std::string absurd_tag = std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) +
                                 std::string("TIT2\x7f\x7f\x7f\x7f\x00\x00\x03hola", 15) + mp3;
  // The tag would end past the end of the file, so no sound is left after it.
  EXPECT_THAT(read_failure(dir.write("absurda.mp3", absurd_tag)),
              HasSubstr("«absurda.mp3» no es un archivo de sonido válido o está dañado"));
  // Begins with the right four letters for Ogg, so recognising the signature is not enough to
  // accept the file.
  EXPECT_THAT(read_failure(dir.write("ruido.ogg", "OggS not really a stream")),
              HasSubstr("«ruido.ogg» no es un archivo de sonido válido o está dañado"));
  EXPECT_THAT(read_failure(dir.write("vacio.wav", "")), HasSubstr("«vacio.wav» no es un archivo de sonido válido"));
}

TEST(ScannedPdf, PagesAreRecognisedInOrderWithOneWarning) {
  ScratchDir dir;
  const auto file = dir.write(
      "escaneado.pdf", tolvane::testing::scanned_pdf({printed_page({"Acta de la reunión de enero"}, 300, 400, 80),
                                                      printed_page({"Firmado por el secretario"}, 300, 400, 80)}));
  tolvane::general::GeneralConverter converter;
  tolvane::postprocess::Warnings avisos;
  std::vector<std::string> log;
  // The callback gets a view, so each line is copied into a string that lasts beyond the call.
  const auto md = converter.convert_with_log(file, true, avisos,
                                                [&](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(md, "Acta de la reunión de enero\n\nFirmado por el secretario");
  // Both pages are named in a single warning, and likewise announced in a single log line, instead
  // of one for each page.
  EXPECT_EQ(avisos, (std::vector<std::string>{"el texto de las páginas 1 y 2 procede de reconocimiento óptico "
                                              "(OCR): conviene comprobar cifras y nombres"}));
  EXPECT_EQ(log, (std::vector<std::string>{"   🔎 Reconociendo texto (OCR) en 2 páginas…"}));
}

// Files converted at once by one converter each recognise with a
// recogniser of their own: a recogniser shared by two threads mixes their
// pages up.
TEST(ScannedPdf, FilesConvertedAtOnceEachGetTheirOwnText) {
  ScratchDir dir;
  const std::vector<std::string> texts = {"Acta de la reunión de enero", "Factura pagada en marzo"};
  std::vector<std::filesystem::path> files;
  // Both pages of a file carry the same text, and the two files differ. A page that strays into
  // the other file therefore shows up in the final comparison.
  for (std::size_t i = 0; i < texts.size(); ++i)
    files.push_back(dir.write("escaneado" + std::to_string(i) + ".pdf",
                              tolvane::testing::scanned_pdf({printed_page({texts[i]}, 300, 400, 80),
                                                             printed_page({texts[i]}, 300, 400, 80)})));
  tolvane::general::GeneralConverter converter;
  // Announced before the threads start, so the converter knows how many files will be read at the
  // same time.
  converter.files_at_once(texts.size());
  // Sized in advance: each thread writes an element of its own, and the vector never grows while
  // they run, so no lock is needed.
  std::vector<std::string> got(texts.size());
  {
    // Leaving this block joins the threads, so the results are complete when they are compared
    // below. The index is captured by value because the loop changes it while threads are running.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i)
      threads.emplace_back([&, i] { got[i] = converter.convert(files[i], true); });
  }
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], texts[i] + "\n\n" + texts[i]);
}

// A page that takes longer than its budget gives what was read before, and
// a warning that names it; nothing is blanked in silence.
TEST(ScannedPdf, APageThatRunsOutOfItsBudgetIsNamed) {
  ScratchDir dir;
  const auto file = dir.write("escaneado.pdf",
                              tolvane::testing::scanned_pdf({printed_page({"Acta de la reunión de enero"}, 300, 400, 80),
                                                             printed_page({"Firmado por el secretario"}, 300, 400, 80)}));
  tolvane::general::Ocr ocr;
  // A page takes about a second, so one millisecond runs out on both.
  ocr.set_page_budget(std::chrono::milliseconds(1));
  tolvane::postprocess::Warnings avisos;
  // The options hold the addresses of the warnings and the recogniser, so both are declared first
  // and outlive the call.
  tolvane::general::ReadOptions options{true, &avisos, &ocr, {}};
  tolvane::general::read_pdf(file, options);
  // Other warnings may stand beside these two, so their presence is checked and not the exact
  // list.
  EXPECT_THAT(avisos, ::testing::IsSupersetOf(
                          {"se agotó el tiempo de reconocimiento en la página 1; el texto puede estar incompleto",
                           "se agotó el tiempo de reconocimiento en la página 2; el texto puede estar incompleto"}));
}

// The budget is the recogniser's own work: threads that keep every core
// busy make a page take longer, never read less.
TEST(ScannedPdf, ABusyMachineReadsTheSameText) {
  const auto page = printed_page({"La señal del camión llegó a Cádiz", "Año de publicación: 2024"}, 300, 400, 120);
  tolvane::general::Ocr ocr;
  // Set to one thread because the work is measured below with thread_cpu_time, which would miss
  // what other threads did.
  ocr.keep_to_threads(1);
  // The width is passed again as the length of a row in bytes: one byte a pixel and no padding.
  const auto read = [&] {
    return ocr.recognise(reinterpret_cast<const unsigned char*>(page.samples.data()), page.width, page.height,
                         page.width, 300);
  };
  read();  // the language data is loaded once, outside what is measured
  const auto before = tolvane::platform::thread_cpu_time();
  const auto alone = read();
  const auto work = std::chrono::duration_cast<std::chrono::milliseconds>(tolvane::platform::thread_cpu_time() - before);
  // A first reading that was cut or empty would make the comparison at the end worthless.
  ASSERT_FALSE(alone.cut);
  ASSERT_FALSE(alone.paragraphs.empty());

  // Twice the work it took alone, with more busy threads than cores: the
  // page now takes longer than that on the clock, but not in work.
  ocr.set_page_budget(std::max(work * 2, std::chrono::milliseconds(50)));
  std::atomic<bool> stop = false;
  std::vector<std::jthread> busy;
  // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 2. Eight
  // cores give 17 threads, and an unknown number gives 5.
  for (unsigned i = 0; i < 2 * std::max(2U, std::thread::hardware_concurrency()) + 1; ++i)
    busy.emplace_back([&stop] {
      // Volatile makes the compiler keep the additions, and an unsigned counter may wrap round.
      volatile unsigned sink = 0;
      while (!stop) sink = sink + 1;
    });
  const auto loaded = read();
  // Must be set before busy goes out of scope. The threads take no stop_token, so they watch this
  // flag alone, and joining them would otherwise wait for ever.
  stop = true;
  EXPECT_FALSE(loaded.cut);
  EXPECT_EQ(loaded.paragraphs, alone.paragraphs);
}

TEST(ScannedPdf, MissingLanguageDataIsSaidClearly) {
  ScratchDir dir;
  // A blank page is enough, as the failure has to come before any text is looked for.
  const auto file = dir.write("escaneado.pdf", tolvane::testing::scanned_pdf({blank(100, 100)}));
  // The folder is never created. The recogniser is made outside the try block, so the failure is
  // expected from reading the file and not from this constructor.
  tolvane::general::Ocr without_data((dir / "no-hay-datos").string());
  tolvane::postprocess::Warnings avisos;
  tolvane::general::ReadOptions options{true, &avisos, &without_data, {}};
  try {
    tolvane::general::read_pdf(file, options);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    // The message has to say what is missing and also name the package that provides it.
    EXPECT_THAT(e.what(), AllOf(HasSubstr("faltan los datos de idioma de Tesseract"),
                                HasSubstr("tesseract-ocr-spa")));
  }
}

}  // namespace
