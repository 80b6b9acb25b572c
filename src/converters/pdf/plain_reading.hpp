// A PDF opened for the plain reading of the general converter, which reads
// a PDF only when our own PDF converter has failed on it or found no text:
// the text of each page block by block, whether a page draws anything, and
// a page drawn in grey for the recogniser. MuPDF stays inside this room;
// the reading in the general converter sees only these plain values.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::converters::pdf {

class PlainPdf {
 public:
  // The most processor time one page may take to run, for its text, to see
  // whether it draws anything or to be drawn: forms nested deep and drawn
  // many times each can make a page of a few kilobytes run for hours.
  static constexpr std::chrono::seconds kPageDeadline{10};
  // Characters kept from one page: a real page has a few thousand, and one
  // text operator of millions would otherwise fill memory with them.
  static constexpr std::size_t kMaxPageGlyphs = 2'000'000;

  enum class Opening { ok, damaged, password };

  // The text blocks of one page, each as its lines of text (characters
  // that are no Unicode scalar value already replaced).
  struct PageText {
    std::vector<std::vector<std::string>> blocks;
    bool read = false;  // false: the page could not be read
    bool late = false;  // it took longer than kPageDeadline (nothing kept)
    bool cut = false;   // it had more than kMaxPageGlyphs characters
  };

  // A page drawn in 8-bit grey without alpha, owned until destroyed.
  class GreyPage {
   public:
    GreyPage(const GreyPage&) = delete;
    GreyPage& operator=(const GreyPage&) = delete;
    ~GreyPage();
    const unsigned char* samples() const;
    int width() const;
    int height() const;
    int stride() const;
    float dpi() const { return dpi_; }

   private:
    friend class PlainPdf;
    GreyPage(void* context, void* pixmap, float dpi) : context_(context), pixmap_(pixmap), dpi_(dpi) {}
    void* context_;
    void* pixmap_;
    float dpi_;
  };

  explicit PlainPdf(const std::filesystem::path& path);
  ~PlainPdf();
  PlainPdf(const PlainPdf&) = delete;
  PlainPdf& operator=(const PlainPdf&) = delete;

  Opening opening() const { return opening_; }
  // The number of pages, counted by walking the page tree; -1 when the
  // tree cannot be read, kTreeTooLarge when the walk gave up on it.
  static constexpr int kTreeTooLarge = -2;
  int page_count();
  PageText text(int number);
  // Whether page `number` draws nothing at all; a page that cannot be run
  // counts as drawing something.
  bool draws_nothing(int number);
  // Page `number` drawn at `dpi`, or at the highest resolution below it
  // that keeps each side within max_side pixels and the whole within
  // max_pixels; null when it cannot be drawn, or (with *late set) when
  // drawing it takes longer than kPageDeadline.
  std::unique_ptr<GreyPage> draw_grey(int number, float dpi, int max_side, long long max_pixels, bool* late);

 private:
  struct State;
  std::unique_ptr<State> state_;
  Opening opening_ = Opening::damaged;
};

}  // namespace tolvane::converters::pdf
