/*
 * Reads how much processor time a thread has used, in nanoseconds. thread_cpu_time asks about the
 * caller directly, while ThreadCpuClock's constructor stores in Handle something that names its
 * thread from outside, which now() can then read on another thread. When the system refuses, the
 * result is zero.
 */
#include "platform/cpu_time.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

namespace tolvane::platform {

#ifdef _WIN32

namespace {

std::chrono::nanoseconds times_of(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  if (!::GetThreadTimes(thread, &created, &ended, &kernel, &user)) return {};
  const auto ticks = [](const FILETIME& f) {
    // FILETIME splits a 64-bit count into two halves: high 1 and low 0 make 4294967296 ticks,
    // about 429.5 seconds.
    return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);  // in units of 100 ns
}

}  // namespace

struct ThreadCpuClock::Handle {
  HANDLE thread = nullptr;
  ~Handle() {
    if (thread != nullptr) ::CloseHandle(thread);
  }
};

std::chrono::nanoseconds thread_cpu_time() { return times_of(::GetCurrentThread()); }

ThreadCpuClock::ThreadCpuClock() : handle_(std::make_unique<Handle>()) {
  // GetCurrentThread gives a stand-in that means "the caller" wherever it is
  // used; another thread needs a real handle.
  HANDLE real = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &real,
                        THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0))
    handle_->thread = real;
}

std::chrono::nanoseconds ThreadCpuClock::now() const {
  return handle_->thread != nullptr ? times_of(handle_->thread) : std::chrono::nanoseconds{};
}

#else

namespace {

std::chrono::nanoseconds read(clockid_t clock) {
  timespec t{};
  if (::clock_gettime(clock, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

struct ThreadCpuClock::Handle {
  clockid_t clock{};
  bool valid = false;
};

std::chrono::nanoseconds thread_cpu_time() { return read(CLOCK_THREAD_CPUTIME_ID); }

ThreadCpuClock::ThreadCpuClock() : handle_(std::make_unique<Handle>()) {
  // CLOCK_THREAD_CPUTIME_ID would mean whichever thread calls now(), so the id of this very
  // thread's clock is fetched instead.
  handle_->valid = ::pthread_getcpuclockid(::pthread_self(), &handle_->clock) == 0;
}

std::chrono::nanoseconds ThreadCpuClock::now() const {
  return handle_->valid ? read(handle_->clock) : std::chrono::nanoseconds{};
}

#endif

// These are defaulted here because unique_ptr can destroy a Handle only where that type is
// complete. A moved-from clock holds no Handle, so now() must not be called on it.
ThreadCpuClock::~ThreadCpuClock() = default;
ThreadCpuClock::ThreadCpuClock(ThreadCpuClock&&) noexcept = default;
ThreadCpuClock& ThreadCpuClock::operator=(ThreadCpuClock&&) noexcept = default;

}  // namespace tolvane::platform
