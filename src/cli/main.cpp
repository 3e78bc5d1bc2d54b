// kelvaroctl: the station's command-line tool.
#include "Commands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaroctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = kelvaro::cli::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
