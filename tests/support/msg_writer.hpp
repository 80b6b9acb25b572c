// Outlook messages built in a test: an OLE2 compound file written with
// libgsf, holding the property streams and value streams a .msg has. Each
// test states the few properties it is about, so a fixture reads as what
// it tests.
#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.hpp"

namespace tolvane::testing {

inline std::string utf16le(std::string_view utf8) {
  std::string out;
  const auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = text::next_cp(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// One object of a message (the message, a recipient, an attachment): its
// property entries and value streams.
class MsgObject {
 public:
  static constexpr std::uint16_t kLong = 0x0003, kString8 = 0x001E, kUnicode = 0x001F, kTime = 0x0040,
                                 kBinary = 0x0102;

  // A text property, stored as UTF-16 with its terminating NUL.
  MsgObject& text(std::uint16_t id, std::string_view utf8) {
    std::string bytes = utf16le(utf8) + std::string(2, '\0');
    return variable(id, kUnicode, bytes, static_cast<std::uint32_t>(bytes.size()));
  }
  // A text property in 8-bit form, bytes as given.
  MsgObject& text8(std::uint16_t id, std::string_view bytes) {
    return variable(id, kString8, std::string(bytes) + '\0', static_cast<std::uint32_t>(bytes.size() + 1));
  }
  MsgObject& binary(std::uint16_t id, std::string_view bytes) {
    return variable(id, kBinary, std::string(bytes), static_cast<std::uint32_t>(bytes.size()));
  }
  // A variable-size value whose entry announces `declared` bytes, whatever
  // the stream holds.
  MsgObject& variable(std::uint16_t id, std::uint16_t type, std::string bytes, std::uint32_t declared) {
    char name[32];
    std::snprintf(name, sizeof name, "__substg1.0_%04X%04X", id, type);
    streams_[name] = std::move(bytes);
    return entry(id, type, declared);
  }
  MsgObject& long_value(std::uint16_t id, std::uint32_t v) { return entry(id, kLong, v); }
  MsgObject& time(std::uint16_t id, std::uint64_t filetime) { return entry(id, kTime, filetime); }

  // The property stream, after a header of `header` bytes.
  std::string properties(std::size_t header) const {
    std::string out(header, '\0');
    for (const auto& [tag, value] : entries_) {
      put(out, tag, 4);
      put(out, 6, 4);  // readable and writable
      put(out, value, 8);
    }
    return out;
  }
  const std::map<std::string, std::string>& streams() const { return streams_; }

 private:
  static void put(std::string& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  MsgObject& entry(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
    entries_[std::uint32_t{id} << 16 | type] = value;
    return *this;
  }
  std::map<std::uint32_t, std::uint64_t> entries_;
  std::map<std::string, std::string> streams_;
};

class MsgWriter {
 public:
  MsgObject& message() { return message_; }
  MsgObject& add_recipient() { return recipients_.emplace_back(); }
  MsgObject& add_attachment() { return attachments_.emplace_back(); }

  void write(const std::filesystem::path& file) const {
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(file.c_str(), &err);
    if (out == nullptr) throw std::runtime_error("cannot write the test message");
    GsfOutfile* root = gsf_outfile_msole_new(out);
    write_object(root, message_, 32);
    for (std::size_t k = 0; k < recipients_.size(); ++k)
      write_child(root, "__recip_version1.0_#", k, recipients_[k]);
    for (std::size_t k = 0; k < attachments_.size(); ++k)
      write_child(root, "__attach_version1.0_#", k, attachments_[k]);
    // Closing the compound file writes it out and closes `out` with it.
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    g_object_unref(out);
  }

 private:
  static void write_stream(GsfOutfile* dir, const std::string& name, const std::string& bytes) {
    GsfOutput* s = gsf_outfile_new_child(dir, name.c_str(), FALSE);
    gsf_output_write(s, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(s);
    g_object_unref(s);
  }
  static void write_object(GsfOutfile* dir, const MsgObject& o, std::size_t header) {
    write_stream(dir, "__properties_version1.0", o.properties(header));
    for (const auto& [name, bytes] : o.streams()) write_stream(dir, name, bytes);
  }
  static void write_child(GsfOutfile* root, const char* prefix, std::size_t k, const MsgObject& o) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%08zX", prefix, k);
    GsfOutput* dir = gsf_outfile_new_child(root, name, TRUE);
    write_object(GSF_OUTFILE(dir), o, 8);
    gsf_output_close(dir);
    g_object_unref(dir);
  }

  MsgObject message_;
  std::vector<MsgObject> recipients_;
  std::vector<MsgObject> attachments_;
};

}  // namespace tolvane::testing
