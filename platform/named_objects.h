// Process-local named objects: recursive mutexes and zeroed fixed-size
// blocks, looked up by name in one table per process.
//
// The table lives in a small shared library of its own (libtq_named_objects.so)
// that every module links and finds beside itself through $ORIGIN, so
// modules that each carry their own copy of the rest of the code, even when
// loaded with RTLD_LOCAL, still meet in one table. No system-wide object is
// created: nothing outlives the process and nobody else can plant a name.
//
// Callers may rely on:
//  - Create* answers an existing object of that name (existed = true) or a
//    new one; a name in use by the other kind of object, or an empty name,
//    fails (null);
//  - every handle counts: the object lives until its last handle is closed;
//    a block's mapped view stays valid while its handle is open;
//  - a mutex is re-entrant and owned by a thread; a new mutex created with
//    initialOwner is owned by the creating thread, an existing one never is
//    (the caller waits for it); releasing a mutex the thread does not own
//    fails; waiting has no time limit; a mutex whose owning thread ends is
//    abandoned, and the next waiter takes it over as owned; a mutex stays
//    alive while a thread owns it, even when its handles are closed;
//  - all functions are thread-safe.
#pragma once

#include <cstddef>

#define TQ_NAMED_OBJECTS_API __attribute__((visibility("default")))

namespace tq::platform {

struct NamedObject;

TQ_NAMED_OBJECTS_API NamedObject* CreateNamedMutex(const char* name, bool initialOwner, bool* existed);
TQ_NAMED_OBJECTS_API void WaitNamedMutex(NamedObject* mutex);
TQ_NAMED_OBJECTS_API bool ReleaseNamedMutex(NamedObject* mutex);

// A block of size bytes, zeroed when created; an existing block of another
// size fails.
TQ_NAMED_OBJECTS_API NamedObject* CreateNamedBlock(const char* name, std::size_t size, bool* existed);
// The block's bytes; null for a mutex handle.
TQ_NAMED_OBJECTS_API void* NamedBlockData(NamedObject* block);

// Closes one handle of either kind (null is ignored).
TQ_NAMED_OBJECTS_API void CloseNamedObject(NamedObject* object);

}  // namespace tq::platform
