// The process's one table of named objects. Built as its own shared library:
// see platform/named_objects.h.
#include "platform/named_objects.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tq::platform {

struct NamedObject {
  enum class Kind { Mutex, Block };

  NamedObject(Kind k, std::string n, std::size_t size) : kind(k), name(std::move(n)), bytes(size) {}

  const Kind kind;
  const std::string name;
  long handles = 0;  // guarded by the table's mutex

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
  // Never destroyed: modules release their objects from exit handlers.
  static Table* const table = new Table;
  return *table;
}

NamedObject* Create(const char* name, NamedObject::Kind kind, std::size_t size, bool* existed) {
  if (existed != nullptr) *existed = false;
  if (name == nullptr || *name == '\0') return nullptr;
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end()) {
    NamedObject* o = it->second;
    if (o->kind != kind || o->bytes != size) return nullptr;
    ++o->handles;
    if (existed != nullptr) *existed = true;
    return o;
  }
  auto* o = new NamedObject(kind, name, size);
  if (kind == NamedObject::Kind::Block) {
    o->data.reset(new unsigned char[size == 0 ? 1 : size]);
    std::memset(o->data.get(), 0, size);
  }
  o->handles = 1;
  t.objects.emplace(o->name, o);
  return o;
}

}  // namespace

NamedObject* CreateNamedMutex(const char* name, bool initialOwner, bool* existed) {
  bool found = false;
  NamedObject* o = Create(name, NamedObject::Kind::Mutex, 0, &found);
  if (existed != nullptr) *existed = found;
  if (o != nullptr && initialOwner && !found) {
    std::lock_guard<std::mutex> guard(o->lock);
    o->owner = std::this_thread::get_id();
    o->depth = 1;
  }
  return o;
}

void WaitNamedMutex(NamedObject* m) {
  if (m == nullptr || m->kind != NamedObject::Kind::Mutex) return;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(m->lock);
  if (m->depth > 0 && m->owner == self) {
    ++m->depth;
    return;
  }
  m->released.wait(guard, [m] { return m->depth == 0; });
  m->owner = self;
  m->depth = 1;
}

bool ReleaseNamedMutex(NamedObject* m) {
  if (m == nullptr || m->kind != NamedObject::Kind::Mutex) return false;
  std::lock_guard<std::mutex> guard(m->lock);
  if (m->depth == 0 || m->owner != std::this_thread::get_id()) return false;
  if (--m->depth == 0) {
    m->owner = std::thread::id();
    m->released.notify_one();
  }
  return true;
}

NamedObject* CreateNamedBlock(const char* name, std::size_t size, bool* existed) {
  return Create(name, NamedObject::Kind::Block, size, existed);
}

void* NamedBlockData(NamedObject* block) {
  if (block == nullptr || block->kind != NamedObject::Kind::Block) return nullptr;
  return block->data.get();
}

void CloseNamedObject(NamedObject* o) {
  if (o == nullptr) return;
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    if (--o->handles > 0) return;
    t.objects.erase(o->name);
  }
  delete o;
}

}  // namespace tq::platform
