/*
 * Checks the two ways of reading XML: parsed whole into a libxml2 tree, and walked node by node
 * from an open archive member. On the stream, next() or skip() moves the position, and the
 * accessors describe the node it stopped on. Entity declarations are refused by default in both
 * ways, while a whole parse given Entities::kBounded expands them up to a limit. Small helpers
 * build the documents that declare entities, and the rest comes from fixture archives.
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

namespace t = tolvane::io;

namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DATA) + "/io/fixtures/";

TEST(Xml, MatchesByNamespaceNotPrefix) {
  t::ZipArchive z(kFixtures + "sample.zip");
  auto doc = t::XmlDocument::parse(*z.read("dir/b.xml"), "dir/b.xml");
  xmlNode* root = doc.root();
  EXPECT_TRUE(t::xml::is(root, "urn:t", "root"));
  EXPECT_FALSE(t::xml::is(root, "urn:u", "root"));
  EXPECT_EQ(t::xml::attr(root, "", "plain"), "1");
  EXPECT_EQ(t::xml::attr(root, "urn:u", "q"), "2");
  // An empty namespace means an attribute with none, not one in whichever namespace: q exists only
  // as urn:u's, so it is not found here.
  EXPECT_EQ(t::xml::attr(root, "", "q"), std::nullopt);
  std::vector<std::string> texts;
  t::xml::for_each_child(root, [&](xmlNode* c) {
    if (t::xml::is(c, "urn:t", "item")) texts.push_back(t::xml::text(c));
  });
  // The child in urn:u is left out, and "tres!" shows that text() joins the text of nested
  // elements: the "!" sits inside a child of the second item.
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
  // Lines of /etc/passwd start with an account name, root among them, so finding "root:" would
  // mean the file had been pulled into the text.
  EXPECT_EQ(t::xml::text(doc.root()).find("root:"), std::string::npos);
}

// A DTD of the document's own that declares entities.
std::string declaring(const std::string& entities, const std::string& body) {
  // The first argument goes between the DTD's brackets as it is, so it can hold other declarations
  // too, such as an ELEMENT one. The root is always a, to agree with the DOCTYPE.
  return "<?xml version=\"1.0\"?><!DOCTYPE a [" + entities + "]><a>" + body + "</a>";
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One entity of 50 KB used 50,000 times: 2.5 GB if expanded.
const std::string kWide = declaring("<!ENTITY e \"" + std::string(50000, 'A') + "\">", repeated("&e;", 50000));
// Ten levels of ten references each: 10^10 bytes from a few hundred.
std::string laughs() {
  // Each level multiplies the length by ten: l0 is 3 characters, l1 is 30, l2 is 300. The body
  // refers to l10 only once, so the growth comes from nesting and not from repetition.
  std::string ents = "<!ENTITY l0 \"lol\">";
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
      // No third argument, so the default policy applies. The unused entity among the cases shows
      // that declaring one is enough to be refused.
      t::XmlDocument::parse(c.bytes, "word/document.xml");
      ADD_FAILURE() << "expected a refusal";
    } catch (const t::XmlEntitiesError& e) {
      EXPECT_NE(std::string(e.what()).find("«word/document.xml» declara entidades XML"), std::string::npos);
    }
    const auto zip = dir / "p.zip";
    tolvane::testing::ZipWriter().add("p.xml", c.bytes).write(zip);
    t::ZipArchive z(zip);
    // Opening and constructing the reader stay outside EXPECT_THROW: the refusal has to come from
    // next(), at whichever node it happens.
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

// The limit has to let "uno uno" through and stop the attribute below, where 50,000 characters
// used 1,000 times would make 50 million.
TEST(XmlEntities, OtherXmlExpandsWithinABound) {
  auto small = t::XmlDocument::parse(declaring("<!ENTITY e \"uno\">", "&e; &e;"), "x.xml",
                                     t::Entities::kBounded);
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
    // The asterisk marks elements whose plain attribute is in urn:u. The element test does not
    // apply to text, so "dos" is listed although its own element, in urn:u, is not.
    if (r.node() == t::XmlStreamReader::Node::kElement && r.ns_uri() == "urn:t")
      seen.push_back(std::string(r.local_name()) + (r.attr("urn:u", "plain") ? "*" : ""));
    if (r.node() == t::XmlStreamReader::Node::kText) seen.push_back(std::string(r.value()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"root", "item*", "uno", "dos", "item", "tres", "b", "!"}));
}

TEST(XmlStream, ExpandsOneSubtreeAtATime) {
  t::ZipArchive z(kFixtures + "sample.zip");
  t::XmlStreamReader r(*z.open("dir/b.xml"), "dir/b.xml");
  std::vector<std::string> seen;
  bool more = r.next();
  while (more) {
    // Depth counts from the root at 0, so these are its direct children.
    if (r.node() == t::XmlStreamReader::Node::kElement && r.depth() == 1) {
      xmlNode* n = r.expand();
      seen.push_back(std::string(t::xml::ns_uri(n)) + " " + t::xml::text(n));
      // skip() passes over the subtree just expanded; next() would go down into it. The strings
      // were built first, so the expanded node is not used after the reader moves.
      more = r.skip();
    } else {
      more = r.next();
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"urn:t uno", "urn:u dos", "urn:t tres!"}));

  // Expanding needs the element's whole content, so the damage must surface as XmlError in one of
  // these two calls and not as a partial tree.
  t::XmlStreamReader broken(*z.open("broken.xml"), "broken.xml");
  EXPECT_THROW(
      {
        broken.next();
        broken.expand();
      },
      t::XmlError);
}

// Damage must not look like a normal end, where next() simply returns false.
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
