// Large, zero-filled working memory straight from the system, for passes
// that touch hundreds of megabytes once: the pages come zeroed, and where the
// block is large enough the system is asked for transparent huge pages, so
// touching it costs a fraction of the page faults.
//
// Callers may rely on: the memory reads as zero, is aligned to 4096 bytes or
// more, and lives until the buffer is destroyed; a failure throws
// std::bad_alloc.
#pragma once

#include <cstddef>

namespace tq::platform {

class LargeBuffer {
 public:
  explicit LargeBuffer(std::size_t bytes);
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  ~LargeBuffer();

  void* data() const noexcept { return base; }
  std::size_t size() const noexcept { return length; }

 private:
  void Release() noexcept;

  void* base = nullptr;
  std::size_t length = 0;
  std::size_t mapped = 0;
};

}  // namespace tq::platform
