/*
 * Relays TCP between loopback clients and a target port on one background thread, and can cut a
 * single connection when its client sends a chosen transaction message. The constructor opens a
 * listener on a kernel-chosen port and starts run(), which polls the wake pipe, the listener and
 * both ends of each pair. accept() adds pairs and relay() copies bytes, watching the client side
 * for the pattern of the armed cut. The cut settings and flags are atomics set from the test
 * thread, while the pair list is used by the relay thread until the destructor joins it.
 */
#include "faultproxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::test {

namespace {
// The simple-protocol query message the driver sends to end a transaction.
constexpr char kCommit[] = {'Q', 0, 0, 0, 11, 'C', 'O', 'M', 'M', 'I', 'T', 0};
// The text of a BEGIN, whether sent as a simple query or parsed in a pipeline.
constexpr char kBegin[] = {'B', 'E', 'G', 'I', 'N', 0};
constexpr size_t kLongest = std::max(sizeof(kCommit), sizeof(kBegin));

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Loops because send may write only part; MSG_NOSIGNAL makes a closed peer return an error instead
// of raising SIGPIPE.
bool sendAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}
} // namespace

FaultProxy::FaultProxy(uint16_t targetPort) : target_(targetPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    sockaddr_in a = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0
        || ::pipe(wake_) != 0)
        throw std::runtime_error("fault proxy: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last, so run() finds the listener and the wake pipe already open.
    thread_ = std::thread([this] { run(); });
}

FaultProxy::~FaultProxy()
{
    stop_ = true;
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    for (Pair &p : pairs_) {
        ::close(p.client);
        ::close(p.server);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FaultProxy::run()
{
    while (!stop_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair &p : pairs_) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // On timeout or error the loop rechecks stop_ and builds a fresh poll set.
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        // Only the pairs that were polled have entries in fds; one accepted now waits for the next poll.
        const size_t polled = pairs_.size();
        if (fds[1].revents)
            accept();
        std::vector<size_t> dead;
        for (size_t k = 0; k < polled; ++k) {
            // Pair k's entries follow the wake pipe and the listener: client at 2+2k, server at
            // 3+2k, so pair 1 uses entries 4 and 5.
            const short fromClient = fds[2 + 2 * k].revents, fromServer = fds[3 + 2 * k].revents;
            // When the client side already failed, the server side of that pair is not read this
            // round.
            if ((fromClient && !relay(pairs_[k], true)) || (fromServer && !relay(pairs_[k], false)))
                dead.push_back(k);
        }
        // Erasing from the highest index down keeps the lower indexes in dead pointing at the
        // right pairs.
        for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
            ::close(pairs_[*it].client);
            ::close(pairs_[*it].server);
            pairs_.erase(pairs_.begin() + long(*it));
        }
    }
}

void FaultProxy::accept()
{
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0)
        return;
    // Closing the accepted socket at once makes the client see a dropped connection, as with a
    // server that is away.
    if (!accepting_) {
        ::close(client);
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_);
    // The connect blocks; if the target refuses, the client is dropped too.
    if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    pairs_.push_back({client, server, false, {}, {}});
}

bool FaultProxy::relay(Pair &p, bool fromClient)
{
    char buf[65536];
    const ssize_t n = ::recv(fromClient ? p.client : p.server, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    if (!fromClient) {
        if (p.awaitingReply) {
            // The server answered the COMMIT, so it is done there: drop the answer and the line.
            cutDone_ = true;
            return false;
        }
        return sendAll(p.client, buf, size_t(n));
    }
    // Look for the message also across the end of the previous read.
    std::vector<char> &seen = p.fromClient;
    const size_t before = seen.size();
    seen.insert(seen.end(), buf, buf + n);
    const Cut cut = cut_;
    // BeforeBegin watches for the BEGIN text; the other cuts, and None, watch for the COMMIT
    // message.
    const std::string_view pattern = cut == Cut::BeforeBegin ? std::string_view(kBegin, sizeof kBegin)
                                                             : std::string_view(kCommit, sizeof kCommit);
    const auto at = std::search(seen.begin(), seen.end(), pattern.begin(), pattern.end());
    // A match with no cut armed is only passed on.
    if (at != seen.end() && cut != Cut::None) {
        cut_ = Cut::None;
        // For BeforeCommit and BeforeBegin, the bytes of this read before the match go to the
        // server and the rest is dropped with the pair. Example: seen held 11 old bytes and the
        // match starts at index 15, so the first 4 new bytes are sent.
        if (cut != Cut::AfterCommit) {
            const size_t start = size_t(at - seen.begin());
            if (start > before)
                sendAll(p.server, buf, start - before);
            cutDone_ = true;
            return false;
        }
        // AfterCommit lets the COMMIT through and marks the pair, so the server's next answer
        // closes it.
        p.awaitingReply = true;
    }
    // Keeps the last 11 bytes, one fewer than the longer pattern, so a message split across two
    // reads is still found.
    if (seen.size() >= kLongest)
        seen.erase(seen.begin(), seen.end() - long(kLongest - 1));
    return sendAll(p.server, buf, size_t(n));
}

} // namespace qor::test
