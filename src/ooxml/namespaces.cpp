/*
 * Matches libxml2 elements and attributes by namespace and local name, taking either namespace
 * name of a vocabulary.
 */
#include "ooxml/namespaces.hpp"

namespace tolvane::ooxml {

// Text nodes, comments and null give false, so callers can walk a sibling list unfiltered.
bool is(const xmlNode* n, Vocab vocab, std::string_view local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && text::xml::local_name(n) == local &&
         in_vocab(text::xml::ns_uri(n), vocab);
}

std::optional<std::string> attr(const xmlNode* n, Vocab vocab, std::string_view local) {
  const text::xml::Vocabulary& v = names(vocab);
  // When an element carries the attribute under both names, the transitional one wins.
  if (auto value = text::xml::attr(n, v.transitional, local)) return value;
  return text::xml::attr(n, v.strict, local);
}

std::optional<std::string> plain_attr(const xmlNode* n, std::string_view local) {
  return text::xml::attr(n, "", local);
}

xmlNode* child(const xmlNode* n, Vocab vocab, std::string_view local) {
  if (n == nullptr) return nullptr;
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (is(c, vocab, local)) return c;
  return nullptr;
}

}  // namespace tolvane::ooxml
