/*
 * Runs a private icecast2 process for tests and talks to it over plain HTTP on 127.0.0.1. The
 * constructor picks the server's user, makes the temporary folder, random passwords and a port,
 * writes the configuration and calls start(), which forks, execs and polls until the port accepts
 * connections. kill(), start(), freeze() and thaw() act on the one child in m_pid. admin(),
 * hasSource() and listen() each open a fresh connection through request() and keep only the
 * reply's body. Any failure leaves its text in m_error, which a later successful start() clears.
 */
#include "IcecastServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvaro::test {

namespace {

QString icecastBinary()
{
    return QStandardPaths::findExecutable(QStringLiteral("icecast2"));
}

QString randomWord()
{
    // A 64-bit random number written in base 36: at most 13 digits and lower-case letters, safe to
    // put into the XML unescaped.
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

quint16 freePort()
{
    // Port 0 lets the system choose a free port; the probe closes when it goes out of scope, so
    // icecast2 can bind that port next.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A request over a fresh connection; the whole reply, as much as came before the time ran out.
QByteArray request(quint16 port, const QByteArray& text, int wantBytes, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(text);
    QElapsedTimer t;
    t.start();
    QByteArray reply;
    // A negative wantBytes reads until the time runs out or the server closes the connection.
    while (t.elapsed() < timeoutMs && (wantBytes < 0 || reply.size() < wantBytes)) {
        // The wait is at least 1 ms, because a zero or negative time would not wait for the
        // remaining data.
        if (socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - t.elapsed()))))
            reply += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    // Picks up bytes that were buffered after the loop stopped, whether on the byte count or on a
    // closed socket.
    reply += socket.readAll();
    return reply;
}

QByteArray bodyOf(const QByteArray& reply)
{
    // The body starts after the first blank line; a reply with no complete header gives an empty
    // body.
    const qsizetype end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

} // namespace

bool IcecastServer::available()
{
    return !icecastBinary().isEmpty();
}

IcecastServer::IcecastServer()
{
    if (!available()) {
        m_error = QStringLiteral("icecast2 is not installed");
        return;
    }
    // Icecast refuses to run as root, so a root test hands the folder, the configuration and the
    // process to "nobody".
    m_switchUser = geteuid() == 0;
    if (m_switchUser) {
        const passwd* pw = getpwnam("nobody");
        if (!pw) {
            m_error = QStringLiteral("running as root, and there is no user nobody to run icecast2");
            return;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    }
    // mkdtemp replaces the XXXXXX in place, which is why the path is held in a writable byte
    // array.
    QByteArray folder = QByteArrayLiteral("/tmp/kelvaro-icecast-XXXXXX");
    if (!mkdtemp(folder.data())) {
        m_error = QStringLiteral("cannot make the server's folder");
        return;
    }
    m_folder = QString::fromLocal8Bit(folder);
    // The server's user has to write its logs into this folder.
    if (m_switchUser && chown(folder.constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("cannot hand the server's folder to its user");
        return;
    }
    m_sourcePassword = randomWord();
    m_adminPassword = randomWord();
    m_port = freePort();
    // Every early return above and here leaves m_error set and no process running.
    if (!writeConfig())
        return;
    start();
}

IcecastServer::~IcecastServer()
{
    // The process has to be reaped before its folder is removed under it.
    kill();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

bool IcecastServer::writeConfig()
{
    // %2 fills both the relay and the admin password; the admin user is "admin", as admin()
    // expects.
    const QString config = QStringLiteral(R"(<icecast>
  <location>test</location>
  <admin>test@localhost</admin>
  <limits>
    <clients>20</clients><sources>4</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>10</source-timeout><burst-size>16384</burst-size>
  </limits>
  <authentication>
    <source-password>%1</source-password>
    <relay-password>%2</relay-password>
    <admin-user>admin</admin-user>
    <admin-password>%2</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>%3</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths>
    <basedir>%4</basedir><logdir>%4</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot></security>
</icecast>
)")
                               .arg(m_sourcePassword, m_adminPassword, QString::number(m_port), m_folder);
    const QString path = m_folder + QStringLiteral("/icecast.xml");
    QFile f(path);
    // The file is created readable and writable by its owner only, since it holds the passwords.
    if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner) || f.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    f.close();
    // Owner-only rights would otherwise keep "nobody" from reading its own configuration.
    if (m_switchUser && chown(path.toLocal8Bit().constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("cannot hand the configuration to the server's user");
        return false;
    }
    return true;
}

bool IcecastServer::start()
{
    // start() does nothing while a child is running, so it can be called again safely.
    if (m_pid > 0)
        return true;
    // All byte strings are built before fork, so the child only uses buffers that already exist.
    const QByteArray binary = icecastBinary().toLocal8Bit();
    const QByteArray config = (m_folder + QStringLiteral("/icecast.xml")).toLocal8Bit();
    const QByteArray log = (m_folder + QStringLiteral("/stdout.log")).toLocal8Bit();
    const QByteArray dir = m_folder.toLocal8Bit();
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = QStringLiteral("cannot start icecast2");
        return false;
    }
    if (pid == 0) {
        // The child: only calls that are safe after fork.
        if (m_switchUser && (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0))
            _exit(126);
        // Set after the user switch, because Linux clears the parent-death signal when the
        // credentials change.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            // Both stdout and stderr of icecast2 go into stdout.log in its folder.
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (chdir(dir.constData()) != 0)
            _exit(126);
        execl(binary.constData(), binary.constData(), "-c", config.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    // On failure, the last 500 bytes of icecast2's error log become the error text.
    if (!waitUntilListening(10000)) {
        QFile errors(m_folder + QStringLiteral("/error.log"));
        errors.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("icecast2 did not start listening: ") +
                  QString::fromLocal8Bit(errors.readAll().right(500));
        kill();
        return false;
    }
    // Clears an error left by an earlier failed start, so ok() is true again.
    m_error.clear();
    return true;
}

void IcecastServer::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The port and the configuration stay the same, so start() brings the server back on the same
    // port.
    m_pid = -1;
}

void IcecastServer::freeze()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void IcecastServer::thaw()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

bool IcecastServer::waitUntilListening(int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        int status = 0;
        // WNOHANG only checks whether the child has already exited; it never blocks.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            return false; // it died
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        // Each attempt costs at most 200 ms of connecting plus a 50 ms pause.
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

QByteArray IcecastServer::admin(const QString& pathAndQuery, int timeoutMs) const
{
    // HTTP Basic authentication: the base64 of "admin:<admin password>".
    const QByteArray auth = (QStringLiteral("admin:") + m_adminPassword).toUtf8().toBase64();
    const QByteArray reply = request(
        m_port, "GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nAuthorization: Basic " + auth + "\r\n\r\n", -1,
        timeoutMs);
    return bodyOf(reply);
}

bool IcecastServer::hasSource(const QString& mount) const
{
    // A plain text search of the mounts list for the source's opening tag.
    return admin(QStringLiteral("/admin/listmounts")).contains("<source mount=\"" + mount.toUtf8() + "\"");
}

QByteArray IcecastServer::listen(const QString& mount, int bytes, int timeoutMs) const
{
    QByteArray reply =
        request(m_port, "GET " + mount.toUtf8() + " HTTP/1.0\r\n\r\n", bytes + 4096, timeoutMs);
    return bodyOf(reply).left(bytes);
}

} // namespace kelvaro::test
