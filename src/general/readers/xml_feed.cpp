// XML (.xml): a news feed (RSS 2.0 or Atom) reads as a page of its items,
// their summaries through the HTML conversion;
// any other XML, or XML that does not parse, is shown as written in a fenced
// block marked xml.
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "general/services/decode.hpp"
#include "general/html/html.hpp"
#include "general/html/html_text.hpp"
#include "general/readers/pieces.hpp"
#include "general/readers/readers.hpp"
#include "io/disk.hpp"
#include "text/unicode.hpp"
#include "io/xml.hpp"

namespace tolvane::general {

namespace {

namespace xml = io::xml;

constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";

struct Item {
  std::string title;    // plain text
  std::string date;     // as the feed writes it
  std::string link;
  std::string summary;  // Markdown
};

struct Feed {
  std::string title;
  std::string description;  // Markdown
  std::vector<Item> items;
};

std::string child_text(const xmlNode* n, std::string_view ns, std::string_view local) {
  const xmlNode* c = xml::child(n, ns, local);
  return c != nullptr ? xml::text(c) : std::string();
}

// An RSS description and an Atom text of type "html" hold escaped HTML,
// which keeps its emphasis, links, lists and tables through the HTML
// conversion. Titles become headings, so only their text is kept.
std::string rss_item_summary(const xmlNode* item, const HtmlOptions& html) {
  std::string summary = child_text(item, "", "description");
  if (text::is_blank(summary)) summary = child_text(item, kContent, "encoded");
  return html_to_markdown(summary, html);
}

Feed read_rss(const xmlNode* channel, const HtmlOptions& html) {
  Feed feed;
  feed.title = one_line(html_to_text(child_text(channel, "", "title")));
  feed.description = html_to_markdown(child_text(channel, "", "description"), html);
  xml::for_each_child(channel, [&](xmlNode* n) {
    if (!xml::is(n, "", "item")) return;
    Item item;
    item.title = one_line(html_to_text(child_text(n, "", "title")));
    item.date = one_line(child_text(n, "", "pubDate"));
    if (item.date.empty()) item.date = one_line(child_text(n, kDublinCore, "date"));
    item.link = one_line(child_text(n, "", "link"));
    item.summary = rss_item_summary(n, html);
    feed.items.push_back(std::move(item));
  });
  return feed;
}

// An Atom text construct: type "text" (the default), "html" or "xhtml";
// as plain text.
std::string atom_text(const xmlNode* n) {
  if (n == nullptr) return {};
  const std::string type = xml::attr(n, "", "type").value_or("text");
  if (type == "html") return html_to_text(xml::text(n));
  if (type == "xhtml") return node_children_text(n);
  return xml::text(n);
}

// The same as Markdown.
std::string atom_markdown(const xmlNode* n, const HtmlOptions& html) {
  if (n == nullptr) return {};
  const std::string type = xml::attr(n, "", "type").value_or("text");
  if (type == "html") return html_to_markdown(xml::text(n), html);
  if (type == "xhtml") {
    // The XHTML is already parsed; written out again, it goes through the
    // same conversion as any page.
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> markup(xmlBufferCreate(), xmlBufferFree);
    if (!markup) return node_children_text(n);
    for (xmlNode* c = n->children; c != nullptr; c = c->next) xmlNodeDump(markup.get(), n->doc, c, 0, 0);
    return html_to_markdown(std::string_view(reinterpret_cast<const char*>(xmlBufferContent(markup.get())),
                                             static_cast<std::size_t>(xmlBufferLength(markup.get()))),
                            html);
  }
  return markdown::escape_prose(xml::text(n), markdown::kProse);
}

// The entry's page: the link with rel "alternate" or no rel at all.
std::string atom_link(const xmlNode* entry) {
  std::string found;
  xml::for_each_child(entry, [&](xmlNode* n) {
    if (!found.empty() || !xml::is(n, kAtom, "link")) return;
    const std::string rel = xml::attr(n, "", "rel").value_or("alternate");
    if (rel == "alternate") found = xml::attr(n, "", "href").value_or("");
  });
  return one_line(found);
}

Feed read_atom(const xmlNode* root, const HtmlOptions& html) {
  Feed feed;
  feed.title = one_line(atom_text(xml::child(root, kAtom, "title")));
  feed.description = atom_markdown(xml::child(root, kAtom, "subtitle"), html);
  xml::for_each_child(root, [&](xmlNode* n) {
    if (!xml::is(n, kAtom, "entry")) return;
    Item item;
    item.title = one_line(atom_text(xml::child(n, kAtom, "title")));
    item.date = one_line(child_text(n, kAtom, "updated"));
    if (item.date.empty()) item.date = one_line(child_text(n, kAtom, "published"));
    item.link = atom_link(n);
    const xmlNode* summary = xml::child(n, kAtom, "summary");
    if (summary == nullptr) summary = xml::child(n, kAtom, "content");
    item.summary = atom_markdown(summary, html);
    feed.items.push_back(std::move(item));
  });
  return feed;
}

std::optional<Feed> read_feed(std::string_view bytes, const std::string& what, const HtmlOptions& html) {
  std::optional<io::XmlDocument> doc;
  try {
    doc = io::XmlDocument::parse(bytes, what, io::Entities::kBounded);
  } catch (const io::XmlEntitiesError& e) {
    // The text is still shown, as written, with the references unexpanded.
    if (html.avisos != nullptr)
      html.avisos->push_back(std::string(e.what()) + " como canal; se muestra el XML tal cual");
    return std::nullopt;
  } catch (const io::XmlError&) {
    return std::nullopt;
  }
  const xmlNode* root = doc->root();
  if (xml::is(root, kAtom, "feed")) return read_atom(root, html);
  if (xml::is(root, "", "rss")) {
    if (const xmlNode* channel = xml::child(root, "", "channel")) return read_rss(channel, html);
  }
  return std::nullopt;
}

std::string feed_markdown(const Feed& feed) {
  std::vector<std::string> blocks;
  if (!feed.title.empty()) blocks.push_back("# " + markdown::escape_prose(feed.title, markdown::kProse));
  blocks.push_back(feed.description);
  for (const Item& item : feed.items) {
    blocks.push_back("## " + markdown::escape_prose(item.title.empty() ? "Sin título" : item.title, markdown::kProse));
    if (!item.date.empty()) blocks.push_back("Fecha: " + markdown::escape_prose(item.date, markdown::kProse));
    if (!item.link.empty()) blocks.push_back("Enlace: " + item.link);
    blocks.push_back(item.summary);
  }
  return join_blocks(blocks);
}

}  // namespace

std::string read_xml(const std::filesystem::path& path, const ReadOptions& options) {
  std::string bytes = io::read_file(path);
  HtmlOptions html;
  html.keep_images = options.keep_images;
  html.avisos = options.avisos;
  if (auto feed = read_feed(bytes, io::path_text(path.filename()), html)) return feed_markdown(*feed);
  const std::string content = decode_owned_text(std::move(bytes));
  if (text::is_blank(content)) return {};
  return fenced_block(content, "xml");
}

}  // namespace tolvane::general
