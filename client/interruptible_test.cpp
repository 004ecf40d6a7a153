#include "client/interruptible.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "client/client_error.hpp"

namespace libtarro::client::utility {
namespace {

std::atomic<int> own_handler_calls{0};
std::atomic<bool> release_workers{false};
std::atomic<int> stopped_workers{0};
void OwnHandler(int) { ++own_handler_calls; }

TEST(InterruptibleTest, ReturnsTheResultOrRethrowsTheTaskError) {
    EXPECT_EQ(RunInterruptible([] { return std::string("done"); }), "done");
    struct ServiceError : ClientError {
        using ClientError::ClientError;
    };
    EXPECT_THROW(RunInterruptible([]() -> std::string { throw ServiceError("503"); }),
                 ServiceError);
}

TEST(InterruptibleTest, SigintEndsEveryRunningWaitAndRestoresTheHandler) {
    auto previous = std::signal(SIGINT, &OwnHandler);
    own_handler_calls = 0;
    // The task passes no cancellation point, so the cancelled, detached workers
    // run on until they see StopRequested (or are released below). (Cancellation
    // inside a blocking call is exercised by the Python tests; AddressSanitizer
    // misreads the forced unwind.)
    auto long_task = [] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!StopRequested() && !release_workers.load() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        if (StopRequested()) ++stopped_workers;
        return std::string("late");
    };
    std::string second_error;
    std::thread second([&] {
        try {
            RunInterruptible(long_task);
        } catch (std::runtime_error const& e) {
            second_error = e.what();
        }
    });
    std::thread signaller([] {
        // Signal once both waits run with the handler installed.
        for (int i = 0; i < 2000 && SigintScope::Waiting() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        EXPECT_EQ(current.sa_handler, &SigintScope::OnSigint);
        kill(getpid(), SIGINT);
    });
    auto start = std::chrono::steady_clock::now();
    try {
        RunInterruptible(long_task);
        ADD_FAILURE() << "not interrupted";
    } catch (Interrupted const& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    signaller.join();
    second.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(second_error, "KeyboardInterrupt");
    EXPECT_EQ(own_handler_calls.load(), 0);
    EXPECT_FALSE(StopRequested());
    for (int i = 0; i < 2000 && stopped_workers.load() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stopped_workers.load(), 2);

    // Afterwards SIGINT reaches the previous handler again, and a new wait is
    // not interrupted by the old signal.
    kill(getpid(), SIGINT);
    EXPECT_EQ(own_handler_calls.load(), 1);
    EXPECT_EQ(RunInterruptible([] { return std::string("ok"); }), "ok");
    std::signal(SIGINT, previous);
    release_workers = true;
}

/// A task that, once the caller waits in its slice, is sent SIGINT and
/// returns at once: its result is ready in the slice in which the signal came.
std::string SignalledAsItEnds() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raise(SIGINT);
    return "done";
}

// The wait looked at the flag once per slice: a result that was ready first
// was returned and the flag cleared with the last scope, so Ctrl-C was lost
// and the caller went on to its next request.
TEST(InterruptibleTest, ASigintThatComesWithTheResultIsHandedOnNeverDropped) {
    auto previous = std::signal(SIGINT, &OwnHandler);

    // Alone: the result is returned and the signal raised again for the
    // handler given back (Python's: KeyboardInterrupt once the call returns).
    own_handler_calls = 0;
    EXPECT_EQ(RunInterruptible(&SignalledAsItEnds), "done");
    EXPECT_EQ(own_handler_calls.load(), 1);

    // Within a caller's scope: the signal stays pending, the next wait throws
    // without starting its task, and the Interrupted thrown is the signal's
    // one delivery.
    own_handler_calls = 0;
    std::atomic<bool> started{false};
    {
        SigintScope const caller;
        EXPECT_EQ(RunInterruptible(&SignalledAsItEnds), "done");
        EXPECT_TRUE(SigintScope::Interrupted());
        EXPECT_THROW(RunInterruptible([&started] {
                         started = true;
                         return std::string("sent");
                     }),
                     Interrupted);
        EXPECT_THROW(SigintScope::ThrowIfInterrupted(), Interrupted);
    }
    EXPECT_FALSE(started.load());
    EXPECT_EQ(own_handler_calls.load(), 0);
    EXPECT_FALSE(SigintScope::Interrupted());
    EXPECT_EQ(RunInterruptible([] { return std::string("ok"); }), "ok");
    EXPECT_EQ(own_handler_calls.load(), 0);
    std::signal(SIGINT, previous);
}

// A task that held back its request for the signal fails with an error of its
// own in the slice of the signal; the waiter handed that error on instead of
// the interruption.
TEST(InterruptibleTest, ATaskThatFailsAfterTheSignalGivesInterrupted) {
    auto previous = std::signal(SIGINT, &OwnHandler);
    own_handler_calls = 0;
    EXPECT_THROW(RunInterruptible([]() -> std::string {
                     raise(SIGINT);
                     throw std::runtime_error("Request canceled");
                 }),
                 Interrupted);
    EXPECT_EQ(own_handler_calls.load(), 0);
    // Once, from the worker's own check: handed on by the waiter.
    EXPECT_THROW(RunInterruptible([]() -> std::string {
                     raise(SIGINT);
                     ThrowInterrupted();
                 }),
                 Interrupted);
    EXPECT_EQ(own_handler_calls.load(), 0);
    std::signal(SIGINT, previous);
}

// A SIGINT that Python's handler caught while the call held the interpreter
// lock stayed with Python until the call returned: every request went out.
TEST(InterruptibleTest, TheFirstWaitTakesOverASigintCaughtBeforeIt) {
    static std::atomic<int> asked{0};
    static std::atomic<bool> caught{true};
    SigintScope::caught_elsewhere = []() noexcept {
        ++asked;
        return caught.exchange(false);
    };
    auto previous = std::signal(SIGINT, &OwnHandler);
    own_handler_calls = 0;
    std::atomic<bool> started{false};
    {
        SigintScope const caller;
        EXPECT_TRUE(SigintScope::Interrupted());
        EXPECT_THROW(RunInterruptible([&started] {
                         started = true;
                         return std::string("sent");
                     }),
                     Interrupted);
    }
    EXPECT_FALSE(started.load());
    EXPECT_EQ(asked.load(), 1);  // by the first waiter only
    EXPECT_EQ(own_handler_calls.load(), 0);
    EXPECT_EQ(RunInterruptible([] { return std::string("ok"); }), "ok");
    EXPECT_EQ(asked.load(), 2);
    SigintScope::caught_elsewhere = nullptr;
    std::signal(SIGINT, previous);
}

// Installed over SIG_IGN, the handler interrupted the solves of a process
// that had asked to ignore SIGINT (a background job, a pool worker).
TEST(InterruptibleTest, AnIgnoredSigintStaysIgnored) {
    static std::atomic<int> asked{0};
    SigintScope::caught_elsewhere = []() noexcept {
        ++asked;
        return true;
    };
    auto previous = std::signal(SIGINT, SIG_IGN);
    struct sigaction during {};
    EXPECT_EQ(RunInterruptible([&during] {
                  sigaction(SIGINT, nullptr, &during);
                  raise(SIGINT);
                  std::this_thread::sleep_for(std::chrono::milliseconds(250));
                  return std::string("done");
              }),
              "done");
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    EXPECT_FALSE(SigintScope::Interrupted());
    EXPECT_EQ(asked.load(), 0);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    SigintScope::caught_elsewhere = nullptr;
    std::signal(SIGINT, previous);
}

void OwnAction(int, siginfo_t*, void*) { ++own_handler_calls; }

// Restoring with std::signal would hand back the handler alone, and with
// SA_RESTART: a read blocked in Python's main thread would then never return
// to run Python's handler, so Ctrl-C would stop working after the first wait.
TEST(InterruptibleTest, AWaitGivesBackThePreviousSigactionExactly) {
    struct sigaction given {};
    given.sa_sigaction = &OwnAction;
    given.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&given.sa_mask);
    sigaddset(&given.sa_mask, SIGUSR2);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGINT, &given, &saved), 0);
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);

    struct sigaction during {};
    EXPECT_EQ(RunInterruptible([&during] {
                  sigaction(SIGINT, nullptr, &during);
                  return std::string("ok");
              }),
              "ok");
    EXPECT_EQ(during.sa_handler, &SigintScope::OnSigint);
    EXPECT_EQ(during.sa_flags & SA_RESTART, 0);

    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, &OwnAction);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
    for (int s = 1; s < SIGRTMIN; ++s) {
        EXPECT_EQ(sigismember(&after.sa_mask, s), sigismember(&before.sa_mask, s)) << s;
    }
    sigaction(SIGINT, &saved, nullptr);
}

TEST(InterruptibleTest, WriteFileReplacesOrFailsWithThePath) {
    auto path = std::filesystem::temp_directory_path() /
                ("kestrin_dump_" + std::to_string(getpid()) + ".json");
    WriteFile(path.string(), "first, longer text", std::ios_base::openmode{});
    std::string text("{\"a\":1}\n\x00z", 10);
    WriteFile(path.string(), text, std::ios_base::openmode{});
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), text);
    std::filesystem::remove(path);

    std::string bad = "/nonexistent_dir_kestrin/x.json";
    try {
        WriteFile(bad, "x", std::ios_base::openmode{});
        ADD_FAILURE();
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(e.what(), "Failed to write file: " + bad);
    }
}

// The check runs before every request with a dump set: it must neither block
// on a FIFO nobody reads yet nor hand a waiting reader an empty stream, and it
// must not truncate or leave behind a file.
TEST(InterruptibleTest, CheckWritableChangesNothing) {
    auto const dir =
        std::filesystem::temp_directory_path() / ("kestrin_check_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string const fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto unread = std::async(std::launch::async, [&] { CheckWritable(fifo); });
    if (unread.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on a FIFO without a reader";
        close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    unread.get();

    auto reader = std::async(std::launch::async, [&] {
        std::ifstream in(fifo, std::ios_base::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    CheckWritable(fifo);
    WriteFile(fifo, "dump", std::ios_base::openmode{});
    EXPECT_EQ(reader.get(), "dump");

    std::string const kept = (dir / "kept").string();
    WriteFile(kept, "earlier", std::ios_base::openmode{});
    CheckWritable(kept);
    CheckWritable((dir / "new").string());
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace libtarro::client::utility
