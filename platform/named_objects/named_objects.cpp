// The process's one table of named objects. Built as its own shared library:
// see platform/named_objects.h.
#include "platform/named_objects.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq::platform {

struct NamedObject {
  enum class Kind { Mutex, Block };

  NamedObject(Kind k, std::string n, std::size_t size) : kind(k), name(std::move(n)), bytes(size) {}

  const Kind kind;
  const std::string name;
  // Open handles, plus one while a thread owns the mutex; guarded by the
  // table's mutex.
  long references = 0;

  // Mutex state, guarded by lock.
  std::mutex lock;
  std::condition_variable released;
  std::thread::id owner;
  unsigned long depth = 0;

  // Block bytes, zeroed on creation.
  std::unique_ptr<unsigned char[]> data{nullptr};
  std::size_t bytes;
};

namespace {

struct Table {
  std::mutex mutex;
  std::map<std::string, NamedObject*> objects;
};

Table& TheTable() {
  // Never destroyed: modules release their objects from static destructors.
  static Table* const table = new Table;
  return *table;
}

void AddReference(NamedObject* o) {
  std::lock_guard<std::mutex> guard(TheTable().mutex);
  ++o->references;
}

// Drops one reference; the last one removes the name and frees the object.
void DropReference(NamedObject* o) {
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    if (--o->references > 0) return;
    t.objects.erase(o->name);
  }
  delete o;
}

// The mutexes the calling thread owns. A thread that ends while it owns one
// abandons it: the mutex is freed so that a waiter takes it over as owned
// instead of waiting forever. The list itself is a plain pointer, so static
// destructors that run after the main thread's thread-local clean-up still
// work (untracked from then on).
thread_local std::vector<NamedObject*>* ownedList = nullptr;
thread_local bool threadEnded = false;

struct AbandonAtThreadEnd {
  ~AbandonAtThreadEnd() {
    threadEnded = true;
    std::vector<NamedObject*>* list = ownedList;
    ownedList = nullptr;
    const std::thread::id self = std::this_thread::get_id();
    for (NamedObject* m : *list) {
      {
        std::lock_guard<std::mutex> guard(m->lock);
        if (m->owner == self) {
          m->depth = 0;
          m->owner = std::thread::id();
          m->released.notify_one();
        }
      }
      DropReference(m);  // the owner's reference
    }
    delete list;
  }
};

void RememberOwned(NamedObject* m) {
  if (threadEnded) return;
  if (ownedList == nullptr) {
    thread_local AbandonAtThreadEnd abandon;
    (void)abandon;
    ownedList = new std::vector<NamedObject*>;
  }
  ownedList->push_back(m);
}

void ForgetOwned(NamedObject* m) {
  if (ownedList == nullptr) return;
  auto it = std::find(ownedList->begin(), ownedList->end(), m);
  if (it != ownedList->end()) ownedList->erase(it);
}

NamedObject* Create(const char* name, NamedObject::Kind kind, std::size_t size, bool owned, bool* existed) {
  *existed = false;
  if (name == nullptr || *name == '\0') return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end()) {
    NamedObject* o = it->second;
    if (o->kind != kind || o->bytes != size) return nullptr;
    ++o->references;
    *existed = true;
    return o;
  }
  auto* o = new NamedObject(kind, name, size);
  if (kind == NamedObject::Kind::Block) {
    o->data.reset(new unsigned char[size == 0 ? 1 : size]);
    std::memset(o->data.get(), 0, size);
  }
  o->references = 1;
  if (owned) {  // nobody else can see it yet
    o->owner = std::this_thread::get_id();
    o->depth = 1;
    ++o->references;
  }
  t.objects.emplace(o->name, o);
  return o;
}

}  // namespace

NamedObject* CreateNamedMutex(const char* name, bool initialOwner, bool* existed) {
  bool found = false;
  NamedObject* o = Create(name, NamedObject::Kind::Mutex, 0, initialOwner, &found);
  if (existed != nullptr) *existed = found;
  if (o != nullptr && initialOwner && !found) RememberOwned(o);
  return o;
}

void WaitNamedMutex(NamedObject* m) {
  if (m == nullptr || m->kind != NamedObject::Kind::Mutex) return;
  const std::thread::id self = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> guard(m->lock);
    if (m->depth > 0 && m->owner == self) {
      ++m->depth;
      return;
    }
    m->released.wait(guard, [m] { return m->depth == 0; });
    m->owner = self;
    m->depth = 1;
  }
  AddReference(m);  // the caller holds a handle, so m is alive
  RememberOwned(m);
}

bool ReleaseNamedMutex(NamedObject* m) {
  if (m == nullptr || m->kind != NamedObject::Kind::Mutex) return false;
  {
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->depth == 0 || m->owner != std::this_thread::get_id()) return false;
    if (--m->depth > 0) return true;
    m->owner = std::thread::id();
    m->released.notify_one();
  }
  ForgetOwned(m);
  DropReference(m);
  return true;
}

NamedObject* CreateNamedBlock(const char* name, std::size_t size, bool* existed) {
  bool found = false;
  NamedObject* o = Create(name, NamedObject::Kind::Block, size, false, &found);
  if (existed != nullptr) *existed = found;
  return o;
}

void* NamedBlockData(NamedObject* block) {
  if (block == nullptr || block->kind != NamedObject::Kind::Block) return nullptr;
  return block->data.get();
}

void CloseNamedObject(NamedObject* o) {
  if (o != nullptr) DropReference(o);
}

}  // namespace tq::platform
