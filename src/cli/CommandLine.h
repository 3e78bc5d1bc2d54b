#pragma once
// kelvaroctl's command line before a command runs: the options every command takes and each
// command's own, checked with QCommandLineParser. --help and --version answer on every command,
// an option the command does not know is named (exit 2), and what the command gets has every
// value in one spelling: "--name=value" becomes "--name value", --station is taken out.

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace kelvaro::cli {

// The command words kelvaroctl knows, and whether one is among them.
QStringList commandNames();

// The options before the command word: --station DIR, --user ID (as if written after the
// command), --help, --version.
struct GlobalArguments
{
    // Set when the answer is given already: help, the version, or a wrong command line.
    std::optional<int> exitCode;
    std::optional<QString> station;
    std::optional<QString> user;
    // The command word and what follows it (empty: no command).
    QStringList command;
};
// usage: the whole help, printed for --help and after a mistake.
GlobalArguments parseGlobalArguments(const QStringList& arguments, const QString& usage, QTextStream& out,
                                     QTextStream& err);

// One command's arguments once checked.
struct CommandArguments
{
    std::optional<int> exitCode;
    // The arguments as the command reads them, in their order.
    QStringList args;
    // --station given after the command word.
    std::optional<QString> station;
};
// command: a known command word; args: what follows it; usage: the whole help, from which a
// command without a help of its own takes its lines.
CommandArguments parseCommandArguments(const QString& command, const QStringList& args, const QString& usage,
                                       QTextStream& out, QTextStream& err);

// `kelvaroctl COMMAND --help`: the command's own text, else its lines of the whole help; the
// options every command takes after it.
QString commandHelp(const QString& command, const QString& usage);

// "kelvaroctl 0.1.0"
QString versionLine();

} // namespace kelvaro::cli
