#pragma once
// Audios just written to the library database, made ready on any thread and put into the live
// library on the UI thread where a load from the database would put them, so memory and database
// agree without loading the whole library again.

#include "ImportBatch.h"
#include "LibraryModel.h"

#include <memory>
#include <vector>

namespace kelvaro {

class NewAudios
{
public:
    NewAudios() = default;
    // The audios of saved rows, as the database holds them (texts trimmed, no intro, outro or
    // play-over; the cover found in the file, under coverFolder, the station's Imgs folder).
    explicit NewAudios(const QList<ImportRow>& rows, const QString& coverFolder = QString());

    bool isEmpty() const { return m_groups.empty(); }
    // Puts every audio into live: music into its genre on its server, clips into their genre on
    // every server (clips load by genre alone). false, live unchanged, when live lacks the genre
    // on the audio's server or already holds one of the ids there: then only a load agrees with
    // the database. Takes the audios; a second call puts nothing.
    bool addTo(clsBiblio& live);

private:
    struct Group
    {
        GenreType type = GenreType::Music;
        QString server, genre;
        std::vector<std::unique_ptr<clsAudio>> audios;
    };
    // The genres of live a group goes into; empty when it cannot go in.
    static std::vector<clsAudios*> targets(const clsBiblio& live, const Group& g);

    std::vector<Group> m_groups;
};

} // namespace kelvaro
