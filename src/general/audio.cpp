// Sound files (.mp3, .wav, .flac, .ogg, .m4a): the title (or the file name)
// as the heading and what TagLib reads of the tags and the stream as a
// list. The speech itself is not transcribed.
#include <stdexcept>
#include <string>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "general/markdown.hpp"
#include "general/helpers/own_readers.hpp"
#include "general/readers.hpp"
#include "text/files.hpp"

namespace tolvane::general {

namespace {

std::string utf8(const TagLib::String& s) { return s.to8Bit(/*unicode=*/true); }

// "3:07" or "1:02:07".
std::string duration_text(int seconds) {
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : std::to_string(m) + ":" + two(s);
}

std::string channels_text(int channels) {
  if (channels == 1) return "1 (mono)";
  if (channels == 2) return "2 (estéreo)";
  return std::to_string(channels);
}

}  // namespace

std::string sound_markdown(const std::filesystem::path& path, const ReadOptions& options) {
  (void)options;
  const std::string name = text::path_text(path.filename());
  // Only the tags and the stream's header are read, never the whole sound.
  TagLib::FileRef file(path.c_str(), /*readAudioProperties=*/true, TagLib::AudioProperties::Average);
  const std::string invalid = "«" + name + "» no es un archivo de sonido válido o está dañado";
  if (file.isNull() || !file.file()->isValid()) throw std::runtime_error(invalid);

  std::string title;
  std::string list;
  if (const TagLib::Tag* tag = file.tag()) {
    title = one_line(utf8(tag->title()));
    append_list_item(list, "Artista", utf8(tag->artist()));
    append_list_item(list, "Álbum", utf8(tag->album()));
    if (tag->year() != 0) append_list_item(list, "Año", std::to_string(tag->year()));
    append_list_item(list, "Género", utf8(tag->genre()));
    if (tag->track() != 0) append_list_item(list, "Pista", std::to_string(tag->track()));
    append_list_item(list, "Comentario", utf8(tag->comment()));
  }
  if (const TagLib::AudioProperties* audio = file.audioProperties()) {
    if (audio->lengthInMilliseconds() > 0)
      append_list_item(list, "Duración", duration_text((audio->lengthInMilliseconds() + 500) / 1000));
    if (audio->bitrate() > 0) append_list_item(list, "Tasa de bits", std::to_string(audio->bitrate()) + " kb/s");
    if (audio->sampleRate() > 0)
      append_list_item(list, "Frecuencia de muestreo", std::to_string(audio->sampleRate()) + " Hz");
    if (audio->channels() > 0) append_list_item(list, "Canales", channels_text(audio->channels()));
  }
  // Neither tags nor a stream: nothing in the file is sound.
  if (list.empty()) throw std::runtime_error(invalid);
  return join_blocks({"# " + escape_prose(title.empty() ? name : title), list});
}

}  // namespace tolvane::general
