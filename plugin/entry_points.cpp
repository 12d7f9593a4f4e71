// The library's entry points; built into libVelnor.so only.
#include "platform/module_loader.h"
#include "platform/thread_cleanup.h"
#include "plugin/velnor.h"

namespace {

enum : std::uint32_t { kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3 };

void* OwnModule() { return tq::platform::ModuleBaseOf(reinterpret_cast<const void*>(&OwnModule)); }

// The loader's notifications of the system this was written for, from the
// library's own constructor and destructor.
__attribute__((constructor)) void OnLibraryLoad() { DllMain(OwnModule(), kProcessAttach, nullptr); }
__attribute__((destructor)) void OnLibraryUnload() { DllMain(OwnModule(), kProcessDetach, nullptr); }

}  // namespace

extern "C" {

tqZelMachineStream* GetStreamer(misc::tqstring machineDefinitionPath) {
  return new tqZelMachineStream(machineDefinitionPath);
}

bool DllMain(void*, std::uint32_t reason, void*) {
  if (reason == kProcessDetach || reason == kThreadDetach) tq::platform::RunThreadExitCleanup();
  return true;
}

}  // extern "C"
