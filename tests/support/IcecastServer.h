#pragma once
// A throw-away Icecast server for tests: icecast2 on 127.0.0.1 at a free port, its configuration,
// logs and passwords (random) in a temporary folder of its own. Icecast refuses to run as root:
// a test run by root runs the server as "nobody". The server dies with the test process; stop()
// kills it as a crash would, start() brings it back on the same port; freeze() stops it dead
// without closing anything.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace kelvaro::test {

class IcecastServer
{
public:
    IcecastServer();
    ~IcecastServer();
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    // Whether icecast2 is installed at all.
    static bool available();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // SIGKILL; then start again, answering on the same port.
    void kill();
    bool start();
    bool running() const { return m_pid > 0; }
    // SIGSTOP and SIGCONT: a server that still holds its connections but reads none of them.
    void freeze();
    void thaw();

    quint16 port() const { return m_port; }
    QString sourcePassword() const { return m_sourcePassword; }

    // An admin page (say "/admin/stats"), its body; empty when it cannot be had in time.
    QByteArray admin(const QString& pathAndQuery, int timeoutMs = 3000) const;
    // Whether the server has a source on mount now.
    bool hasSource(const QString& mount) const;
    // Listens to mount until bytes of the stream came (or timeoutMs passed): the body, without
    // the reply's header.
    QByteArray listen(const QString& mount, int bytes, int timeoutMs = 10000) const;

private:
    bool writeConfig();
    bool waitUntilListening(int timeoutMs) const;

    QString m_folder;
    quint16 m_port = 0;
    QString m_sourcePassword, m_adminPassword;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_switchUser = false;
    pid_t m_pid = -1;
    QString m_error;
};

} // namespace kelvaro::test
