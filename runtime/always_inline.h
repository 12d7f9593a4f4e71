// TQ_ALWAYS_INLINE: for the small steps of a hot loop (functions and
// lambdas), which the compiler would call out of line once the loop has grown
// past its inlining limits, spilling the loop's registers on every call.
#pragma once

#define TQ_ALWAYS_INLINE __attribute__((always_inline))
