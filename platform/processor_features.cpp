#include "platform/processor_features.h"

namespace tq::platform {

bool ProcessorHas(VectorWidth width) {
  // The compiler's checks read the processor's and the system's flags once.
  switch (width) {
    case VectorWidth::k256: return __builtin_cpu_supports("avx2");
    case VectorWidth::k512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

}  // namespace tq::platform
