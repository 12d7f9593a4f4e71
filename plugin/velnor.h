// What a host needs to use the plug-in library (libVelnor.so): the entry
// point GetStreamer, exported under its plain name, and the function-pointer
// type to call it through after dlsym(handle, "GetStreamer"). The returned
// stream belongs to the caller, who deletes it through its virtual destructor.
#pragma once

#include <cstdint>

#include "plugin/zel_machine_stream.h"
#include "runtime/export.h"
#include "runtime/tqstring.h"

extern "C" {

TQ_API tqZelMachineStream* GetStreamer(misc::tqstring machineDefinitionPath);

// reason: 0 process detach, 1 process attach, 2 thread attach, 3 thread
// detach. Always true. Called by the library's own load and unload.
TQ_API bool DllMain(void* module, std::uint32_t reason, void* reserved);

}  // extern "C"

using GetStreamerFunction = tqZelMachineStream* (*)(misc::tqstring machineDefinitionPath);
using DllMainFunction = bool (*)(void* module, std::uint32_t reason, void* reserved);

inline constexpr const char* kGetStreamerSymbol = "GetStreamer";
inline constexpr const char* kDllMainSymbol = "DllMain";
