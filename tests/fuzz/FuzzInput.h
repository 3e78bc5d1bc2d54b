#pragma once
// What every fuzz target shares: a scratch station folder for readers that take a path, and the
// check that makes a broken promise a crash libFuzzer keeps.

#include "storage/StationFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kelvaro::fuzz {

// The station folder the inputs are written into, made once per process (with data/).
inline const StationFolder& station()
{
    static QTemporaryDir dir;
    static const StationFolder folder = [] {
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        return StationFolder(dir.path());
    }();
    return folder;
}

// Writes the input as the file at path, replacing what was there.
inline QString write(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A promise of the reader that does not hold: reported and kept by libFuzzer as a crash.
inline void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz: broken: %s\n", what);
        std::abort();
    }
}

} // namespace kelvaro::fuzz
