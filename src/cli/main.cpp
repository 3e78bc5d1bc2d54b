// kelvaroctl: the station's command-line tool.
#include "Commands.h"
#include "PrintableOutput.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
// The warnings of the core (what a player skipped, a file it passed over) reach the terminal
// escaped like the rest of what kelvaroctl writes.
void printableMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    bool pending = false;
    const QByteArray line =
        kelvaro::cli::PrintableOutput::escape(qFormatLogMessage(type, context, message).toUtf8(), pending) +
        '\n';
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
    QTextStream out(&stdoutDevice);
    QTextStream err(&stderrDevice);
    const int code = kelvaro::cli::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
