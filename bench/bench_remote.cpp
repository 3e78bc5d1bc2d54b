// The web server under load beside the air: the bench station on air in real time on the null
// output (kelvaroctl onair), once without the server and once with it serving 500 WebSocket
// listeners that take the levels and 50 API requests a second. Printed: whether the air ran dry,
// the output callback's time with the server against without (the output thread's processor
// time, ratio), what the process as a whole spends more (share of one core), the API's 99th
// percentile answer time and the memory each listener costs.
//   bench_remote KELVAROCTL [SECONDS]    each run SECONDS long (default 60)
#include "OnAirStation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kelvaro;

namespace {

constexpr int kListeners = 500;
constexpr int kRequestsPerSecond = 50;
const QDate kDay = QDate::currentDate();

// Processor time in seconds, read from /proc: the whole process, or one of its threads by name.
double processSeconds(qint64 pid)
{
    // Returns -1 when the stat file cannot be opened, for instance once the process has gone.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // The name in the stat line sits in parentheses and may hold spaces, so the fields are split
    // from two characters past the last ')', which skips the ") " and leaves the state field at
    // index 0.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields; after the name the list starts at the 3rd.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Walks the process's threads and matches each one's comm against name; Linux cuts comm at 15
// characters, and "kelvaro-output" fits within that. Returns -1 when no such thread exists yet,
// which waitForAir uses to tell whether the output thread has started.
double threadSeconds(qint64 pid, const QByteArray& name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile sched(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        // If a matching thread's schedstat cannot be opened, the loop goes on to the next thread.
        if (sched.open(QIODevice::ReadOnly))
            return sched.readAll().split(' ').value(0).toDouble() / 1e9; // nanoseconds on a processor
    }
    return -1;
}

// VmRSS is given in kB, so "VmRSS:   204800 kB" gives 200 MB; returns 0 when the file or the line
// is missing.
double residentMB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs a local event loop for ms milliseconds so that sockets, replies and timers keep working
// while main waits; a plain sleep would stall them all.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Listening on port 0 lets the system choose a port; the probe stops listening when it goes out of
// scope, and kelvaroctl is then handed that number.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The figures of one run. underruns stays -1 unless /metrics was read, which only the run with the
// server does.
struct Run
{
    bool ok = false;
    double callback = 0; // the output thread's processor seconds
    double process = 0;  // the process's
    double seconds = 0;  // wall time measured
    double memoryBefore = 0, memoryAfter = 0;
    int listeners = 0;
    // Holds only the answers without a network error; failed ones are counted in failedRequests
    // instead.
    std::vector<double> answersMs;
    int failedRequests = 0;
    double underruns = -1;
    QString problem;
};

class Air
{
public:
    // A port of 0 passes no --http, so that run has no web server. Its stdout is discarded and its
    // stderr goes through to this process's.
    Air(const QString& kelvaroctl, const QString& station, quint16 port)
    {
        QStringList args{QStringLiteral("--station"), station, QStringLiteral("onair"),
                         QStringLiteral("--device"), QStringLiteral("null")};
        if (port)
            args << QStringLiteral("--http") << QStringLiteral("127.0.0.1:%1").arg(port);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(kelvaroctl, args);
        m_process.waitForStarted();
    }
    // Stops the air, waiting up to 10 s before killing it, so that the first run's station has
    // ended before the second starts on the same folder.
    ~Air()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Waits (up to 20 s) until the output thread of the air exists and has been running a while.
bool waitForAir(const Air& air)
{
    // At most 200 polls of 100 ms, about 20 s, and it stops early if the process has exited.
    for (int i = 0; i < 200 && air.running(); ++i) {
        if (threadSeconds(air.pid(), "kelvaro-output") >= 0) {
            pump(3000); // the first song decoded, the web server up
            // Checks again after the 3 s wait, so an air that died meanwhile counts as not
            // started.
            return air.running();
        }
        pump(100);
    }
    return false;
}

Run runAir(const QString& kelvaroctl, const QString& station, int seconds, bool server,
           const QByteArray& token)
{
    Run r;
    // The plain run passes 0, so Air starts without the web server.
    const quint16 port = server ? freePort() : 0;
    Air air(kelvaroctl, station, port);
    if (!waitForAir(air)) {
        r.problem = QStringLiteral("the air did not start");
        return r;
    }
    QTextStream progress(stderr);
    progress << (server ? "on air with the web server" : "on air without the web server") << Qt::endl;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QNetworkAccessManager http;
    QTimer requests;
    QElapsedTimer clock;
    const QStringList paths{QStringLiteral("nowplaying"), QStringLiteral("status"), QStringLiteral("queue"),
                            QStringLiteral("schedule")};
    int sent = 0;
    if (server) {
        r.memoryBefore = residentMB(air.pid());
        for (int i = 0; i < kListeners; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket* s = socket.get();
            // Each connected socket counts itself and asks for the levels; r is captured by
            // reference and outlives the sockets, which are cleared before runAir returns.
            QObject::connect(s, &QWebSocket::connected, s, [s, &r] {
                ++r.listeners;
                s->sendTextMessage(QStringLiteral("{\"levels\": true}"));
            });
            QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port)));
            request.setRawHeader("Authorization", "Bearer " + token);
            s->open(request);
            sockets.push_back(std::move(socket));
            // Pauses 50 ms after every 50 sockets, ten pauses for 500, so handshakes go on while
            // the rest are opened.
            if (i % 50 == 49)
                pump(50);
        }
        // Waits up to 100 × 100 ms, about 10 s, for every listener, and then goes on with however
        // many have connected.
        for (int i = 0; i < 100 && r.listeners < kListeners; ++i)
            pump(100);
        progress << r.listeners << " listeners connected" << Qt::endl;
        // The 2 s settle lets the listeners' state build up before memoryAfter is read.
        pump(2000);
        r.memoryAfter = residentMB(air.pid());
        QObject::connect(&requests, &QTimer::timeout, &http, [&] {
            // Requests cycle through the four paths: sent 0 asks nowplaying, 1 status, 3 schedule,
            // and 4 nowplaying again.
            QNetworkRequest request(QUrl(base + QStringLiteral("/api/v1/") + paths[sent++ % paths.size()]));
            request.setRawHeader("Authorization", "Bearer " + token);
            // Held by shared pointer because the timer must live on past this handler, inside the
            // finished handler that reads it.
            auto started = std::make_shared<QElapsedTimer>();
            started->start();
            QNetworkReply* reply = http.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, started, &r] {
                if (reply->error() == QNetworkReply::NoError)
                    r.answersMs.push_back(double(started->nsecsElapsed()) / 1e6);
                else
                    ++r.failedRequests;
                reply->deleteLater();
            });
        });
        // 1000 / 50 gives a 20 ms interval, that is 50 requests a second.
        requests.start(1000 / kRequestsPerSecond);
    }
    // The processor readings start only once the listeners are connected, so both deltas cover the
    // steady load alone.
    const double callbackBefore = threadSeconds(air.pid(), "kelvaro-output");
    const double processBefore = processSeconds(air.pid());
    clock.start();
    pump(seconds * 1000);
    r.callback = threadSeconds(air.pid(), "kelvaro-output") - callbackBefore;
    r.process = processSeconds(air.pid()) - processBefore;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    // Stopped right after the measured window, so that no new requests overlap the /metrics read.
    requests.stop();
    if (server) {
        QNetworkRequest request(QUrl(base + QStringLiteral("/metrics")));
        QNetworkReply* reply = http.get(request);
        // Waits up to 100 × 50 ms, about 5 s, for the metrics reply.
        for (int i = 0; i < 100 && !reply->isFinished(); ++i)
            pump(50);
        for (const QByteArray& line : reply->readAll().split('\n'))
            if (line.startsWith("kelvaro_underruns_total "))
                r.underruns = line.mid(24).toDouble();
        delete reply;
    }
    // The run counts only if the air is still running at its end.
    r.ok = air.running();
    if (!r.ok)
        r.problem = QStringLiteral("the air ended during the run");
    // Closes the listeners while the air is still up; the Air is destroyed only afterwards, on
    // return.
    sockets.clear();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out << "usage: bench_remote KELVAROCTL [SECONDS]" << Qt::endl;
        return 2;
    }
    const QString kelvaroctl = args[1];
    // A run lasts at least 10 s: "5" gives 10, and text that is not a number gives toInt 0 and so
    // also 10.
    const int seconds = args.size() > 2 ? qMax(10, args[2].toInt()) : 60;
    QTemporaryDir temp;
    bench::OnAirShape shape;
    shape.scheduleDays = {kDay, kDay.addDays(1)};
    if (!bench::makeOnAirStation(temp.path(), shape, &out)) {
        out << "cannot build the benchmark station" << Qt::endl;
        return 1;
    }
    // The secret that token add prints on stdout becomes the bearer token for both the WebSocket
    // listeners and the API requests.
    QProcess token;
    token.start(kelvaroctl,
                {QStringLiteral("--station"), temp.path(), QStringLiteral("token"), QStringLiteral("add"),
                 QStringLiteral("bench"), QStringLiteral("--flags"), QStringLiteral("none")});
    token.waitForFinished();
    const QByteArray secret = token.readAllStandardOutput().trimmed();
    if (token.exitCode() != 0 || secret.isEmpty()) {
        out << "kelvaroctl token add failed: " << token.readAllStandardError() << Qt::endl;
        return 1;
    }

    // Both runs use the same station, first without the server and then with it.
    const Run plain = runAir(kelvaroctl, temp.path(), seconds, false, secret);
    const Run served = runAir(kelvaroctl, temp.path(), seconds, true, secret);
    for (const Run* r : {&plain, &served})
        if (!r->ok) {
            out << "bench_remote: " << r->problem << Qt::endl;
            return 1;
        }
    std::vector<double> answers = served.answersMs;
    std::sort(answers.begin(), answers.end());
    // The index is size × 99 / 100, capped at the last element: 3000 answers use index 2970, and
    // 50 answers use 49, the largest. With no answers it is -1.
    const double p99 =
        answers.empty() ? -1 : answers[std::min(answers.size() - 1, answers.size() * 99 / 100)];
    // The difference of core shares in percent: 0.12 and 0.09 processor seconds per wall second
    // give a growth of 3.00.
    const double growth = 100.0 * (served.process / served.seconds - plain.process / plain.seconds);

    out << "Web server with " << served.listeners << " WebSocket listeners taking the levels and "
        << kRequestsPerSecond << " API requests a second, " << seconds
        << " s against the air alone:" << Qt::endl;
    out << "  underruns: " << served.underruns << " (target 0)" << Qt::endl;
    // Each callback time is divided by its run's own wall time, so runs of slightly different
    // length still compare.
    out << "  output callback " << QString::number(served.callback * 1000 / served.seconds, 'f', 2)
        << " ms/s against " << QString::number(plain.callback * 1000 / plain.seconds, 'f', 2)
        << " ms/s, ratio "
        << QString::number(served.callback / served.seconds / (plain.callback / plain.seconds), 'f', 2)
        << " (target <= 1.05)" << Qt::endl;
    out << "  process " << QString::number(100.0 * served.process / served.seconds, 'f', 2)
        << "% of a core against " << QString::number(100.0 * plain.process / plain.seconds, 'f', 2)
        << "%: grows by " << QString::number(growth, 'f', 2) << "% of a core (target < 5%)" << Qt::endl;
    out << "  API answers: " << answers.size() << ", failed " << served.failedRequests << ", p99 "
        << QString::number(p99, 'f', 1) << " ms (target < 20 ms), ratio "
        << QString::number(p99 / 20.0, 'f', 2) << Qt::endl;
    // The resident growth in MB × 1024 gives KB, split over the listeners; qMax keeps the divisor
    // at least 1 when none connected.
    out << "  memory per listener: "
        << QString::number((served.memoryAfter - served.memoryBefore) * 1024 / qMax(1, served.listeners), 'f',
                           1)
        << " KB (" << QString::number(served.memoryBefore, 'f', 1) << " MB before the listeners, "
        << QString::number(served.memoryAfter, 'f', 1) << " MB with them)" << Qt::endl;
    return 0;
}
