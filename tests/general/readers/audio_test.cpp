// Sound files: tags and stream properties.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "../reading.hpp"

using ::testing::HasSubstr;
using tolvane::testing::read_failure;
using tolvane::testing::read_path;
using tolvane::testing::ScratchDir;

namespace {

const std::string kAudio = std::string(TOLVANE_TEST_DATA) + "/general/data/audio/";

TEST(AudioReader, TagsAndStreamPropertiesAreListed) {
  for (const char* name : {"tono.mp3", "tono.flac", "tono.ogg", "tono.m4a"}) {
    SCOPED_TRACE(name);
    const auto r = read_path(kAudio + name);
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
  const std::size_t at = m4a.find(config);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
    const char* shown;
  };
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
    std::string bytes = m4a;
    bytes.replace(at, config.size(), c.bytes);
    const auto r = read_path(dir.write("sonido.m4a", bytes));
    EXPECT_THAT(r.text, HasSubstr(std::string("\n- Canales: ") + c.shown));
    EXPECT_THAT(r.text, HasSubstr("# Canción_de_prueba\n"));
  }
}

TEST(AudioReader, UntaggedFileIsNamedByItsFile) {
  const auto r = read_path(kAudio + "sin_etiquetas.wav");
  EXPECT_EQ(r.text,
            "# sin_etiquetas.wav\n\n- Duración: 0:01\n- Tasa de bits: 128 kb/s\n"
            "- Frecuencia de muestreo: 8000 Hz\n- Canales: 2 (estéreo)");
}

TEST(AudioReader, BadFilesFailOrStayBounded) {
  ScratchDir dir;
  const std::string mp3 = tolvane::io::read_file(kAudio + "tono.mp3");
  // An ID3v2 tag that claims 256 MB, with a frame that claims as much.
  const std::string absurd_tag = std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) +
                                 std::string("TIT2\x7f\x7f\x7f\x7f\x00\x00\x03hola", 15) + mp3;
  // The tag would end past the end of the file, so no sound is left after it.
  EXPECT_THAT(read_failure(dir.write("absurda.mp3", absurd_tag)),
              HasSubstr("«absurda.mp3» no es un archivo de sonido válido o está dañado"));
  EXPECT_THAT(read_failure(dir.write("ruido.ogg", "OggS not really a stream")),
              HasSubstr("«ruido.ogg» no es un archivo de sonido válido o está dañado"));
  EXPECT_THAT(read_failure(dir.write("vacio.wav", "")), HasSubstr("«vacio.wav» no es un archivo de sonido válido"));
}

}  // namespace
