/*
 * Builds the tag record from the three texts, each cut or padded to 30 bytes, followed by the
 * year, comment and genre copied from the kept record. It then opens the file for reading and
 * writing, and its last 128 bytes decide whether the record overwrites an existing tag or is
 * appended.
 */
#include "Id3Writer.h"

#include "Mp3Reader.h"

#include "base/Cp1252.h"

#include <QFile>

namespace kelvaro {

namespace {
QByteArray field(const QString& text, int width)
{
    // Encoding comes before cutting, so a 40-character title gives 30 bytes and a 12-character one
    // gives 12 bytes plus 18 blanks.
    QByteArray b = cp1252::encode(text).left(width);
    b.append(QByteArray(width - b.size(), ' '));
    return b;
}
} // namespace

bool writeId3v1Tag(const QString& path, const QString& title, const QString& artist, const QString& album,
                   const Id3v1Record& kept, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The texts are checked before the file is opened, so a refused text leaves the file
    // untouched.
    for (const QString* t : {&title, &artist, &album})
        if (!cp1252::representable(*t))
            return fail(QStringLiteral("\"%1\" cannot be written in the tag's character set").arg(*t));

    QByteArray record = field(title, 30) + field(artist, 30) + field(album, 30);
    record += kept.year();
    record += kept.comment();
    record += char(0); // zero byte
    record += char(0); // track
    record += char(kept.genre());

    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return fail(f.errorString());
    const qint64 size = f.size();
    bool tagged = false;
    // A file shorter than 128 bytes cannot hold a tag, so it always gets one appended.
    if (size >= 128) {
        if (!f.seek(size - 128))
            return fail(f.errorString());
        tagged = f.read(3).compare("TAG", Qt::CaseInsensitive) == 0;
    }
    if (tagged) {
        // Seeking to size − 125 skips the three "TAG" bytes, which keep their letter case.
        if (!f.seek(size - 125) || f.write(record) != record.size() || !f.flush())
            return fail(f.errorString());
        return true;
    }
    const QByteArray tag = QByteArrayLiteral("TAG") + record;
    if (!f.seek(size) || f.write(tag) != tag.size() || !f.flush()) {
        const QString why = f.errorString();
        // Resizing back to the old size removes whatever part of the tag was written.
        f.resize(size);
        return fail(why);
    }
    return true;
}

} // namespace kelvaro
