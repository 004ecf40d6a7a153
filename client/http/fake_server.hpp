#pragma once
// A real HTTP server on 127.0.0.1 for the client tests, running in a thread
// (127.0.0.2 on request, to stand for another host).
// Include only from client *_test.cpp files (it includes <httplib.h>).

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace libtarro::client::testing {

/// A TCP socket bound to a free port of 127.0.0.1 (in `port`), not yet
/// listening, for tests that speak raw bytes or need a port nobody serves.
inline int BindLoopback(int& port) {
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("loopback socket: socket failed");
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("loopback socket: bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

/// A listener on a free port of 127.0.0.1 for tests that speak raw bytes: a
/// thread accepts connections one at a time and hands each to `serve`, closing
/// it afterwards, until the listener is destroyed; `stopping()` turns true
/// first, so that a long `serve` can end early. Declare it after the state
/// that `serve` uses, so that its thread ends before that state does.
class RawListener {
public:
    explicit RawListener(std::function<void(int connection)> serve, int backlog = 16)
        : serve_(std::move(serve)) {
        fd_ = BindLoopback(port_);
        listen(fd_, backlog);
        thread_ = std::thread([this] { Accept(); });
    }
    ~RawListener() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    RawListener(RawListener const&) = delete;
    RawListener& operator=(RawListener const&) = delete;

    int port() const { return port_; }
    std::string url(std::string const& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool stopping() const { return stop_; }

private:
    void Accept() {
        while (true) {
            int const c = accept(fd_, nullptr, nullptr);
            if (c < 0 || stop_) {
                if (c >= 0) close(c);
                return;
            }
            serve_(c);
            close(c);
        }
    }

    std::function<void(int)> serve_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FakeServer {
public:
    httplib::Server server;

    /// Binds to a free port of `host` (a loopback address); handlers must be
    /// set before Start.
    explicit FakeServer(char const* host = "127.0.0.1") : host_(host) {
        port_ = server.bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("fake server: bind failed");
    }
    void Start() {
        thread_ = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~FakeServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(std::string const& path = "") const {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }

private:
    std::string host_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace libtarro::client::testing
