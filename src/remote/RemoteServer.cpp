/*
 * Runs the WebServer on a QThread of its own. The server is created, used and deleted there
 * through a parentless QObject context moved to that thread, while RemoteServer itself stays on
 * its caller's thread. start builds the server with a blocking queued call. It then wires
 * AirBridge's changes and levels into the server, the hub's listener deltas back to the bridge,
 * and WebApi's commands to AirCommands with their answers back. stop deletes the server on its own
 * thread before ending the thread, and onServerThread is the blocking way to reach the server from
 * outside.
 */
#include "RemoteServer.h"

#include "AirBridge.h"
#include "AirCommands.h"
#include "PushHub.h"
#include "WebApi.h"
#include "WebServer.h"

namespace kelvaro {

RemoteServer::RemoteServer(Station& station, AirBridge& bridge, AirCommands& commands, QObject* parent)
    : QObject(parent), m_station(station), m_bridge(bridge), m_commands(commands)
{
    m_thread.setObjectName(QStringLiteral("kelvaro-web"));
}

RemoteServer::~RemoteServer()
{
    stop();
}

bool RemoteServer::start(const HttpSettings& http, const PushSettings& push, QString* error,
                         const HttpLimits& limits)
{
    // A second start while running returns true and keeps the first settings.
    if (m_server)
        return true;
    // The context has no parent, so it can be moved to the thread; stop deletes it.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool listening = false;
    QString why;
    // The blocking queued call lets the lambda write locals by reference, since this thread waits
    // until it has run. For the same reason, start must not be called from m_thread itself.
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_server = new WebServer(m_station, push, limits);
            listening = m_server->start(http, &why);
            if (!listening) {
                delete m_server;
                m_server = nullptr;
            }
        },
        Qt::BlockingQueuedConnection);
    // On failure m_server is already null, and stop ends the thread and deletes the context, so
    // nothing is left running.
    if (!listening) {
        stop();
        if (error)
            *error = why;
        return false;
    }
    m_tls = http.tls();
    // The port is read on the server's thread; when port 0 was asked for, this is the port the
    // system gave.
    onServerThread([this](WebServer& s) { m_port = s.port(); });
    connect(&m_bridge, &AirBridge::changed, m_server, &WebServer::airChanged);
    connect(&m_bridge, &AirBridge::levels, m_server, &WebServer::airLevels);
    AirBridge* bridge = &m_bridge;
    // The connection is direct, so the bridge's addLevelListeners runs on the server thread where
    // the hub emits.
    connect(
        &m_server->hub(), &PushHub::levelListenersChanged, &m_server->hub(),
        [bridge](int delta) { bridge->addLevelListeners(delta); }, Qt::DirectConnection);
    connect(&m_server->api(), &WebApi::commandRequested, &m_commands, &AirCommands::request);
    connect(&m_commands, &AirCommands::answered, &m_server->api(), &WebApi::commandAnswered);
    // This call comes after the connections above, so what the bridge publishes now reaches the
    // new server.
    m_bridge.publishNow();
    return true;
}

void RemoteServer::stop()
{
    // The server is deleted on its own thread, where its objects live, and this thread waits for
    // that before ending the thread.
    if (m_server) {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_server;
                m_server = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    // The context is deleted only after the thread has finished, so no queued call can still run
    // on it.
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
    delete m_context;
    m_context = nullptr;
    // The port is cleared, but m_tls keeps the last value.
    m_port = 0;
}

// f is captured by reference; the blocking call returns only after f has run. When the server is
// not running, f is never called.
void RemoteServer::onServerThread(const std::function<void(WebServer&)>& f)
{
    if (!m_server)
        return;
    QMetaObject::invokeMethod(
        m_context, [this, &f] { f(*m_server); }, Qt::BlockingQueuedConnection);
}

} // namespace kelvaro
