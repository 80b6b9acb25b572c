// Building a page's model from its run (see page_assembly.hpp).
#include "converters/pdf/page_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "converters/pdf/font_names.hpp"
#include "converters/pdf/glyphs.hpp"
#include "text/unicode.hpp"

namespace tolvane::converters::pdf {

namespace {

char32_t valid_code_point(int c) {
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return text::kReplacementChar;
  return static_cast<char32_t>(c);
}

struct PageText {
  std::size_t unmapped = 0;  // see Page::unmapped
  std::vector<Glyph> glyphs;
  std::vector<std::string> font_names;
  std::vector<fz_font*> fonts;
  std::vector<double> sizes;
};

// Boxes from the font size and descender, like type is set: the bottom lies
// the descender below the baseline and the top one font size above the
// bottom. Text that does not run left to right gets the box of its outline.
PageText read_characters(fz_context* ctx, fz_stext_page* text, fz_rect bounds) {
  PageText out;
  std::size_t count = 0;
  for (fz_stext_block* block = text->first_block; block; block = block->next)
    if (block->type == FZ_STEXT_BLOCK_TEXT)
      for (fz_stext_line* line = block->u.t.first_line; line; line = line->next)
        for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) ++count;
  out.glyphs.reserve(count);
  out.sizes.reserve(count);
  const float width = bounds.x1 - bounds.x0;
  const float height = bounds.y1 - bounds.y0;
  std::unordered_map<fz_font*, std::uint32_t> font_index;
  float last_size = std::nanf("");
  double last_widened = 0;
  std::uint32_t turned_lines = 0;
  for (fz_stext_block* block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      const bool upright = line->wmode == 0 && line->dir.x > 0.999f;
      if (!upright) ++turned_lines;
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        Glyph g;
        g.c = valid_code_point(ch->c);
        g.size = ch->size;
        if (!upright) {
          // Read along the line's own direction.
          g.turned_line = turned_lines;
          g.along = ch->origin.x * line->dir.x + ch->origin.y * line->dir.y;
          g.advance = (ch->quad.lr.x - ch->quad.ll.x) * line->dir.x +
                      (ch->quad.lr.y - ch->quad.ll.y) * line->dir.y;
        }
        if (upright) {
          g.x0 = ch->quad.ll.x;
          g.x1 = ch->quad.lr.x;
          const float descender = ch->font ? fz_font_descender(ctx, ch->font) : -0.2f;
          g.bottom = ch->origin.y - descender * ch->size;
          g.top = g.bottom - ch->size;
        } else {
          const fz_rect r = fz_rect_from_quad(ch->quad);
          g.x0 = r.x0;
          g.x1 = r.x1;
          g.top = r.y0;
          g.bottom = r.y1;
        }
        g.x0 -= bounds.x0;
        g.x1 -= bounds.x0;
        g.top -= bounds.y0;
        g.bottom -= bounds.y0;
        if (!std::isfinite(g.x0) || !std::isfinite(g.x1) || !std::isfinite(g.top) ||
            !std::isfinite(g.bottom) || !std::isfinite(g.size))
          continue;
        // What lies wholly outside the page is not seen by a reader.
        if (g.x1 < 0 || g.x0 > width || g.bottom < 0 || g.top > height) continue;
        auto [it, fresh] = font_index.emplace(ch->font, static_cast<std::uint32_t>(out.fonts.size()));
        if (fresh) {
          out.fonts.push_back(ch->font);
          out.font_names.push_back(ch->font ? text::repair_utf8(fz_font_name(ctx, ch->font)) : "");
        }
        g.font = it->second;
        if (g.size != last_size) {
          last_size = g.size;
          last_widened = widen(g.size);
        }
        out.sizes.push_back(last_widened);
        // MuPDF has already tried the font's ToUnicode map, its encoding
        // and its glyph names; what it still cannot name is left out
        // rather than written as a replacement character, and counted.
        if (g.c == text::kReplacementChar) {
          ++out.unmapped;
          continue;
        }
        out.glyphs.push_back(g);
      }
    }
  }
  return out;
}

// The text of one cell: the characters whose centres lie inside it (left and
// top edges included, right and bottom edges not).
Cell cell_text(const Box& cell, const std::vector<Glyph>& glyphs,
               const std::vector<std::size_t>& by_centre_y, const std::vector<std::string>& fonts) {
  const auto centre_y = [&](std::size_t i) { return (glyphs[i].top + glyphs[i].bottom) / 2.0; };
  auto it = std::lower_bound(by_centre_y.begin(), by_centre_y.end(), cell.top,
                             [&](std::size_t i, double y) { return centre_y(i) < y; });
  std::vector<std::size_t> which;
  for (; it != by_centre_y.end() && centre_y(*it) < cell.bottom; ++it) {
    const Glyph& g = glyphs[*it];
    const double cx = (g.x0 + g.x1) / 2.0;
    if (cx >= cell.x0 && cx < cell.x1) which.push_back(*it);
  }
  // Back into the page's drawing order, which settles ties in reading order.
  std::sort(which.begin(), which.end());
  std::vector<Glyph> inside;
  inside.reserve(which.size());
  for (std::size_t i : which) inside.push_back(glyphs[i]);
  return glyphs_to_text(inside, fonts);
}

std::vector<Table> fill_tables(const std::vector<RuledTable>& ruled, const PageText& text) {
  std::vector<Table> tables;
  if (ruled.empty()) return tables;
  std::vector<std::size_t> by_centre_y(text.glyphs.size());
  for (std::size_t i = 0; i < by_centre_y.size(); ++i) by_centre_y[i] = i;
  std::stable_sort(by_centre_y.begin(), by_centre_y.end(), [&](std::size_t a, std::size_t b) {
    return text.glyphs[a].top + text.glyphs[a].bottom < text.glyphs[b].top + text.glyphs[b].bottom;
  });
  // Rules are snapped to their mean positions; the box is reported at the
  // precision MuPDF measures in.
  const auto tidy = [](double v) { return widen(static_cast<float>(v)); };
  for (const RuledTable& r : ruled) {
    Table t;
    t.bbox = {tidy(r.bbox.x0), tidy(r.bbox.top), tidy(r.bbox.x1), tidy(r.bbox.bottom)};
    for (const auto& grid_row : r.grid) {
      std::vector<Cell> row;
      for (const auto& cell : grid_row)
        row.push_back(cell ? cell_text(*cell, text.glyphs, by_centre_y, text.font_names) : Cell());
      t.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

}  // namespace

Page assemble_page(fz_context* ctx, pdf_document* doc, fz_page* page, fz_stext_page* text,
                   fz_rect bounds, const std::vector<Segment>* segments) {
  PageText chars = read_characters(ctx, text, bounds);
  if (pdf_page* pdfpage = pdf_page_from_fz_page(ctx, page))
    restore_cut_font_names(ctx, doc, pdfpage, chars.fonts, chars.font_names);

  Page out;
  out.height = widen(bounds.y1 - bounds.y0);
  out.words = glyphs_to_words(chars.glyphs, chars.font_names);
  if (segments != nullptr) {
    try {
      out.tables = fill_tables(find_ruled_tables(*segments), chars);
    } catch (const TableSearchError&) {
      out.tables.clear();
    }
  }
  out.unmapped = chars.unmapped;
  out.drawn = chars.sizes.size();
  out.char_sizes = std::move(chars.sizes);
  return out;
}

}  // namespace tolvane::converters::pdf
