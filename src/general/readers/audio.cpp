// Sound files (.mp3, .wav, .flac, .ogg, .m4a): the title (or the file name)
// as the heading and what TagLib reads of the tags and the stream as a
// list, with the same fields and rules for every format. The speech itself
// is not transcribed.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>

#include "general/readers/pieces.hpp"
#include "general/helpers/own_readers.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"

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

// ---- The channel count of an AAC stream in an MP4 file ---------------------
//
// The sample description of an MP4 sound track has a channel count, but
// many writers put 2 there whatever the stream holds, and TagLib reports
// it. The stream's own count is in its AudioSpecificConfig, inside the
// esds box of the description; a mono recording is only shown as mono when
// it is read from there.

// Reads big-endian numbers and bit fields from a block, never past its end:
// a read beyond it fails and leaves the reader failed.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return ok_ ? data_.size() - pos_ : 0; }
  std::uint32_t uint(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  }
  std::string_view take(std::size_t n) {
    if (!ok_ || n > left()) return fail(), std::string_view();
    const std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // An MPEG-4 descriptor's size: up to four bytes of seven bits each.
  std::size_t descriptor_size() {
    std::size_t size = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = byte();
      size = size << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    return size;
  }

 private:
  std::uint8_t byte() {
    if (!ok_ || pos_ >= data_.size()) return fail(), 0;
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  void fail() { ok_ = false; }
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class Bits {
 public:
  explicit Bits(std::string_view data) : data_(data) {}
  bool ok() const { return ok_; }
  std::uint32_t get(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ / 8 >= data_.size()) return ok_ = false, 0;
      v = v << 1 | ((static_cast<std::uint8_t>(data_[pos_ / 8]) >> (7 - pos_ % 8)) & 1);
      ++pos_;
    }
    return v;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Channels that an AudioSpecificConfig announces, or 0 when it leaves them
// to a table this reader does not go into.
int aac_channels(std::string_view config) {
  Bits bits(config);
  std::uint32_t object = bits.get(5);
  if (object == 31) object = 32 + bits.get(6);
  if (bits.get(4) == 15) bits.get(24);  // sampling frequency, written out
  const std::uint32_t layout = bits.get(4);
  if (!bits.ok()) return 0;
  if (object == 29) return 2;  // parametric stereo: a mono core heard as stereo
  switch (layout) {
    case 1: case 2: case 3: case 4: case 5: case 6: return static_cast<int>(layout);
    case 7: case 12: case 14: return 8;
    case 11: return 7;
    case 13: return 24;
    default: return 0;
  }
}

// The AudioSpecificConfig in the payload of an esds box (after its version
// and flags), or "" when there is none.
std::string_view esds_audio_config(std::string_view esds) {
  Bytes in(esds);
  in.take(4);  // version and flags
  if (in.uint(1) != 0x03) return {};  // ES descriptor
  Bytes es(in.take(in.descriptor_size()));
  es.take(2);  // ES id
  const std::uint32_t flags = es.uint(1);
  if (flags & 0x80) es.take(2);               // depends on another stream
  if (flags & 0x40) es.take(es.uint(1));      // URL
  if (flags & 0x20) es.take(2);               // OCR stream
  if (es.uint(1) != 0x04) return {};          // decoder configuration
  Bytes decoder(es.take(es.descriptor_size()));
  decoder.take(13);
  if (decoder.uint(1) != 0x05) return {};     // decoder-specific information
  const std::string_view config = decoder.take(decoder.descriptor_size());
  return decoder.ok() ? config : std::string_view();
}

// Looks through boxes for esds, going into a QuickTime "wave" box on the
// way, and returns the channels its stream announces (0 when unknown).
int channels_in_boxes(std::string_view boxes, int depth = 0) {
  Bytes in(boxes);
  while (in.left() >= 8) {
    const std::uint32_t size = in.uint(4);
    const std::string_view type = in.take(4);
    if (size < 8 || size - 8 > in.left()) return 0;
    const std::string_view body = in.take(size - 8);
    if (type == "esds") return aac_channels(esds_audio_config(body));
    if (type == "wave" && depth < 2) {
      if (const int n = channels_in_boxes(body, depth + 1)) return n;
    }
  }
  return 0;
}

// The channels of the first AAC sound description ("mp4a") in an stsd box
// (the whole box, header included); 0 when unknown.
int channels_in_stsd(std::string_view stsd) {
  Bytes in(stsd);
  in.take(8 + 4);  // box header, version and flags
  const std::uint32_t entries = in.uint(4);
  for (std::uint32_t i = 0; i < entries && in.ok(); ++i) {
    const std::uint32_t size = in.uint(4);
    const std::string_view format = in.take(4);
    if (size < 8 || size - 8 > in.left()) return 0;
    Bytes entry(in.take(size - 8));
    if (format != "mp4a") continue;
    entry.take(8);  // reserved, data reference
    const std::uint32_t version = entry.uint(2);
    entry.take(18);  // the rest of the sound description
    if (version == 1) entry.take(16);
    else if (version == 2) entry.take(36);
    if (!entry.ok()) return 0;
    return channels_in_boxes(entry.take(entry.left()));
  }
  return 0;
}

// The stream's channel count of an MP4 file's first sound track, or 0.
int mp4_stream_channels(TagLib::MP4::File& file) {
  // A sound description is a few dozen bytes; anything much larger is not
  // one this reader needs to go through.
  constexpr long kMaxStsd = 64 * 1024;
  TagLib::MP4::Atoms atoms(&file);
  TagLib::MP4::Atom* moov = atoms.find("moov");
  if (moov == nullptr) return 0;
  for (TagLib::MP4::Atom* trak : moov->findall("trak")) {
    TagLib::MP4::Atom* hdlr = trak->find("mdia", "hdlr");
    if (hdlr == nullptr || hdlr->length < 20) continue;
    file.seek(hdlr->offset + 16);
    if (file.readBlock(4) != TagLib::ByteVector("soun", 4)) continue;
    TagLib::MP4::Atom* stsd = trak->find("mdia", "minf", "stbl", "stsd");
    if (stsd == nullptr || stsd->length > kMaxStsd) return 0;
    file.seek(stsd->offset);
    const TagLib::ByteVector block = file.readBlock(static_cast<unsigned long>(stsd->length));
    return channels_in_stsd(std::string_view(block.data(), block.size()));
  }
  return 0;
}

}  // namespace

std::string sound_markdown(const std::filesystem::path& path, const ReadOptions& options) {
  (void)options;
  const std::string name = io::path_text(path.filename());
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
    int channels = audio->channels();
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file()))
      if (const int stream = mp4_stream_channels(*mp4)) channels = stream;
    if (channels > 0) append_list_item(list, "Canales", channels_text(channels));
  }
  // Neither tags nor a stream: nothing in the file is sound.
  if (list.empty()) throw std::runtime_error(invalid);
  return join_blocks({"# " + markdown::escape_prose(title.empty() ? name : title, markdown::kProse), list});
}

}  // namespace tolvane::general
