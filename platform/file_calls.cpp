/*
 * Relaxed atomic counters collect the calls of the status and open helpers, and a reader gets them
 * as two separate loads, not as a snapshot of one instant.
 */
#include "platform/file_calls.h"

#include <atomic>

namespace tq::platform {

namespace {

std::atomic<std::uint64_t> statusQueries{0};
std::atomic<std::uint64_t> opens{0};

}  // namespace

FileCallCounts GetFileCallCounts() {
  FileCallCounts counts;
  counts.statusQueries = statusQueries.load(std::memory_order_relaxed);
  counts.opens = opens.load(std::memory_order_relaxed);
  return counts;
}

void CountFileStatusQuery() { statusQueries.fetch_add(1, std::memory_order_relaxed); }

void CountFileOpen() { opens.fetch_add(1, std::memory_order_relaxed); }

}  // namespace tq::platform
