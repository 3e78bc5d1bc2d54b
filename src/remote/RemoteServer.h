#pragma once
// The station's network face as the process that holds the air runs it: the web server
// (WebServer) on a thread of its own, fed by the AirBridge and sending commands to AirCommands on
// the caller's (UI) thread. kelvaroctl onair and the program make one when the station turns
// the server on (or `--http` asks for it); the air goes on whether or not it starts. UI thread.

#include "HttpConnections.h"
#include "RemoteSettings.h"

#include <QObject>
#include <QThread>

namespace kelvaro {

class AirBridge;
class AirCommands;
class Station;
class WebServer;

class RemoteServer : public QObject
{
    Q_OBJECT
public:
    RemoteServer(Station& station, AirBridge& bridge, AirCommands& commands, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Starts the thread and listens; false (error set, nothing left running) when the server
    // cannot listen.
    bool start(const HttpSettings& http, const PushSettings& push, QString* error = nullptr,
               const HttpLimits& limits = {});
    void stop();
    bool running() const { return m_server != nullptr; }
    // The port listened on (the one asked for, or the one given for port 0).
    quint16 port() const { return m_port; }
    bool tls() const { return m_tls; }

    // Runs f on the server's thread with the server, and waits for it (tests, benchmarks).
    void onServerThread(const std::function<void(WebServer&)>& f);

private:
    Station& m_station;
    AirBridge& m_bridge;
    AirCommands& m_commands;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on the thread: what calls are queued to
    WebServer* m_server = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace kelvaro
