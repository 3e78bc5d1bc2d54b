/*
 * Builds QJsonObject views of station settings, a server record, weather settings, the values read
 * through cls_IdTag, a library audio and a file's tags. Each function holds no state and builds
 * its object afresh. Keys copy the field or accessor names, so the output lines up with the
 * records. Only the AudioTags view adds keys conditionally and summarises binary data instead of
 * copying it.
 */
#include "JsonViews.h"

#include "library/AudioTags.h"
#include "library/LibraryModel.h"
#include "library/Mp3Reader.h"
#include "storage/SettingsFiles.h"

namespace kelvaro {

// Every settings field maps to a key of the same name, including the four Reserved fields, so a
// consumer sees the whole structure.
QJsonObject toJson(const Settings& s)
{
    return QJsonObject{
        {QStringLiteral("QuickInfo"), s.QuickInfo},
        {QStringLiteral("AuditCommercials"), s.AuditCommercials},
        {QStringLiteral("AuditMusic"), s.AuditMusic},
        {QStringLiteral("MainServerCode"), s.MainServerCode},
        {QStringLiteral("IdentGenre"), s.IdentGenre},
        {QStringLiteral("PlayOverGenre"), s.PlayOverGenre},
        {QStringLiteral("Reserved1"), s.Reserved1},
        {QStringLiteral("Reserved2"), s.Reserved2},
        {QStringLiteral("Reserved3"), s.Reserved3},
        {QStringLiteral("Reserved4"), s.Reserved4},
        {QStringLiteral("AirDevice"), s.AirDevice},
        {QStringLiteral("CueDevice"), s.CueDevice},
        {QStringLiteral("BlockMinutes"), s.BlockMinutes},
        {QStringLiteral("MusicProgramType"), s.MusicProgramType},
        {QStringLiteral("MaxBreakMinutes"), s.MaxBreakMinutes},
        {QStringLiteral("TimeAnnounceMinutes"), s.TimeAnnounceMinutes},
        {QStringLiteral("IdentEverySongs"), s.IdentEverySongs},
        {QStringLiteral("CrossFadeSeconds"), s.CrossFadeSeconds},
        {QStringLiteral("JinglesPerIdent"), s.JinglesPerIdent},
        {QStringLiteral("PlayOverOnSong"), s.PlayOverOnSong},
        {QStringLiteral("RepeatAfterMinutes"), s.RepeatAfterMinutes},
        {QStringLiteral("CommercialScheduleType"), s.CommercialScheduleType},
        {QStringLiteral("WeekdaySchedule"), s.WeekdaySchedule},
        {QStringLiteral("WeekendSchedule"), s.WeekendSchedule},
    };
}

// A server's code, name, description, folder path and audio limit, with keys named as the fields.
QJsonObject toJson(const ServerRecord& r)
{
    return QJsonObject{
        {QStringLiteral("Code"), r.Code},
        {QStringLiteral("Name"), r.Name},
        {QStringLiteral("Description"), r.Description},
        {QStringLiteral("Path"), r.Path},
        {QStringLiteral("MaxAudios"), r.MaxAudios},
    };
}

// The weather settings are given as stored: country and city as indexes, the units, and the
// location code.
QJsonObject toJson(const WeatherSettings& w)
{
    return QJsonObject{
        {QStringLiteral("CountryIndex"), w.CountryIndex},
        {QStringLiteral("CityIndex"), w.CityIndex},
        {QStringLiteral("Units"), w.Units},
        {QStringLiteral("LocationCode"), w.LocationCode},
    };
}

// Every value is read through the object's accessors at call time. What they return before a file
// has been read is up to cls_IdTag.
QJsonObject toJson(const cls_IdTag& t)
{
    return QJsonObject{
        {QStringLiteral("Mp3File"), t.Mp3File()},
        {QStringLiteral("Title"), t.Title()},
        {QStringLiteral("Artist"), t.Artist()},
        {QStringLiteral("Album"), t.Album()},
        {QStringLiteral("Comment"), t.Comment()},
        {QStringLiteral("Year"), t.Year()},
        {QStringLiteral("Genre"), t.Genre()},
        {QStringLiteral("BitRate"), t.BitRate()},
        {QStringLiteral("Frequency"), t.Frequency()},
        {QStringLiteral("Mode"), t.Mode()},
        {QStringLiteral("Version"), t.Version()},
        {QStringLiteral("Layer"), t.Layer()},
        {QStringLiteral("VersionLayer"), t.VersionLayer()},
        {QStringLiteral("Segun2"), t.Segun2()},
        {QStringLiteral("Frames"), t.Frames()},
        {QStringLiteral("Mp3Len"), t.Mp3Len()},
        {QStringLiteral("Header"), t.Header()},
        {QStringLiteral("HeaderLen"), t.HeaderLen()},
        {QStringLiteral("BitStr"), t.BitStr()},
        {QStringLiteral("FrameLength"), t.FrameLength()},
    };
}

// A library audio row. Path is kept exactly as stored and is not joined to the server's folder
// here.
QJsonObject toJson(const clsAudio& a)
{
    return QJsonObject{
        {QStringLiteral("Cover"), a.Cover},
        {QStringLiteral("PlayOver"), a.PlayOver},
        {QStringLiteral("Channels"), a.Channels},
        {QStringLiteral("Freq"), a.Freq},
        {QStringLiteral("BitRate"), a.BitRate},
        {QStringLiteral("Path"), a.Path},
        {QStringLiteral("Id"), a.Id},
        {QStringLiteral("Outro"), a.Outro},
        {QStringLiteral("Intro"), a.Intro},
        {QStringLiteral("Seconds"), a.Seconds},
        {QStringLiteral("Title"), a.Title},
        {QStringLiteral("Artist"), a.Artist},
    };
}

// The nine text fields are always present, even when empty. ReplayGain and ReplayGainPeak appear
// only when the tags carry them.
QJsonObject toJson(const AudioTags& t)
{
    QJsonObject o{
        {QStringLiteral("Title"), t.title},     {QStringLiteral("Artist"), t.artist},
        {QStringLiteral("Album"), t.album},     {QStringLiteral("Year"), t.year},
        {QStringLiteral("Genre"), t.genre},     {QStringLiteral("Composer"), t.composer},
        {QStringLiteral("ISRC"), t.isrc},       {QStringLiteral("Label"), t.label},
        {QStringLiteral("Comment"), t.comment},
    };
    if (t.replayGainDb)
        o.insert(QStringLiteral("ReplayGain"), *t.replayGainDb);
    if (t.replayGainPeak)
        o.insert(QStringLiteral("ReplayGainPeak"), *t.replayGainPeak);
    // The picture's bytes stay out of the JSON, and only its extension and size are shown. For
    // example, a 48213-byte picture gives its extension followed by ", 48213 bytes".
    if (!t.picture.isEmpty())
        o.insert(QStringLiteral("Picture"),
                 QStringLiteral("%1, %2 bytes").arg(pictureExtension(t.picture)).arg(t.picture.size()));
    // QJsonObject::insert replaces an existing key, so when there are several notes only the last
    // one remains under "Note".
    for (const QString& note : t.notes)
        o.insert(QStringLiteral("Note"), note);
    return o;
}

} // namespace kelvaro
