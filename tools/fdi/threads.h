// Threads, a lock and a wake-up from the operating system itself: Windows
// threads and events under Windows (so that fdi.exe needs nothing newer than
// Windows XP), the C++ library's elsewhere. And the request to stop that an
// interrupt (Ctrl-C, SIGINT, SIGTERM, a Windows console's close) makes.
#pragma once

#include <functional>
#include <memory>

namespace varnok::fdi {

// The processors the system has (at least 1).
unsigned CoreCount();

// A mutual-exclusion lock; BasicLockable, for std::lock_guard and
// std::unique_lock.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void lock();
  void unlock();

 private:
  friend class Wakeup;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Wakes the threads that wait on it. A wait may also end at its time limit
// or for no reason, so a waiter looks at its condition again after each.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  // With held locked: unlocks it while waiting, at most milliseconds, and
  // locks it again.
  void Wait(Lock& held, unsigned milliseconds);
  void WakeAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Threads running one body; Join waits for them all.
class ThreadGroup {
 public:
  ThreadGroup();
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  // Starts up to count threads running body (which must not throw); how
  // many the system gave.
  unsigned Start(unsigned count, std::function<void()> body);
  void Join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// From here on an interrupt asks the work to stop (StopRequested) instead of
// ending the process; StopHandling gives it back its usual effect.
void HandleStopRequests();
void StopHandling();
// Whether an interrupt came since HandleStopRequests.
bool StopRequested();
// Asks for the stop as an interrupt would (for tests).
void RequestStop();

// The exit status of a command stopped by an interrupt (128 + SIGINT).
constexpr int kExitInterrupted = 130;

}  // namespace varnok::fdi
