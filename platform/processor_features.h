// What the processor the process runs on can do beyond the instructions the
// build assumes, for code that has faster forms for wider vectors.
//
// Callers may rely on: the answer is fixed for the process's life, and true
// only where the processor and the system both support the vectors (their
// registers are saved across thread switches).
#pragma once

namespace tq::platform {

enum class VectorWidth { k256, k512 };

bool ProcessorHas(VectorWidth width);

}  // namespace tq::platform
