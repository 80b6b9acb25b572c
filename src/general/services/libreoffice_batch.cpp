// One LibreOffice for many files: the sources copied under plain names,
// converted in groups by one process each, every file settled as soon as
// its output is whole.
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "general/services/libreoffice.hpp"
#include "general/services/libreoffice_process.hpp"
#include "general/services/stop.hpp"
#include "platform/files.hpp"
#include "io/disk.hpp"
#include "text/names.hpp"

namespace tolvane::general {

namespace fs = std::filesystem;

using namespace office_detail;

struct OfficeBatch::Item {
  fs::path source;
  std::string format;
  fs::path input;   // the plain-named copy LibreOffice reads
  fs::path output;  // where LibreOffice writes it
  State state = State::waiting;
  std::string message;  // for hung
};

OfficeBatch::OfficeBatch(fs::path office, const std::vector<fs::path>& sources, std::chrono::milliseconds limit,
                         std::size_t per_process)
    : office_(std::move(office)), limit_(limit), per_process_(std::max<std::size_t>(per_process, 1)) {
  fs::create_directories(folder_.path / "entrada");
  fs::create_directories(folder_.path / "salida");
  for (const auto& source : sources) {
    const std::string extension = text::lower_extension(io::path_text(source.filename()));
    const std::string format(office_target_format(extension));
    if (format.empty()) continue;
    Item item;
    item.source = source;
    item.format = format;
    // Numbered names: LibreOffice names its output after its input, and
    // two sources may share a name.
    const std::string stem = "documento" + std::to_string(items_.size() + 1);
    item.input = folder_.path / "entrada" / (stem + extension);
    item.output = folder_.path / "salida" / (stem + "." + format);
    items_.push_back(std::move(item));
  }
  worker_ = std::thread([this] { work(); });
}

OfficeBatch::~OfficeBatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

int OfficeBatch::processes_started() const {
  const std::lock_guard lock(mutex_);
  return processes_;
}

std::unique_ptr<OfficeConversion> OfficeBatch::take(const fs::path& source) {
  std::unique_lock lock(mutex_);
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
    return item.state != State::taken && item.source == source;
  });
  if (it == items_.end()) return nullptr;
  changed_.wait(lock, [&] { return it->state != State::waiting || finished_; });
  const State state = it->state;
  it->state = State::taken;
  if (state == State::hung) throw std::runtime_error(it->message);
  if (state != State::converted) return nullptr;
  return std::unique_ptr<OfficeConversion>(new OfficeConversion(it->output, it->format));
}

void OfficeBatch::work() {
  for (;;) {
    // The next group: waiting files of one format, in queue order.
    std::vector<std::size_t> group;
    {
      const std::lock_guard lock(mutex_);
      // After a stop the readers find the files not done and fail them.
      if (stopping_ || stop_requested()) break;
      std::size_t first = 0;
      while (first < items_.size() && items_[first].state != State::waiting) ++first;
      if (first == items_.size()) break;
      for (std::size_t i = first; i < items_.size() && group.size() < per_process_; ++i) {
        if (items_[i].state != State::waiting) continue;
        if (items_[i].format != items_[first].format) break;
        group.push_back(i);
      }
    }
    try {
      convert_group(group);
    } catch (const std::exception&) {
      // No room for the copies or the profile, say: the readers convert
      // these files alone, and their own attempt says what went wrong.
      for (const std::size_t i : group) settle(i, State::alone);
    }
  }
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void OfficeBatch::convert_group(const std::vector<std::size_t>& group) {
  // Items are only read here outside the lock: their paths never change,
  // and only this thread moves a waiting item on.
  std::vector<std::size_t> copied;
  for (const std::size_t i : group) {
    try {
      io::copy_file(items_[i].source, items_[i].input, fs::temp_directory_path());
    } catch (const std::exception&) {
      settle(i, State::alone);  // the reader's own attempt says why
      continue;
    }
    copied.push_back(i);
  }
  if (copied.empty()) return;
  std::vector<std::string> args = office_args(office_, folder_.path);
  args.insert(args.end(),
              {"--convert-to", items_[copied.front()].format, "--outdir", (folder_.path / "salida").string()});
  for (const std::size_t i : copied) args.push_back(items_[i].input.string());

  std::size_t next = 0;  // the first item of `copied` not known to be converted
  auto exists = [&](std::size_t k) {
    std::error_code ec;
    return fs::is_regular_file(items_[copied[k]].output, ec);
  };
  // Settles the files of `copied` from `next` up to `end` (not included):
  // converted when their output is there, else left to their own attempt.
  auto settle_until = [&](std::size_t end) {
    for (; next < end; ++next) settle(copied[next], exists(next) ? State::converted : State::alone);
  };
  // The last file of `copied` with an output, or copied.size().
  auto last_output = [&]() {
    for (std::size_t k = copied.size(); k-- > next;)
      if (exists(k)) return k;
    return copied.size();
  };
  // LibreOffice converts its files in the order given, so a file is whole
  // once the output of a later one has appeared. True when an output has
  // appeared since the last look.
  std::size_t seen = copied.size();
  auto note_progress = [&]() {
    const std::size_t last = last_output();
    if (last == copied.size() || (seen != copied.size() && last <= seen)) return false;
    seen = last;
    settle_until(last);
    return true;
  };

  platform::ProcessId pid = 0;
  try {
    pid = spawn(args, folder_.path, {folder_.path / "entrada"});
  } catch (const std::exception&) {
    for (const std::size_t i : copied) settle(i, State::alone);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    ++processes_;
  }
  WorkLimit work(pid, limit_);
  bool stopped = false;
  const Ending ending = wait_for(pid, [&] {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return stopped = true;
    }
    if (stop_requested()) return stopped = true;
    if (note_progress()) work.restart();
    return work.passed();
  });

  if (ending.timed_out && stopped) return remove_inputs(copied);
  if (!ending.timed_out && !abnormal_end(ending)) {
    // A normal end: every output there is whole; a file without one was
    // refused, and its own conversion will say why.
    settle_until(copied.size());
    return remove_inputs(copied);
  }
  // Killed for making no progress, or crashed: the outputs there are whole,
  // the file after the last of them is the one it was on. A hung file fails
  // (a second try would hang as long); a file it crashed on is tried alone;
  // the files it had not reached go to the next process.
  if (const std::size_t last = last_output(); last != copied.size()) {
    settle_until(last);
    // Unless it stopped while writing that last one.
    if (!whole_package(items_[copied[last]].output)) {
      settle(copied[last], State::alone);
      return remove_inputs(copied);
    }
    settle(copied[next++], State::converted);
  }
  if (next < copied.size()) {
    const std::string name = io::path_text(items_[copied[next]].source.filename());
    if (ending.timed_out)
      settle(copied[next], State::hung, hung_message(limit_, "convertir «" + name + "»"));
    else
      settle(copied[next], State::alone);
  }
  remove_inputs(copied);
}

void OfficeBatch::remove_inputs(const std::vector<std::size_t>& group) {
  for (const std::size_t i : group) {
    std::error_code ec;
    fs::remove(items_[i].input, ec);
  }
}

void OfficeBatch::settle(std::size_t i, State state, std::string message) {
  {
    const std::lock_guard lock(mutex_);
    if (items_[i].state != State::waiting) return;
    items_[i].state = state;
    items_[i].message = std::move(message);
  }
  changed_.notify_all();
}

}  // namespace tolvane::general
