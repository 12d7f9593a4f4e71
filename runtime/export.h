// Symbols that other modules of the process (the host, tests, sibling
// libraries) use by name get default visibility; everything else is hidden.
#pragma once

#define TQ_API __attribute__((visibility("default")))
