// The part of n items a thread takes when shares of them are worked side by
// side: contiguous, in order, sizes within one of each other, and fixed by
// the number of shares alone, so a result built share by share does not
// depend on how many threads the system gives.
#pragma once

#include <cstddef>

namespace tq {
namespace detail {

struct Share {
  std::size_t begin, end;
};

inline Share ShareOf(std::size_t n, int share, int shares) {
  return {n * static_cast<std::size_t>(share) / static_cast<std::size_t>(shares),
          n * static_cast<std::size_t>(share + 1) / static_cast<std::size_t>(shares)};
}

}  // namespace detail
}  // namespace tq
