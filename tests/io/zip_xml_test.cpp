/*
 * Follows a document from the package to its text: archives are opened and their members read
 * under size limits, and XML is then parsed whole or streamed from an open member. The tests
 * separate the outcomes a caller must tell apart: ZipError for a package that cannot be opened,
 * TooLarge for a refusal by size or shared data, XmlError for malformed text, XmlEntitiesError for
 * entities, and an empty optional for what is simply absent. A library that cannot be loaded is
 * reported apart from all of these. Inputs are fixture archives, or small ones built in a scratch
 * directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../support/scratch_dir.hpp"
#include "../support/zip_writer.hpp"
#include "io/disk.hpp"
#include "io/xml.hpp"
#include "io/zip.hpp"
#include "io/zip_library.hpp"

namespace t = tolvane::io;

namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DATA) + "/io/fixtures/";

TEST(Zip, ReadsMembersAndTellsMissingFromBroken) {
  t::ZipArchive z(kFixtures + "sample.zip");
  // The order is compared too, and broken.xml is listed like the rest: opening an archive does not
  // judge the XML inside it.
  EXPECT_EQ(z.names(), (std::vector<std::string>{"a.txt", "dir/b.xml", "zeros.bin", "broken.xml"}));
  EXPECT_TRUE(z.contains("a.txt"));
  EXPECT_FALSE(z.contains("A.TXT"));
  EXPECT_EQ(z.read("a.txt"), "hola");
  // Absence is an ordinary answer, not an exception, so callers can probe for optional parts.
  EXPECT_EQ(z.read("missing"), std::nullopt);
  EXPECT_EQ(z.size_of("zeros.bin"), 2u * 1024 * 1024);
}

TEST(Zip, RefusesWhatCannotBeOpened) {
  EXPECT_THROW(t::ZipArchive(kFixtures + "notzip.zip"), t::ZipError);
  EXPECT_THROW(t::ZipArchive(kFixtures + "does-not-exist.zip"), t::ZipError);
  try {
    t::ZipArchive z(kFixtures + "notzip.zip");
  } catch (const t::ZipError& e) {
    // The message has to name the file, which is why the exception is caught here and not only
    // checked by type.
    EXPECT_NE(std::string(e.what()).find("notzip.zip"), std::string::npos);
  }
}

TEST(Zip, MemberLargerThanTheLimitIsAnError) {
  // This limit belongs to the archive and covers each later read, whereas the next test passes one
  // for a single call. It does not stop the archive from opening.
  t::ZipArchive z(kFixtures + "sample.zip", /*max_member_size=*/1024 * 1024);
  // A refusal for size, not damage: readers let it through to fail the file.
  EXPECT_THROW(z.read("zeros.bin"), tolvane::text::TooLarge);
  EXPECT_EQ(z.read("a.txt"), "hola");
}

TEST(Zip, AMemberReadWithALimitIsRefusedBeforeItIsRead) {
  t::ZipArchive z(kFixtures + "sample.zip");
  try {
    // The archive itself was opened without a limit argument, so the refusal comes from this
    // call's 1 MB against the member's 2 MB.
    z.read("zeros.bin", 1024 * 1024);
    FAIL() << "expected TooLarge";
  } catch (const tolvane::text::TooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("«zeros.bin» pasa de 1 MB"), std::string::npos);
  }
  // The edge of the limit: the member has 4 bytes, so a limit of 4 reads it whole and 3 refuses it
  // instead of cutting it short.
  EXPECT_EQ(z.read("a.txt", 4), "hola");
  EXPECT_THROW(z.read("a.txt", 3), tolvane::text::TooLarge);
  EXPECT_EQ(z.read("missing", 3), std::nullopt);
}

TEST(Zip, EntriesThatShareTheirDataAreRefused) {
  tolvane::testing::ScratchDir dir;
  // The generator's smallest case, one entry with its own data, has to be readable; otherwise the
  // refusal of 50 could be due to a badly built archive and prove nothing about sharing.
  const auto one = dir.write("uno.zip", tolvane::testing::entries_sharing_one_member(1));
  EXPECT_EQ(t::ZipArchive(one).read("m0.txt"), "hola");
  const auto many = dir.write("muchos.zip", tolvane::testing::entries_sharing_one_member(50));
  try {
    // The check runs in the constructor, before a member is asked for, and gives TooLarge and not
    // ZipError.
    t::ZipArchive z(many);
    FAIL() << "expected a refusal";
  } catch (const tolvane::text::TooLarge& e) {
    EXPECT_NE(std::string(e.what()).find("«muchos.zip» tiene entradas que comparten"), std::string::npos);
  }
  // Archives made by a tool, ZIP64 records included, are not taken for it.
  EXPECT_NO_THROW(t::ZipArchive(kFixtures + "sample.zip"));
}

#ifndef _WIN32
// libzip and ISA-L are opened on first use. When one cannot be, the error
// says so and is not a ZipError, which readers would report as a damaged
// package.
TEST(ZipLibrary, AMissingOrForeignLibraryIsNamedNotTakenForDamage) {
  tolvane::testing::ScratchDir dir;
  // The file has a library's name but holds plain text, so it is found and then rejected by the
  // loader. That differs from libc.so.6 below, which loads but has none of the functions wanted.
  const std::string not_a_library = t::path_text(dir.write("libzip.so.4", "no es una biblioteca"));
  // These wrappers give both open functions one signature and drop their results, so that one
  // table can hold them.
  const auto zip = [](const char* file) { t::open_zip_library(file); };
  const auto isal = [](const char* file) { t::open_inflate_library(file); };
  struct Case {
    std::function<void(const char*)> open;
    std::string file, expected;
  };
  const std::vector<Case> cases = {
      {zip, not_a_library, "no se pudo cargar la biblioteca ZIP (" + not_a_library + "): "},
      {zip, "libc.so.6", "la biblioteca ZIP (libc.so.6) no tiene «zip_open»: reinstale Tolvane"},
      {isal, not_a_library,
       "no se pudo cargar la biblioteca de descompresión ISA-L (" + not_a_library + "): "},
      {isal, "libc.so.6",
       "la biblioteca de descompresión ISA-L (libc.so.6) no tiene «isal_inflate_init»: reinstale Tolvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Three outcomes: no exception and ZipError are both failures, and only another runtime_error
    // gets its text checked. ZipError is caught first so that the general handler cannot take it.
    try {
      c.open(c.file.c_str());
      ADD_FAILURE() << "expected an error";
    } catch (const t::ZipError&) {
      ADD_FAILURE() << "taken for a damaged package";
    } catch (const std::runtime_error& e) {
      // A search and not an equality, since two of the expected texts end at a colon, after which
      // the system's own explanation can follow.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // Run after the failures above, in the same process, to show that they leave the default
  // libraries usable.
  EXPECT_NO_THROW(t::zip_library());
  EXPECT_NO_THROW(t::inflate_library());
}
#endif

TEST(Xml, MatchesByNamespaceNotPrefix) {
  t::ZipArchive z(kFixtures + "sample.zip");
  // read() gives an optional, dereferenced here because the fixture is known to hold this member;
  // the second argument is only the name used in errors.
  auto doc = t::XmlDocument::parse(*z.read("dir/b.xml"), "dir/b.xml");
  xmlNode* root = doc.root();
  EXPECT_TRUE(t::xml::is(root, "urn:t", "root"));
  EXPECT_FALSE(t::xml::is(root, "urn:u", "root"));
  // The root has plain without a namespace and q in urn:u. Each is found only under its own
  // namespace, with "" standing for none.
  EXPECT_EQ(t::xml::attr(root, "", "plain"), "1");
  EXPECT_EQ(t::xml::attr(root, "urn:u", "q"), "2");
  EXPECT_EQ(t::xml::attr(root, "", "q"), std::nullopt);
  std::vector<std::string> texts;
  t::xml::for_each_child(root, [&](xmlNode* c) {
    if (t::xml::is(c, "urn:t", "item")) texts.push_back(t::xml::text(c));
  });
  // Two of the root's three children are in urn:t. The last one's text is "tres" plus the "!" of
  // an element nested in it.
  EXPECT_EQ(texts, (std::vector<std::string>{"uno", "tres!"}));
  EXPECT_EQ(t::xml::attr(t::xml::child(root, "urn:t", "item"), "", "plain"), std::nullopt);
}

TEST(Xml, MalformedPartNamesItself) {
  try {
    t::XmlDocument::parse("<a><b></a>", "word/document.xml");
    FAIL() << "expected XmlError";
  } catch (const t::XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("«word/document.xml» no es XML bien formado"),
              std::string::npos);
  }
  // An external entity is neither fetched nor expanded.
  auto doc = t::XmlDocument::parse(
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", "x.xml",
      t::Entities::kBounded);
  // Had the entity been fetched, the text would hold the system's account list, in which root has
  // a line.
  EXPECT_EQ(t::xml::text(doc.root()).find("root:"), std::string::npos);
}

// A DTD of the document's own that declares entities.
std::string declaring(const std::string& entities, const std::string& body) {
  // For example, an ELEMENT declaration with body "b" gives a DTD that declares no entity,
  // followed by <a>b</a>.
  return "<?xml version=\"1.0\"?><!DOCTYPE a [" + entities + "]><a>" + body + "</a>";
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  // Zero or a negative count gives an empty string.
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One entity of 50 KB used 50,000 times: 2.5 GB if expanded.
const std::string kWide = declaring("<!ENTITY e \"" + std::string(50000, 'A') + "\">", repeated("&e;", 50000));
// Ten levels of ten references each: 10^10 bytes from a few hundred.
std::string laughs() {
  std::string ents = "<!ENTITY l0 \"lol\">";
  // Level i refers ten times to level i - 1, so l1 is ten times "lol", 30 characters, and l2 is
  // 300. Each level must be declared from the one before it.
  for (int i = 1; i <= 10; ++i)
    ents += "<!ENTITY l" + std::to_string(i) + " \"" +
            repeated("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  return declaring(ents, "&l10;");
}

TEST(XmlEntities, OfficeAndBookPartsMayNotDeclareAny) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first three are tiny, so their refusal cannot come from size: the declaration itself is
  // the reason, used or not, and for parameter entities too.
  const Case cases[] = {
      {"one small entity", declaring("<!ENTITY e \"x\">", "&e;")},
      {"declared but unused", declaring("<!ENTITY e \"x\">", "b")},
      {"parameter entity", declaring("<!ENTITY % p \"x\">", "b")},
      {"wide", kWide},
  };
  tolvane::testing::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      t::XmlDocument::parse(c.bytes, "word/document.xml");
      ADD_FAILURE() << "expected a refusal";
    } catch (const t::XmlEntitiesError& e) {
      EXPECT_NE(std::string(e.what()).find("«word/document.xml» declara entidades XML"), std::string::npos);
    }
    // The same bytes again, now as a stream, since both readers must follow the same rule. The
    // package is written anew for each case under one name.
    const auto zip = dir / "p.zip";
    tolvane::testing::ZipWriter().add("p.xml", c.bytes).write(zip);
    t::ZipArchive z(zip);
    t::XmlStreamReader r(*z.open("p.xml"), "p.xml");
    EXPECT_THROW(
        {
          while (r.next()) {
          }
        },
        t::XmlEntitiesError);
  }
  // A DTD without entity declarations is no reason to refuse.
  EXPECT_NO_THROW(t::XmlDocument::parse(declaring("<!ELEMENT a ANY>", "b"), "p.xml"));
}

TEST(XmlEntities, OtherXmlExpandsWithinABound) {
  auto small = t::XmlDocument::parse(declaring("<!ENTITY e \"uno\">", "&e; &e;"), "x.xml",
                                     t::Entities::kBounded);
  // Both references are expanded and the space between them is kept.
  EXPECT_EQ(t::xml::text(small.root()), "uno uno");
  EXPECT_THROW(t::XmlDocument::parse(kWide, "x.xml", t::Entities::kBounded), t::XmlEntitiesError);
  // libxml2 stops nested references itself, as malformed.
  EXPECT_ANY_THROW(t::XmlDocument::parse(laughs(), "x.xml", t::Entities::kBounded));
  // In an attribute too.
  EXPECT_THROW(t::XmlDocument::parse(declaring("<!ENTITY e \"" + std::string(50000, 'A') + "\">",
                                               "<b v='" + repeated("&e;", 1000) + "'/>"),
                                     "x.xml", t::Entities::kBounded),
               t::XmlEntitiesError);
}

TEST(XmlStream, WalksAMemberWithoutLoadingIt) {
  t::ZipArchive z(kFixtures + "sample.zip");
  t::XmlStreamReader r(*z.open("dir/b.xml"), "dir/b.xml");
  std::vector<std::string> seen;
  while (r.next()) {
    // attr() is asked for plain in urn:u. The root's plain has no namespace, so it gets no
    // asterisk, while the first item does.
    if (r.node() == t::XmlStreamReader::Node::kElement && r.ns_uri() == "urn:t")
      seen.push_back(std::string(r.local_name()) + (r.attr("urn:u", "plain") ? "*" : ""));
    if (r.node() == t::XmlStreamReader::Node::kText) seen.push_back(std::string(r.value()));
  }
  // Document order, with text between the elements: "b" is the element nested in the second item,
  // and "!" is its text.
  EXPECT_EQ(seen, (std::vector<std::string>{"root", "item*", "uno", "dos", "item", "tres", "b", "!"}));
}

TEST(XmlStream, ExpandsOneSubtreeAtATime) {
  t::ZipArchive z(kFixtures + "sample.zip");
  t::XmlStreamReader r(*z.open("dir/b.xml"), "dir/b.xml");
  std::vector<std::string> seen;
  // The loop calls next() or skip() once per turn and keeps its result, because after an expansion
  // the way forward is different.
  bool more = r.next();
  while (more) {
    if (r.node() == t::XmlStreamReader::Node::kElement && r.depth() == 1) {
      xmlNode* n = r.expand();
      // Namespace and text are copied into a string before skip() moves the reader on.
      seen.push_back(std::string(t::xml::ns_uri(n)) + " " + t::xml::text(n));
      // Using next() here would enter the children of the element already handled; skip() goes to
      // what follows it.
      more = r.skip();
    } else {
      more = r.next();
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"urn:t uno", "urn:u dos", "urn:t tres!"}));

  // A second reader, on a damaged member of the same archive, while the first one still exists.
  t::XmlStreamReader broken(*z.open("broken.xml"), "broken.xml");
  EXPECT_THROW(
      {
        broken.next();
        broken.expand();
      },
      t::XmlError);
}

// The walk must end in an exception and not in a false from next(), which would pass a damaged
// member off as complete.
TEST(XmlStream, MalformedMemberThrows) {
  t::ZipArchive z(kFixtures + "sample.zip");
  t::XmlStreamReader r(*z.open("broken.xml"), "broken.xml");
  EXPECT_THROW(
      {
        while (r.next()) {
        }
      },
      t::XmlError);
}

}  // namespace
