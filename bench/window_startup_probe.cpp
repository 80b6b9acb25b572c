// The program's own start-up, watched: prints when the window first paints
// and when the log first says the engine is ready (steady-clock
// nanoseconds, comparable with the parent's clock), then closes the window.
// Started by window_bench, which notes the time just before starting it.
#include <QEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#include "app/app.hpp"
#include "app/window_main.hpp"

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Marks {
  long long main = 0;   // main entered: the program's libraries are loaded
  long long built = 0;  // the toolkit is up and the window built, not yet shown
  long long paint = 0;
  long long ready = 0;
};

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(Marks& marks) : marks_(marks) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && marks_.paint == 0) marks_.paint = now_ns();
    return false;
  }

 private:
  Marks& marks_;
};

}  // namespace

int main(int argc, char** argv) {
  Marks marks;
  marks.main = now_ns();
  FirstPaint* watcher = nullptr;
  const int status = tolvane::app::run_window(argc, argv, [&](tolvane::app::ConverterApp& app) {
    marks.built = now_ns();
    QWidget* root = app.root();
    watcher = new FirstPaint(marks);
    watcher->setParent(root);
    root->installEventFilter(watcher);
    QTextDocument* log = app.widgets().log_text->document();
    QObject::connect(log, &QTextDocument::contentsChanged, root, [&marks, log] {
      if (marks.ready == 0 && log->toPlainText().contains("Motor de conversión listo."))
        marks.ready = now_ns();
    });
    auto* poll = new QTimer(root);
    QObject::connect(poll, &QTimer::timeout, root, [&marks, root] {
      if (marks.paint && marks.ready) root->close();
    });
    poll->start(1);
  });
  std::printf("%lld %lld %lld %lld\n", marks.paint, marks.ready, marks.main, marks.built);
  return status;
}
