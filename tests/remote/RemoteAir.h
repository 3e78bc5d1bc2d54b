#pragma once
// A station on air for the web server's tests: eight ten-second songs by artists of their own and
// a station ID every two songs, the OnAirSession on the hand-pumped engine with its timers in
// simulated time, the bridge and the commands, and (when asked) the web server on a free port of
// 127.0.0.1. A commercial "Bakery" of 3 s in breaks at 10:30 and 11:00. Users: "dj" (music, auto/manual),
// "guest" (nothing), "user" (everything), all with password "secret12".

#include "MusicStation.h"

#include "onair/OnAirSession.h"
#include "onair/TimerDrivers.h"
#include "remote/AirBridge.h"
#include "remote/AirCommands.h"
#include "remote/RemoteServer.h"

#include <memory>

namespace kelvaro::test {

struct RemoteAir
{
    static inline const QString kPassword = QStringLiteral("secret12");
    static inline const QDateTime kStart{QDate(2026, 3, 2), QTime(10, 0)}; // a Monday

    RemoteAir();
    ~RemoteAir();

    // The web server on a free port; false when it did not start.
    bool serve(const HttpLimits& limits = {}, const PushSettings& push = {});
    QString url(const QString& path) const;
    // Runs ms of air, then lets the bridge's news reach the server.
    void advance(qint64 ms);
    // Lets queued calls between the threads run for about ms of real time.
    static void settle(int ms = 50);

    TestStation t;
    MusicStation m{t};
    QString songs, ids, spots;
    QStringList songIds;
    ManualClock clock{kStart};
    RandomSource random{7};
    std::unique_ptr<OnAirStation> s;
    std::unique_ptr<OnAirSession> session;
    std::unique_ptr<SimulatedTimers> sim;
    std::unique_ptr<AirBridge> bridge;
    std::unique_ptr<AirCommands> commands;
    std::unique_ptr<RemoteServer> web;
    qint64 total = 0, rendered = 0;
};

} // namespace kelvaro::test
