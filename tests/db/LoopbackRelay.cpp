/*
 * Relays TCP connections from a loopback port of its own to a target loopback port, with blocking
 * sockets and one thread for each direction. The constructor only learns a free port; start()
 * listens on it and runs acceptLoop on a thread, which connects each client to the target and
 * keeps the two pumps in a Link. m_links is shared with the test thread under m_mutex, and stop()
 * ends the acceptor before cutting every link.
 */
#include "LoopbackRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// Copies one direction until either side closes; drops what it reads while told to.
void pump(int from, int to, const std::atomic<bool> *drop)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closes or cut() shuts the socket down, and a negative value
        // on error; either ends this direction.
        if (n <= 0)
            break;
        // Dropped data is still read, so the sender never stalls on a full buffer; the upstream
        // pump gets a null flag and never drops.
        if (drop && drop->load())
            continue;
        ssize_t sent = 0;
        // send may take only part of the bytes; MSG_NOSIGNAL makes a closed peer fail the call
        // with -1 instead of raising SIGPIPE.
        while (sent < n) {
            const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                break;
            sent += w;
        }
        if (sent < n)
            break;
    }
    ::shutdown(to, SHUT_WR);
    ::shutdown(from, SHUT_RD);
}

} // namespace

/// One relayed connection: the client's socket, the server's, and the two pumps between them.
struct LoopbackRelay::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> loseAnswers{false};
    std::thread up;
    std::thread down;

    // Shutting both sockets down wakes each pump out of its blocking recv so the joins return;
    // closing only after both joins keeps a pump from using a closed descriptor.
    void cut()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        if (up.joinable())
            up.join();
        if (down.joinable())
            down.join();
        ::close(client);
        ::close(server);
    }
};

LoopbackRelay::LoopbackRelay(unsigned short targetPort) : m_target(targetPort)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
}

LoopbackRelay::~LoopbackRelay()
{
    stop();
}

bool LoopbackRelay::start()
{
    if (m_running || m_port == 0)
        return m_running;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(m_port);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_running = true;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void LoopbackRelay::acceptLoop()
{
    while (m_running) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            break;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(m_target);
        // With the target down, the accepted client is closed at once and the loop keeps
        // listening.
        if (::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        // Only the server-to-client pump gets the flag, so requests still reach the server while
        // answers can be lost.
        link->up = std::thread(pump, client, server, nullptr);
        link->down = std::thread(pump, server, client, &link->loseAnswers);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_links.push_back(std::move(link));
    }
}

void LoopbackRelay::loseAnswers()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &link : m_links)
        link->loseAnswers = true;
}

// Links are swapped out under the lock and joined outside it, so acceptLoop is never blocked on
// m_mutex during the joins.
void LoopbackRelay::cutConnections()
{
    std::vector<std::shared_ptr<Link>> links;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        links.swap(m_links);
    }
    for (const auto &link : links)
        link->cut();
}

void LoopbackRelay::stop()
{
    if (m_running) {
        m_running = false;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_listener = -1;
        // The acceptor is joined before cutting, so no link is added after the list is emptied.
        m_acceptor.join();
    }
    cutConnections();
}
