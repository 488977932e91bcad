#pragma once
// A Firebird server of the test's own, on a free loopback port, that the test may kill and
// restart without disturbing the server other tests share.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/// A private server: its own root directory (configuration, copy of the security database, lock
/// directory) and a data directory the server's user can write.
class PrivateServer {
public:
    /// Why no private server can run here (not root, no server binary...); empty when one can.
    static QString unavailableReason();

    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    /// Starts the server and waits until it accepts connections; false with error otherwise.
    bool start(QString &error);
    /// SIGKILL, as a crash or a power cut would end it; waits until it is gone.
    void kill();
    /// Asks the server to stop and waits for it.
    void stop();
    bool running() const;
    qint64 pid() const;

    int port() const { return m_port; }
    /// A directory the server can create and open databases in.
    QString dataDir() const;
    /// The client's name for a database file of this server: "localhost/PORT:" + path.
    QString location(const QString &path) const;
    /// The host part for kepo.ini's NOMSER: "localhost/PORT".
    QString serverName() const;
    /// SYSDBA's password (the same as the shared server's: the security database is a copy).
    QString adminPassword() const { return m_password; }
    /// The server's own log, for failure messages.
    QString log() const;

private:
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_password;
};
