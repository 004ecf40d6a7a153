#pragma once
// A real HTTP server on 127.0.0.1 for the client tests, running in a thread
// (127.0.0.2 on request, to stand for another host).
// Include only from client *_test.cpp files (it includes <httplib.h>).

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace libtarro::client::testing {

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
