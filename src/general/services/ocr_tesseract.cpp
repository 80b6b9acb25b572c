// Tesseract behind one small class: the language data loaded once, the
// library's console chatter sent nowhere, and its results cut into the
// paragraphs it is reasonably sure of.
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <leptonica/allheaders.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "general/helpers/own_readers.hpp"
#include "general/readers/pieces.hpp"
#include "general/services/ocr.hpp"
#include "platform/host.hpp"
#include "platform/library.hpp"
#include "io/deadline.hpp"
#include "text/unicode.hpp"

namespace tolvane::general {

namespace {

// Paragraphs below this mean confidence (0 to 100) are left out: on photos
// and drawings Tesseract still reports "text", mostly in the 20s to 40s,
// while printed text scores in the 80s and 90s.
constexpr float kMinConfidence = 55.0F;

bool has_alnum(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (text::is_alnum(text::next_cp(s, i))) return true;
  }
  return false;
}

// Tesseract runs its recogniser's inner loops on a fixed number of
// OpenMP threads (four), however many cores there are and whatever else
// runs on them; on a busy two-core machine the threads wait on one another
// and a page takes twice as long. With dynamic adjustment the OpenMP
// runtime gives a loop only the cores that are idle. The setting belongs to
// the calling thread, so it is made before each page. The runtime comes
// with Tesseract when Tesseract was built with it, so it is looked up
// rather than linked.
void adapt_threads_to_load() {
  using SetDynamic = void (*)(int);
  static const auto set_dynamic = reinterpret_cast<SetDynamic>(platform::loaded_symbol(nullptr, "omp_set_dynamic"));
  if (set_dynamic != nullptr) set_dynamic(1);
}

class TesseractOcr final : public OcrEngine {
 public:
  explicit TesseractOcr(std::string datapath) : datapath_(std::move(datapath)) {}
  Recognition recognise(Pix* grey, int dpi, std::chrono::milliseconds budget) override;
  Recognition recognise(const unsigned char* samples, int width, int height, int bytes_per_line, int dpi,
                        std::chrono::milliseconds budget) override;
  void stop_when(const std::atomic<bool>* stop) override { stop_ = stop; }

 private:
  tesseract::TessBaseAPI& api();
  Recognition paragraphs(std::chrono::milliseconds budget);

  std::string datapath_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::optional<std::string> failure_;
  const std::atomic<bool>* stop_ = nullptr;
};

// Some of Tesseract's settings ("debug_file" among them) are one for the
// whole process, and every recogniser writes them as it is set up; two
// recognisers set up at once (files converted at once) would write them
// together.
std::mutex setting_up;

tesseract::TessBaseAPI& TesseractOcr::api() {
  if (api_) return *api_;
  if (failure_) throw OcrUnavailable(*failure_);
  const std::lock_guard lock(setting_up);
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // Tesseract writes its notices ("Empty page!!", unknown resolution) to
  // the console; a run's log says what matters in Spanish instead.
  api->SetVariable("debug_file", platform::kNullDevice);
  if (api->Init(datapath_.empty() ? nullptr : datapath_.c_str(), "spa+eng",
                tesseract::OEM_LSTM_ONLY) != 0) {
    failure_ =
        "no se puede reconocer texto (OCR): faltan los datos de idioma de Tesseract para "
        "español e inglés (paquetes tesseract-ocr-spa y tesseract-ocr-eng)";
    throw OcrUnavailable(*failure_);
  }
  api->SetVariable("debug_file", platform::kNullDevice);
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api_ = std::move(api);
  return *api_;
}

Recognition TesseractOcr::recognise(Pix* grey, int dpi, std::chrono::milliseconds budget) {
  tesseract::TessBaseAPI& a = api();
  a.SetImage(grey);
  if (dpi <= 0) dpi = pixGetXRes(grey);
  // Pictures without a plausible resolution are taken as screen images, as
  // Tesseract itself does.
  a.SetSourceResolution(dpi >= 70 && dpi <= 2400 ? dpi : 70);
  return paragraphs(budget);
}

Recognition TesseractOcr::recognise(const unsigned char* samples, int width, int height, int bytes_per_line,
                                    int dpi, std::chrono::milliseconds budget) {
  tesseract::TessBaseAPI& a = api();
  a.SetImage(samples, width, height, 1, bytes_per_line);
  a.SetSourceResolution(dpi);
  return paragraphs(budget);
}

Recognition TesseractOcr::paragraphs(std::chrono::milliseconds budget) {
  tesseract::TessBaseAPI& a = *api_;
  Recognition out;
  adapt_threads_to_load();
  // Recognition of a picture that is all lines and specks can run for
  // minutes; once it has spent its budget of work it stops between words,
  // and what it read before is kept. Tesseract then skips the step that
  // groups lines into paragraphs, so the text is taken line by line.
  // The layout analysis looks at every mark of the page and cannot be
  // stopped; a page of millions of specks would keep it busy for minutes.
  // Such a page is measured first, on the recogniser's own black and white
  // version of it.
  {
    Pix* binary = a.GetThresholdedImage();
    l_int32 marks = 0;
    const bool counted = binary != nullptr && pixCountConnComp(binary, 8, &marks) == 0;
    pixDestroy(&binary);
    if (counted && marks > kMaxMarks) {
      out.specks = true;
      a.Clear();
      return out;
    }
  }
  volatile int spent = 0;
  tesseract::ETEXT_DESC monitor;
  // A run stopped by its user gives the page up at once too; the caller
  // learns of the stop from the same flag.
  struct Cancel {
    const volatile int* spent;
    const std::atomic<bool>* stop;
  } cancel{&spent, stop_};
  monitor.cancel = [](void* c, int) {
    const auto* why = static_cast<const Cancel*>(c);
    return *why->spent != 0 || (why->stop != nullptr && why->stop->load());
  };
  monitor.cancel_this = &cancel;
  bool finished = false;
  {
    const io::Deadline deadline(&spent, budget);
    finished = a.Recognize(&monitor) == 0;
  }
  out.cut = spent != 0;
  if (finished || out.cut) {
    std::unique_ptr<tesseract::ResultIterator> it(a.GetIterator());
    const auto level = finished ? tesseract::RIL_PARA : tesseract::RIL_TEXTLINE;
    if (it && !it->Empty(level)) {
      do {
        const std::unique_ptr<char[]> raw(it->GetUTF8Text(level));
        if (!raw || it->Confidence(level) < kMinConfidence) continue;
        std::string paragraph;
        text::for_each_line(text::repair_utf8(raw.get()), [&](std::string_view line) {
          const std::string_view l = text::trim(line);
          if (l.empty()) return;
          if (!paragraph.empty()) break_wrapped_line(paragraph);
          paragraph += l;
        });
        paragraph = one_line(paragraph);
        if (has_alnum(paragraph)) out.paragraphs.push_back(std::move(paragraph));
      } while (it->Next(level));
    }
  }
  // The page's picture and results are not needed any more; the language
  // data stays.
  a.Clear();
  return out;
}

}  // namespace

OcrEngine* new_tesseract_ocr(const char* datapath) { return new TesseractOcr(datapath); }

}  // namespace tolvane::general
