/*
 * Keeps the live lookups of a thread in a chain, newest first. The constructor searches the chain
 * and then pushes itself, the destructor pops, so lookups must be destroyed in reverse order of
 * construction.
 */
#include "plugin/geometry_lookup.h"

namespace detail {

namespace {

// The innermost lookup of the requests running on this thread.
thread_local const GeometryLookup* innermost = nullptr;

}  // namespace

GeometryLookup::GeometryLookup(const tqIMachineStream* stream, const tqMachineDefaults& policy,
                               const misc::tqstring& name)
    : answer(nullptr), enclosing(innermost) {
  for (const GeometryLookup* outer = enclosing; outer != nullptr && answer == nullptr;
       outer = outer->enclosing) {
    if (outer->answer->stream == stream && outer->answer->name == name) answer = outer->answer;
  }
  if (answer == nullptr) {
    own.stream = stream;
    own.name = name;
    own.found = policy.QueryMachineSTLFileName(own.candidate, name);
    answer = &own;
  }
  // Set only after the query, so that a lookup nested in the policy's own call never sees a
  // half-filled answer.
  innermost = this;
}

GeometryLookup::~GeometryLookup() { innermost = enclosing; }

}  // namespace detail
