#pragma once
// A TCP relay on a loopback port to the Firebird server's port. While it is stopped, a client
// that connects through its port meets a refused connection, exactly as with the server down;
// once started, the same location reaches the server again. It can also lose the server's
// answers: what a client sends still reaches the server, but nothing comes back; cut
// afterwards, it leaves the client exactly where a connection that drops on the way back leaves
// it: its request done by the server, its answer never read.

#include "TestDatabase.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// A server reached through a port of the relay's own: down, up, or losing its answers.
class LoopbackRelay {
public:
    /// Picks a free loopback port; nothing listens on it until start(). By default it leads to
    /// the tests' server.
    explicit LoopbackRelay(unsigned short targetPort = serverTestPort());
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    unsigned short port() const { return m_port; }
    /// Listens and relays every new connection both ways; false when the port is taken.
    bool start();
    /// From now on the server's answers on the connections open now are read and thrown away;
    /// connections made later are relayed as usual.
    void loseAnswers();
    /// Cuts every relayed connection; new ones are still accepted (the server answers again).
    void cutConnections();
    /// Stops listening and cuts every relayed connection: the server looks down.
    void stop();

private:
    struct Link;
    void acceptLoop();

    unsigned short m_port = 0;
    unsigned short m_target;
    int m_listener = -1;
    std::atomic<bool> m_running{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
};
