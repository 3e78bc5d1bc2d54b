#pragma once
// Where an audio of the library is found: its server code, genre code and Id, written as the
// "^"-separated tag the browser's rows carry ("Srv-01^M00003^M-1A2B3C4D"), and the MIME type a
// dragged row travels as.

#include <QString>

#include <optional>

namespace kelvaro {

// The type of a dragged library row; its data is the row's tag in UTF-8.
inline constexpr char kAudioRowMimeType[] = "application/x-kelvaro-audio-row";

struct AudioRef
{
    QString server;
    QString genre;
    QString id;

    QString tag() const { return server + QLatin1Char('^') + genre + QLatin1Char('^') + id; }
    // The first three fields of a tag (a music list's row tag has more); nothing when a field is
    // missing or empty.
    static std::optional<AudioRef> fromTag(const QString& tag);

    friend bool operator==(const AudioRef&, const AudioRef&) = default;
};

} // namespace kelvaro
