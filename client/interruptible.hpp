#pragma once
// Blocking calls that Ctrl-C can end, and the request/response dump files.
//
// RunInterruptible runs a task on a worker thread while the calling thread waits
// in 100 ms slices. SIGINT during the wait ends the call with `Interrupted`
// (Python's KeyboardInterrupt); the worker is cancelled (POSIX thread
// cancellation, effective at its next cancellation point) and detached, so a
// task must own everything it uses: it must not refer to the client object or
// to anything else that the caller may destroy after the call.
//
// A SIGINT is never dropped. Within the outermost SigintScope it stays
// pending: a wait that starts after it throws `Interrupted` without starting
// its task, so a caller that holds a scope across several requests sends none
// after the signal. A task whose result became ready in the slice in which the
// signal came still returns it; when the outermost scope ends with the signal
// pending and no `Interrupted` thrown for it, the signal is raised again for
// the disposition given back (Python's handler: KeyboardInterrupt once the
// call returns).
//
// A SIGINT before the first wait is not lost either: when the first waiter
// installs `OnSigint`, it takes over one that the replaced handler caught and
// has not acted on yet, through `SigintScope::caught_elsewhere` (the Python
// layer sets it to take one that Python's own handler holds while the
// interpreter is busy in a call; a program's own handler keeps its SIGINT).
// A process that ignores SIGINT keeps ignoring it: no handler is installed
// over SIG_IGN, and no wait is interrupted.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <future>
#include <ios>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace libtarro::client::utility {

/// SIGINT ended a wait. what() is "KeyboardInterrupt"; the module maps it to
/// Python's KeyboardInterrupt, so `except KeyboardInterrupt` sees Ctrl-C.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("KeyboardInterrupt") {}
};

/// Guard of the process's SIGINT handler around all waits running at one time:
/// the first waiter installs `OnSigint`, the last gives back the previous
/// disposition exactly as it was saved (handler, flags, mask), unless
/// installing failed or the disposition found was SIG_IGN (then nothing is
/// installed and nothing given back), and raises a pending SIGINT that no
/// `Throw` answered.
/// `OnSigint` goes in without SA_RESTART, as Python installs its own: a
/// blocking call that a signal interrupts must keep returning EINTR after the
/// wait, so that Python can run its handler. The handler takes no lock; it
/// only sets the flag.
class SigintScope {
public:
    SigintScope();
    ~SigintScope();
    SigintScope(SigintScope const&) = delete;
    SigintScope& operator=(SigintScope const&) = delete;

    /// True once SIGINT arrived while a wait was running; cleared when the last
    /// waiter leaves.
    static bool Interrupted() noexcept { return interrupted_.load(); }
    /// Throws `Interrupted` for the pending SIGINT, which then counts as
    /// handed on: the last waiter does not raise it again.
    [[noreturn]] static void Throw();
    /// Throws as `Throw` when SIGINT is pending; the check before a request.
    static void ThrowIfInterrupted() {
        if (Interrupted()) Throw();
    }
    /// Number of waits currently inside a scope.
    static int Waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    static void OnSigint(int signal) noexcept;

    /// Asked by the first waiter right after it installed `OnSigint`: true
    /// takes over a SIGINT that the replaced handler caught and has not acted
    /// on (it is then pending, as if `OnSigint` had caught it). Null: none.
    /// Set once, before any wait; called with the scope's mutex held.
    static inline bool (*caught_elsewhere)() noexcept = nullptr;

private:
    static std::mutex mutex_;
    static int count_;
    static std::atomic<bool> interrupted_;
    static std::atomic<bool> thrown_;
    static bool installed_;
    static struct sigaction previous_;
};

/// True on a worker of RunInterruptible once its wait was interrupted. Thread
/// cancellation must not unwind through C library frames (a transfer inside
/// libcurl), so such a task blocks with cancellation disabled and polls this
/// to end early; false on any other thread.
bool StopRequested() noexcept;

/// True on a worker of RunInterruptible, whose waiter answers a SIGINT (and
/// hands on a result that was ready in the slice of the signal); false on
/// any other thread, where a task must end on a pending SIGINT itself.
bool OnWorker() noexcept;

/// Throws `Interrupted` for a pending SIGINT found by the task itself: on a
/// worker of RunInterruptible the exception goes to its waiter, which hands it
/// on; on any other thread as `SigintScope::Throw`.
[[noreturn]] void ThrowInterrupted();

namespace detail {
/// The interrupt flag of the calling worker thread (null: none).
void SetStopFlag(std::shared_ptr<std::atomic<bool> const> flag) noexcept;

/// Inside a `catch`: throws `Interrupted` when SIGINT is pending (the failure
/// came with or after it, a transfer it cut short, say), else rethrows.
[[noreturn]] inline void RethrowUnlessInterrupted() {
    SigintScope::ThrowIfInterrupted();
    throw;
}
}  // namespace detail

/// Runs `task` (a callable returning std::string, moved into the worker) and
/// returns its result. Rethrows the task's exception after the worker has
/// ended; throws `Interrupted` when interrupted, before starting the task
/// when SIGINT is already pending, and in place of the task's exception when
/// SIGINT came before the task failed (a request it held back for the signal,
/// say).
template <class Task>
std::string RunInterruptible(Task task) {
    SigintScope scope;
    SigintScope::ThrowIfInterrupted();
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([task = std::move(task), promise = std::move(promise), stop]() mutable {
        detail::SetStopFlag(stop);
        try {
            promise.set_value(task());
        } catch (std::exception const&) {
            promise.set_exception(std::current_exception());
        }
    });
    while (!SigintScope::Interrupted()) {
        if (future.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)) ==
            std::future_status::ready) {
            break;
        }
    }
    if (future.wait_until(std::chrono::steady_clock::now()) != std::future_status::ready) {
        stop->store(true);
        pthread_cancel(worker.native_handle());
        worker.detach();
        SigintScope::Throw();
    }
    worker.join();
    try {
        return future.get();
    } catch (std::exception const&) {
        detail::RethrowUnlessInterrupted();
    }
}

/// Runs `task` (a callable returning std::string) on the calling thread, as
/// RunInterruptible runs it on a worker: not at all when SIGINT is already
/// pending, and a failure once SIGINT came is `Interrupted`. Nothing waits
/// beside the task: it must end on a pending SIGINT itself (an HTTP transfer
/// does, within a slice, at any stage).
template <class Task>
std::string RunOnCallingThread(Task const& task) {
    SigintScope scope;
    SigintScope::ThrowIfInterrupted();
    try {
        return task();
    } catch (std::exception const&) {
        detail::RethrowUnlessInterrupted();
    }
}

/// Sleeps `duration` through `sleep` (a callable taking the duration, which
/// tests may replace) on a worker, so that Ctrl-C ends the pause as it ends
/// any other wait.
template <class Sleep>
void Pause(Sleep sleep, std::chrono::milliseconds duration) {
    static_cast<void>(RunInterruptible([sleep, duration] {
        if (duration.count() > 0) sleep(duration);
        return std::string();
    }));
}

/// Writes `text` unchanged to `path` (created or truncated with mode 0).
/// Throws std::invalid_argument "embedded null byte" for a path holding a NUL
/// byte, `Interrupted` when a pending SIGINT ended the write, else
/// std::runtime_error("Failed to write file: " + path).
void WriteFile(std::string const& path, std::string const& text, std::ios_base::openmode mode);

/// Throws as WriteFile would when `path` cannot be opened for writing, so that
/// a dump can be refused before a request is sent. Leaves the file system as
/// it was: an existing file is opened without truncating, a FIFO or device is
/// only asked for write access (opening a FIFO would block without a reader,
/// or hand a waiting reader an empty stream), and a file created to find out
/// is removed again. A write may still fail later (a full device).
void CheckWritable(std::string const& path);

}  // namespace libtarro::client::utility
