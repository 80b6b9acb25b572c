// The format table is the program's one list of formats: the folder walk,
// the routing, the general converter's readers, LibreOffice's formats and
// the fuzz target all answer from it, so they must agree with it row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "../support/scratch_dir.hpp"
#include "engine/engine.hpp"
#include "engine/extensions.hpp"
#include "fakes.hpp"
#include "general/formats.hpp"
#include "general/services/libreoffice.hpp"
#include "io/disk.hpp"

namespace e = tolvane::engine;
namespace g = tolvane::general;
namespace fs = std::filesystem;
using tolvane::postprocess::ConversionResult;
using tolvane::testing::FakeGeneral;
using tolvane::testing::RecordingReporter;
using tolvane::testing::ScratchDir;

namespace {

// An engine whose converters each answer with their own name.
e::Engine naming_engine(std::vector<std::string>& calls) {
  e::Engine engine;
  engine.md_converter = std::make_unique<FakeGeneral>([&calls](const fs::path&) {
    calls.push_back("general");
    return std::string("general");
  });
  engine.autolink = [](std::string t) { return t; };
  auto own = [&calls](std::string name) {
    return [&calls, name](const fs::path&, const fs::path&, const std::string&) {
      calls.push_back(name);
      return ConversionResult{name, {}};
    };
  };
  engine.pdf_to_markdown = own("pdf");
  engine.docx_to_markdown = own("word");
  engine.xlsx_to_markdown = own("excel");
  return engine;
}

std::string slot_of(g::Own own) {
  switch (own) {
    case g::Own::kPdf: return "pdf";
    case g::Own::kWord: return "word";
    case g::Own::kExcel: return "excel";
    case g::Own::kNone: break;
  }
  return "general";
}

TEST(FormatTable, EveryRowIsWalkedRoutedAndRead) {
  std::set<std::string_view> seen;
  for (const g::Format& f : g::kFormats) {
    SCOPED_TRACE(std::string(f.extension));
    ASSERT_GE(f.extension.size(), 2u);
    EXPECT_EQ(f.extension[0], '.');
    EXPECT_FALSE(std::any_of(f.extension.begin(), f.extension.end(),
                             [](char c) { return c >= 'A' && c <= 'Z'; }));
    EXPECT_TRUE(seen.insert(f.extension).second) << "twice in the table";

    EXPECT_TRUE(e::has_supported_extension("a" + std::string(f.extension)));
    ASSERT_NE(f.read, nullptr);
    EXPECT_EQ(g::find_reader(f.extension), f.read);
    EXPECT_EQ(g::office_target_format(f.extension), f.office_format);

    std::vector<std::string> calls;
    const e::Engine engine = naming_engine(calls);
    RecordingReporter reporter;
    e::Route route;
    const ConversionResult result =
        e::convert_one(engine, fs::path("carpeta") / ("a" + std::string(f.extension)), "carpeta",
                       "a", reporter, &route);
    EXPECT_EQ(calls, std::vector<std::string>{slot_of(f.own)});
    EXPECT_EQ(result.text, slot_of(f.own));
    EXPECT_EQ(route.own, f.own != g::Own::kNone);
  }
  EXPECT_EQ(std::vector<std::string_view>(e::SUPPORTED_EXTENSIONS.begin(), e::SUPPORTED_EXTENSIONS.end()),
            g::readable_extensions());
}

TEST(FormatTable, AnExtensionWithoutARowIsLeftToTheGeneralConverter) {
  for (const char* ext : {".md", ".py", ".odg", ""}) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(g::find_format(ext), nullptr);
    EXPECT_EQ(g::find_reader(ext), nullptr);
    EXPECT_EQ(g::office_target_format(ext), "");
    EXPECT_FALSE(e::has_supported_extension(std::string("a") + ext));
    std::vector<std::string> calls;
    const e::Engine engine = naming_engine(calls);
    RecordingReporter reporter;
    e::convert_one(engine, std::string("a") + ext, ".", "a", reporter);
    EXPECT_EQ(calls, std::vector<std::string>{"general"});
  }
}

TEST(FormatTable, AnAliasIsTheSameFormatAsAMainSpelling) {
  for (const g::Format& alias : g::kFormats) {
    if (!alias.alias) continue;
    SCOPED_TRACE(std::string(alias.extension));
    EXPECT_TRUE(std::any_of(std::begin(g::kFormats), std::end(g::kFormats), [&](const g::Format& f) {
      return !f.alias && f.read == alias.read && f.own == alias.own && f.office_format == alias.office_format;
    }));
  }
}

// Every reader the fuzz target can reach is fed: each format once, by the
// first byte of an input.
TEST(FormatTable, TheFuzzTargetFeedsEveryReaderButLibreOffice) {
  std::set<g::Reader> fed;
  std::set<std::string_view> fuzzed(g::kFuzzedExtensions.begin(), g::kFuzzedExtensions.end());
  EXPECT_EQ(fuzzed.size(), g::kFuzzedExtensions.size());
  for (std::string_view ext : g::kFuzzedExtensions) {
    const g::Format* f = g::find_format(ext);
    ASSERT_NE(f, nullptr) << ext;
    EXPECT_TRUE(f->office_format.empty()) << ext;
    fed.insert(f->read);
  }
  for (const g::Format& f : g::kFormats) {
    if (f.office_format.empty()) {
      EXPECT_TRUE(fed.count(f.read)) << f.extension;
    }
  }
}

// A seed of the general fuzz target is named after the format its first
// byte picks: a change to the table's rows that moves them shows here
// rather than as seeds silently fuzzing another reader.
TEST(FormatTable, EachGeneralFuzzSeedPicksTheFormatItIsNamedAfter) {
  const fs::path seeds = fs::path(TOLVANE_TEST_DATA) / ".." / "fuzz" / "seeds" / "general";
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(seeds)) {
    const std::string name = tolvane::io::path_text(entry.path().filename());
    const std::string ext = name.find('.') == std::string::npos ? "." + name : tolvane::io::path_text(entry.path().extension());
    if (std::find(g::kFuzzedExtensions.begin(), g::kFuzzedExtensions.end(), ext) == g::kFuzzedExtensions.end())
      continue;  // named after what it holds (an RSS feed is .xml)
    SCOPED_TRACE(name);
    const std::string bytes = tolvane::io::read_file(entry.path());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(g::kFuzzedExtensions[static_cast<unsigned char>(bytes[0]) % g::kFuzzedExtensions.size()], ext);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
