#pragma once
// A TCP relay between a client and the PostgreSQL cluster that can cut the
// connection at a chosen moment of a transaction, for tests of what the
// client does when its BEGIN or the answer to its COMMIT never arrives. It runs on its own
// thread, because the client's driver blocks while it waits for the server.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::test {

class FaultProxy {
public:
    enum class Cut {
        None,
        BeforeCommit,   // the COMMIT never reaches the server
        AfterCommit,    // the server commits, its answer never reaches the client
        BeforeBegin,    // the BEGIN, and what is sent with it, never reaches the server
    };

    // Listens on 127.0.0.1 (a free port) and relays to 127.0.0.1:targetPort.
    explicit FaultProxy(uint16_t targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    uint16_t port() const { return port_; }
    // Cuts the connection that sends the next COMMIT (or BEGIN), once.
    void cutAtNext(Cut how) { cut_ = how; }
    bool cutDone() const { return cutDone_; }
    // While false, new connections are closed at once (the server seems away).
    void setAccepting(bool on) { accepting_ = on; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool awaitingReply = false;   // AfterCommit: the COMMIT went on, its answer is held back
        std::vector<char> fromClient, fromServer;   // the last bytes seen, for a message split between reads
    };
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    uint16_t target_;
    std::atomic<Cut> cut_{Cut::None};
    std::atomic<bool> cutDone_{false};
    std::atomic<bool> accepting_{true};
    std::atomic<bool> stop_{false};
    std::vector<Pair> pairs_;
    std::thread thread_;

    void run();
    void accept();
    bool relay(Pair &p, bool fromClient);   // false: close the pair
};

} // namespace qor::test
