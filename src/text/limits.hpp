// Refusals for size. Outside input may be built to take all the memory or
// time there is: a part whose declared or real size passes a reader's bound
// is refused with this failure, which readers let through (it is not damage
// to skip with a warning), so that the file fails saying why.
#pragma once

#include <new>
#include <stdexcept>

namespace tolvane::text {

class TooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// For a catch block that reads any failure as damage to skip: call it
// first, so that a refusal for size or memory still fails the file.
inline void rethrow_if_refusal() {
  try {
    throw;
  } catch (const TooLarge&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
}

}  // namespace tolvane::text
