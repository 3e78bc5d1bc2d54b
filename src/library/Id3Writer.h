#pragma once
// Writes the ID3 version 1 tag of an MP3 file: the 128 bytes at the end are replaced in place when
// they begin with "TAG" (any letter case), otherwise "TAG" and the record are appended; an append
// that fails is cut back, so the file never keeps half a tag. Every byte outside the tag stays.

#include <QString>

namespace kelvaro {

struct Id3v1Record;

// Texts longer than their field are cut, shorter ones padded with blanks; zero byte and track 0.
// The texts must be representable in Windows-1252 (what cannot be is written as "?" by nobody:
// the call refuses).
bool writeId3v1Tag(const QString& path, const QString& title, const QString& artist, const QString& album,
                   const Id3v1Record& kept, QString* error = nullptr);

} // namespace kelvaro
