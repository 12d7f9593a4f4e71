// Identity of the running process and thread, and its file locations.
//
// Callers may rely on:
//  - ProcessId and ThreadId are the kernel's ids (getpid, gettid);
//  - ProcessIsGone(pid) is true only when the system reports that no process
//    has the id (kill(pid, 0) fails with ESRCH); a process we may not signal,
//    an id of 0 or below, and any other doubt count as alive;
//  - ExecutablePath is the main program's full path, empty when unknown;
//  - CurrentDirectory answers 0 and the process's working folder, or an
//    errno value; names come back as FromNativeName gives them.
#pragma once

#include <cstdint>
#include <string>

namespace tq::platform {

std::int32_t ProcessId();
std::uint32_t ThreadId();
bool ProcessIsGone(std::int32_t pid);
std::u16string ExecutablePath();
int CurrentDirectory(std::u16string& path);

}  // namespace tq::platform
