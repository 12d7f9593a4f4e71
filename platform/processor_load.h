// How many of the machine's processors no thread is running on at this
// moment: whether a team started now would find cores of its own, or wait
// for other processes' threads at every step.
//
// Callers may rely on: the call never fails and does not block; the answer
// counts the calling thread as running; where the system does not tell, it
// is the processor count less one (the caller's own), as if nothing else ran.
//
// ownRunning: threads of the caller's own work, besides the calling thread,
// that are running or spinning now; they are not load that keeps a core from
// the caller (a team that asks must not count its own threads against
// itself).
#pragma once

namespace tq::platform {

int IdleProcessors(int ownRunning = 0) noexcept;

}  // namespace tq::platform
