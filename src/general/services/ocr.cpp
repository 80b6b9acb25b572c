// The recogniser as the readers see it: a front that loads the picture
// helper library, and with it Tesseract, on the first page to recognise.
#include "general/services/ocr.hpp"

#include "general/services/helpers.hpp"
#include "general/services/stop.hpp"
#include "platform/library.hpp"

namespace tolvane::general {

Ocr::Ocr(std::string datapath) : datapath_(std::move(datapath)) {}

Ocr::~Ocr() = default;

// Without its helper library the recogniser is as unavailable as without
// its language data: a scanned PDF still gives its other pages, and the
// message says what is missing.
OcrEngine& Ocr::engine() {
  if (!engine_) {
    try {
      engine_.reset(load_helper("pictures").new_ocr(datapath_.c_str()));
      engine_->stop_when(stop_ != nullptr ? &stop_->requested : nullptr);
    } catch (const std::runtime_error& e) {
      throw OcrUnavailable(e.what());
    }
  }
  return *engine_;
}

// Tesseract runs its inner loops on OpenMP threads, four of them whatever
// the machine. The number is a setting of the calling thread, so it is made
// on the thread about to recognise, once the recogniser (and with it the
// OpenMP runtime, when Tesseract was built with it) is loaded.
void Ocr::limit_threads() const {
  if (threads_ <= 0) return;
  using SetThreads = void (*)(int);
  if (const auto set = reinterpret_cast<SetThreads>(platform::loaded_symbol("libgomp.so.1", "omp_set_num_threads")))
    set(threads_);
}

// What a picture that a stop cut short gave is not its text.
Recognition Ocr::recognise(Pix* grey, int dpi) {
  OcrEngine& e = engine();
  limit_threads();
  if (stop_ != nullptr) stop_->throw_if_stopped();
  Recognition read = e.recognise(grey, dpi, budget_);
  if (stop_ != nullptr) stop_->throw_if_stopped();
  return read;
}

Recognition Ocr::recognise(const unsigned char* samples, int width, int height, int bytes_per_line,
                           int dpi) {
  OcrEngine& e = engine();
  limit_threads();
  if (stop_ != nullptr) stop_->throw_if_stopped();
  Recognition read = e.recognise(samples, width, height, bytes_per_line, dpi, budget_);
  if (stop_ != nullptr) stop_->throw_if_stopped();
  return read;
}

std::string ocr_log_line(int pages) {
  return "   🔎 Reconociendo texto (OCR) en " + std::to_string(pages) +
         (pages == 1 ? " página…" : " páginas…");
}

std::string pages_text(const std::vector<int>& numbers) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (j >= i + 2)
      parts.push_back(std::to_string(numbers[i]) + "-" + std::to_string(numbers[j]));
    else
      for (std::size_t k = i; k <= j; ++k) parts.push_back(std::to_string(numbers[k]));
    i = j + 1;
  }
  std::string out = numbers.size() == 1 ? "la página " : "las páginas ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " y " : ", ";
    out += parts[i];
  }
  return out;
}

std::string ocr_file_budget_warning(const std::vector<int>& pages) {
  return "el reconocimiento óptico (OCR) de un archivo dura como mucho " + std::to_string(kOcrFileBudget.count()) +
         " s; no se leyeron " + pages_text(pages);
}

std::string ocr_specks_warning(int page, const std::string& name) {
  return (page > 0 ? "la página " + std::to_string(page) : "«" + name + "»") + " tiene más de " +
         std::to_string(kMaxMarks / 1000) +
         " mil trazos sueltos (ruido o una trama de puntos) y no se intentó reconocer su texto";
}

std::string ocr_cut_warning(int page, const std::string& name) {
  return (page > 0 ? "se agotó el tiempo de reconocimiento en la página " + std::to_string(page)
                   : "se agotó el tiempo de reconocimiento de «" + name + "»") +
         "; el texto puede estar incompleto";
}

}  // namespace tolvane::general
