#pragma once
// What a remote caller may do to the air, carried out on the players through their own public
// calls, each checked against the same permission flags as the windows: the music window's
// (Music; its manual/automatic switch also AutoManual) for next, fade, stop, play, mode and the
// coming rows; the commercial window's (Commercials) for its break, stop and mode; QuickPlay and
// a message to the operator's screen for anyone logged in. Every command that reaches the air,
// and every one refused for want of a permission, is written to the activity log with who sent
// it and from where. Also the library search. UI thread.

#include "users/Permissions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace kelvaro {

class AirBridge;

// Who sent a request: a user logged in on a web page, or a script with an API token.
struct RemoteCaller
{
    QString who; // the user's id, or the token's name
    bool token = false;
    PermissionFlags flags;
    QString address; // where the request came from
};

struct CommandResult
{
    int status = 200;
    QJsonObject body;

    static CommandResult ok(const QJsonObject& body = {});
    static CommandResult error(int status, const QString& why);
};

class AirCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxMessage = 500;
    static constexpr int kMaxSearch = 200;

    explicit AirCommands(AirBridge& bridge, QObject* parent = nullptr);

    // Whose activity log takes the commands of API tokens (the user the air runs for).
    void setAirUser(std::function<QString()> user) { m_airUser = std::move(user); }

    // Runs command ("next", "fade", "stop", "play", "mode", "move", "remove", "insert", "break",
    // "quickplay", "message") with its arguments.
    CommandResult run(const QString& command, const QJsonObject& args, const RemoteCaller& caller);
    // The library's audios whose artist, title or name holds text (letter case aside), at most
    // limit (1 … kMaxSearch).
    QJsonArray search(const QString& text, int limit) const;

public Q_SLOTS:
    // A request of the web server's thread: a command, or "search" (args q and limit); answered()
    // carries the result back.
    void request(quint64 id, const QString& command, const QJsonObject& args,
                 const kelvaro::RemoteCaller& caller);

Q_SIGNALS:
    void answered(quint64 id, const kelvaro::CommandResult& result);
    // A message for the operator's screen.
    void operatorMessage(const QString& from, const QString& text);

private:
    CommandResult next();
    CommandResult fade();
    CommandResult stop(const QJsonObject& args);
    CommandResult play(const QJsonObject& args);
    CommandResult mode(const QJsonObject& args, const RemoteCaller& caller);
    CommandResult move(const QJsonObject& args);
    CommandResult remove(const QJsonObject& args);
    CommandResult insert(const QJsonObject& args);
    CommandResult startBreak();
    CommandResult quickPlay(const QJsonObject& args);
    CommandResult message(const QJsonObject& args, const RemoteCaller& caller);

    // The music player on air, or why not.
    CommandResult* musicMissing(CommandResult& out, bool onAir) const;
    // The position of a row named by uid in args[key]: 0 and the answer set when it is not a
    // coming row (unknown, gone, on air).
    int rowOf(const QJsonObject& args, const QString& key, CommandResult& out) const;
    void log(const RemoteCaller& caller, const QString& what) const;

    AirBridge& m_bridge;
    std::function<QString()> m_airUser;
};

} // namespace kelvaro

Q_DECLARE_METATYPE(kelvaro::RemoteCaller)
Q_DECLARE_METATYPE(kelvaro::CommandResult)
