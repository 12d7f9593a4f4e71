// tqOpenMPParams: the process-wide thread counts for parallel work, read once
// from the parameter store "TQ" / "Plimbar" / "OpenmpParams" (values
// "ThreadCount" and "DebugThreadCount", unsigned 32-bit, all bits set meaning
// not set) and defaulted from the processor count, capped at 16.
//
// The first call of any operation but GetDefaultThreadCount and IsInParallel
// reads the store; later calls never read it again, except ReloadThreadCount.
// Store failures pass out unchanged; the counts then keep their defaults.
#pragma once

#include <cstdint>

class tqOpenMPParams {
 public:
  static void initialize();

  // 0 to 16 as stored, every other value (negative ones read as unsigned) 16.
  static std::int32_t GetThreadCount();
  static std::int32_t GetDebugThreadCount();
  static bool IsDebugThreadCountSet();

  // A count of 0 is refused with misc::tqException; store writes the count to
  // the store as well.
  static void SetThreadCount(std::int32_t count, bool store);
  static void SetDebugThreadCount(const std::int32_t& count, bool store);
  // Sets and stores the count; refuses nothing.
  static void SetAndStoreThreadCount(const std::int32_t& count);
  // Reads "ThreadCount" again; a value that is not set gives the default.
  static void ReloadThreadCount();

  // min(processor count, 16).
  static std::int32_t GetDefaultThreadCount();
  // Whether the caller runs inside an OpenMP parallel region.
  static bool IsInParallel();
};
