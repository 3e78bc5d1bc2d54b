/*
 * Resolves the Icecast source password. When no file is configured it comes from the environment
 * variable; otherwise it is the first line of the named file, with relative paths taken against
 * the station's data folder. Each refusal goes through fail, which fills error when one is given
 * and returns nothing.
 */
#include "StreamPassword.h"

#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kelvaro {

namespace {
constexpr qint64 kMaxPasswordFileBytes = 4096;

std::optional<QString> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}
} // namespace

std::optional<QString> readStreamPassword(const StationFolder& station, const StreamConfig& config,
                                          QString* error)
{
    if (config.passwordFile.isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable(StreamConfig::kPasswordVariable);
        if (fromEnvironment.isEmpty())
            return fail(error,
                        QStringLiteral("no source password: name a file in stream/passwordFile or set %1")
                            .arg(QLatin1String(StreamConfig::kPasswordVariable)));
        // The environment's value is used as it stands, without trimming.
        return fromEnvironment;
    }
    const QString path = QDir::isAbsolutePath(config.passwordFile) ? config.passwordFile
                                                                   : station.dataFile(config.passwordFile);
    // Opened first and checked on the open file, so what is checked is what is read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            error,
            QStringLiteral("the stream's password file %1 cannot be read: %2").arg(path, file.errorString()));
    struct stat st
    {
    };
    // Checked with fstat on the open descriptor, so fifos, directories and devices are refused.
    if (fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, QStringLiteral("the stream's password file %1 is not a regular file").arg(path));
    // Either read bit, for the group or for others, refuses the file.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        return fail(error,
                    QStringLiteral("the stream's password file %1 can be read by others: it must be readable "
                                   "by the station's user only (chmod 600)")
                        .arg(path));
    if (st.st_size > kMaxPasswordFileBytes)
        return fail(error,
                    QStringLiteral("the stream's password file %1 is too long for a password").arg(path));
    // Only the first line is used; any later lines are ignored.
    const QByteArray firstLine = file.readLine(kMaxPasswordFileBytes + 1);
    QString password = QString::fromUtf8(firstLine);
    // Both CR and LF are stripped, so a file saved with CRLF endings gives the same password,
    // while trailing spaces stay part of it.
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    // A file holding only a line ending ends up empty here and is refused.
    if (password.isEmpty())
        return fail(error, QStringLiteral("the stream's password file %1 holds no password").arg(path));
    return password;
}

} // namespace kelvaro
