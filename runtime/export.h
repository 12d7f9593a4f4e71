// Symbols that other modules of the process (the host, tests, sibling
// libraries) use by name get default visibility; everything else is hidden.
// TQ_HIDDEN marks code of which each module keeps a copy of its own, even a
// module built with default visibility.
#pragma once

#define TQ_API __attribute__((visibility("default")))
#define TQ_HIDDEN __attribute__((visibility("hidden")))
