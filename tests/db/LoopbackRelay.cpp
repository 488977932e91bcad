#include "LoopbackRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Copies one direction until either side closes, then closes both for writing.
void pump(int from, int to) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        ssize_t sent = 0;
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

LoopbackRelay::LoopbackRelay(unsigned short targetPort) : m_target(targetPort) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
}

LoopbackRelay::~LoopbackRelay() {
    stop();
}

bool LoopbackRelay::start() {
    if (m_running || m_port == 0)
        return m_running;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(m_port);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_running = true;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void LoopbackRelay::acceptLoop() {
    while (m_running) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            break;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(m_target);
        if (::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.push_back(client);
        m_sockets.push_back(server);
        m_pumps.emplace_back(pump, client, server);
        m_pumps.emplace_back(pump, server, client);
    }
}

void LoopbackRelay::stop() {
    if (!m_running)
        return;
    m_running = false;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_listener = -1;
    m_acceptor.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int s : m_sockets)
        ::shutdown(s, SHUT_RDWR);
    for (std::thread &t : m_pumps)
        t.join();
    for (int s : m_sockets)
        ::close(s);
    m_sockets.clear();
    m_pumps.clear();
}
