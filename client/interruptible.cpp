#include "client/interruptible.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "core/file_path.hpp"

namespace libtarro::client::utility {

std::mutex SigintScope::mutex_;
int SigintScope::count_ = 0;
std::atomic<bool> SigintScope::interrupted_{false};
std::atomic<bool> SigintScope::thrown_{false};
bool SigintScope::installed_ = false;
struct sigaction SigintScope::previous_ {};

static_assert(std::atomic<bool>::is_always_lock_free, "the SIGINT handler sets this flag");

namespace {
thread_local std::shared_ptr<std::atomic<bool> const> stop_flag;
}  // namespace

bool StopRequested() noexcept { return stop_flag && stop_flag->load(); }

bool OnWorker() noexcept { return stop_flag != nullptr; }

void detail::SetStopFlag(std::shared_ptr<std::atomic<bool> const> flag) noexcept {
    stop_flag = std::move(flag);
}

void SigintScope::OnSigint(int) noexcept { interrupted_.store(true); }

void SigintScope::Throw() {
    thrown_.store(true);
    throw utility::Interrupted();
}

void ThrowInterrupted() {
    // A worker's waiter answers the signal; a worker that marked it answered
    // could outlive its scope and mark the next one's signal.
    if (OnWorker()) throw utility::Interrupted();
    SigintScope::Throw();
}

namespace {

bool Ignored(struct sigaction const& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

SigintScope::SigintScope() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
        installed_ = false;
        // A process that ignores SIGINT (a background job of a shell, a pool
        // worker whose parent handles Ctrl-C) asked not to be interrupted.
        if (sigaction(SIGINT, nullptr, &previous_) == 0 && !Ignored(previous_)) {
            struct sigaction ours {};
            ours.sa_handler = &SigintScope::OnSigint;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = 0;
            installed_ = sigaction(SIGINT, &ours, &previous_) == 0;
            if (installed_ && caught_elsewhere != nullptr && caught_elsewhere()) {
                interrupted_.store(true);
            }
        }
    }
    ++count_;
}

SigintScope::~SigintScope() {
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--count_ != 0) return;
        // Given back first, so that no later SIGINT sets the flag for nobody.
        if (installed_) sigaction(SIGINT, &previous_, nullptr);
        installed_ = false;
        bool const interrupted = interrupted_.exchange(false);
        bool const thrown = thrown_.exchange(false);
        pending = interrupted && !thrown;
    }
    // The signal came while a result was being returned: hand it to the
    // disposition it was meant for, outside the lock (its handler may wait).
    if (pending) raise(SIGINT);
}

void WriteFile(std::string const& path, std::string const& text, std::ios_base::openmode mode) {
    CheckPath(path);
    try {
        std::ofstream file;
        file.exceptions(std::ios_base::failbit | std::ios_base::badbit);
        file.open(path, mode | std::ios_base::out);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
    } catch (std::ios_base::failure const&) {
        // A SIGINT that ended the write (a FIFO waiting for its reader) ends
        // the call; it is not a dump that failed.
        SigintScope::ThrowIfInterrupted();
        throw std::runtime_error("Failed to write file: " + path);
    }
}

void CheckWritable(std::string const& path) {
    CheckPath(path);
    std::runtime_error const failure("Failed to write file: " + path);
    char const* const name = path.c_str();
    struct stat found {};
    if (stat(name, &found) == 0) {
        if (S_ISDIR(found.st_mode)) throw failure;
        if (!S_ISREG(found.st_mode)) {
            if (access(name, W_OK) != 0) throw failure;
            return;
        }
        int const fd = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw failure;
        close(fd);
        return;
    }
    if (errno != ENOENT) throw failure;
    int const fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EEXIST: a dangling symbolic link, or a file that appeared meanwhile;
        // the write decides.
        if (errno == EEXIST) return;
        throw failure;
    }
    close(fd);
    unlink(name);
}

}  // namespace libtarro::client::utility
