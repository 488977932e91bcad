#pragma once
// A TCP relay on a loopback port to the Firebird server, which can lose the server's answers:
// what a client sends still reaches the server, but nothing comes back. Cut afterwards, it
// leaves the client exactly where a connection that drops on the way back leaves it: its
// request done by the server, its answer never read.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// A server reached through a port of the relay's own, whose answers can be lost.
class AnswerRelay {
public:
    /// Picks a free loopback port; nothing listens on it until start().
    explicit AnswerRelay(unsigned short targetPort = 3050);
    ~AnswerRelay();
    AnswerRelay(const AnswerRelay &) = delete;
    AnswerRelay &operator=(const AnswerRelay &) = delete;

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
