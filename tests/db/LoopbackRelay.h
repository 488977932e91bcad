#pragma once
// A TCP relay on a loopback port to the Firebird server's port: while it is stopped, a client
// that connects through its port meets a refused connection, exactly as with the server down;
// once started, the same location reaches the server again.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

/// Stands in for a server that is down, then up, at a port of its own.
class LoopbackRelay {
public:
    /// Picks a free loopback port; nothing listens on it until start().
    explicit LoopbackRelay(unsigned short targetPort = 3050);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    unsigned short port() const { return m_port; }
    /// Listens and relays every connection to the target port; false when the port is taken.
    bool start();
    /// Stops listening and cuts every relayed connection.
    void stop();

private:
    void acceptLoop();

    unsigned short m_port = 0;
    unsigned short m_target;
    int m_listener = -1;
    std::atomic<bool> m_running{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_pumps;
};
