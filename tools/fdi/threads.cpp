#include "tools/fdi/threads.h"

#include <atomic>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace varnok::fdi {
namespace {

std::atomic<bool> g_stop{false};

}  // namespace

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }
void RequestStop() { g_stop.store(true, std::memory_order_relaxed); }

#ifdef _WIN32

unsigned CoreCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

struct Lock::Impl {
  CRITICAL_SECTION Section;
};
Lock::Lock() : impl_(new Impl) { InitializeCriticalSection(&impl_->Section); }
Lock::~Lock() { DeleteCriticalSection(&impl_->Section); }
void Lock::lock() { EnterCriticalSection(&impl_->Section); }
void Lock::unlock() { LeaveCriticalSection(&impl_->Section); }

// A manual-reset event that WakeAll sets and the first waiter to return
// resets; a waiter that misses it waits at most its time limit.
struct Wakeup::Impl {
  HANDLE Event = nullptr;
};
Wakeup::Wakeup() : impl_(new Impl) { impl_->Event = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
Wakeup::~Wakeup() {
  if (impl_->Event != nullptr) CloseHandle(impl_->Event);
}
void Wakeup::Wait(Lock& held, unsigned milliseconds) {
  held.unlock();
  if (impl_->Event != nullptr) {
    WaitForSingleObject(impl_->Event, milliseconds);
  } else {
    Sleep(milliseconds);
  }
  held.lock();
  if (impl_->Event != nullptr) ResetEvent(impl_->Event);
}
void Wakeup::WakeAll() {
  if (impl_->Event != nullptr) SetEvent(impl_->Event);
}

struct ThreadGroup::Impl {
  std::function<void()> Body;
  std::vector<HANDLE> Threads;
};

namespace {
unsigned __stdcall RunBody(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  RequestStop();
  return TRUE;  // handled: the work stops by itself
}
}  // namespace

unsigned ThreadGroup::Start(unsigned count, std::function<void()> body) {
  Join();
  impl_.reset(new Impl);
  impl_->Body = std::move(body);
  for (unsigned i = 0; i < count; ++i) {
    const uintptr_t h = _beginthreadex(nullptr, 0, RunBody, &impl_->Body, 0, nullptr);
    if (h == 0) break;
    impl_->Threads.push_back(reinterpret_cast<HANDLE>(h));
  }
  return static_cast<unsigned>(impl_->Threads.size());
}

void ThreadGroup::Join() {
  if (!impl_) return;
  for (HANDLE h : impl_->Threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  impl_.reset();
}

void HandleStopRequests() {
  g_stop.store(false);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
void StopHandling() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

#else

unsigned CoreCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

struct Lock::Impl {
  std::mutex Mutex;
};
Lock::Lock() : impl_(new Impl) {}
Lock::~Lock() = default;
void Lock::lock() { impl_->Mutex.lock(); }
void Lock::unlock() { impl_->Mutex.unlock(); }

struct Wakeup::Impl {
  std::condition_variable_any Changed;
};
Wakeup::Wakeup() : impl_(new Impl) {}
Wakeup::~Wakeup() = default;
void Wakeup::Wait(Lock& held, unsigned milliseconds) {
  impl_->Changed.wait_for(held, std::chrono::milliseconds(milliseconds));
}
void Wakeup::WakeAll() { impl_->Changed.notify_all(); }

struct ThreadGroup::Impl {
  std::function<void()> Body;
  std::vector<std::thread> Threads;
};

unsigned ThreadGroup::Start(unsigned count, std::function<void()> body) {
  Join();
  impl_.reset(new Impl);
  impl_->Body = std::move(body);
  for (unsigned i = 0; i < count; ++i) {
    try {
      impl_->Threads.emplace_back(impl_->Body);
    } catch (const std::system_error&) {
      break;  // no more threads to be had
    }
  }
  return static_cast<unsigned>(impl_->Threads.size());
}

void ThreadGroup::Join() {
  if (!impl_) return;
  for (std::thread& t : impl_->Threads) t.join();
  impl_.reset();
}

namespace {
void OnSignal(int) { RequestStop(); }
}  // namespace

void HandleStopRequests() {
  g_stop.store(false);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  // A write under way goes on: the work stops between files, not inside one.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void StopHandling() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

#endif

ThreadGroup::ThreadGroup() = default;
ThreadGroup::~ThreadGroup() { Join(); }

}  // namespace varnok::fdi
