// kelvaroctl: the station's command-line tool.
#include "Commands.h"
#include "PrintableOutput.h"

#include "base/SystemdNotifier.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
// The warnings of the core (what a player skipped, a file it passed over) reach the terminal
// escaped like the rest of what kelvaroctl writes.
void printableMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    bool pending = false;
    QByteArray line =
        kelvaro::cli::PrintableOutput::escape(qFormatLogMessage(type, context, message).toUtf8(), pending);
    // Under systemd standard error is the journal: a message is one line there, with its priority.
    if (kelvaro::SystemdNotifier::stderrIsJournal())
        line = kelvaro::SystemdNotifier::journalPriority(type) + line.replace('\n', ' ');
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaroctl"));
    qInstallMessageHandler(printableMessage);
    kelvaro::cli::PrintableOutput stdoutDevice(stdout);
    kelvaro::cli::PrintableOutput stderrDevice(stderr);
    // What kelvaroctl says on standard error is a notice for the journal; the core's messages
    // carry their own priority.
    if (kelvaro::SystemdNotifier::stderrIsJournal())
        stderrDevice.setLinePrefix(QByteArrayLiteral("<5>"));
    QTextStream out(&stdoutDevice);
    QTextStream err(&stderrDevice);
    const int code = kelvaro::cli::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
