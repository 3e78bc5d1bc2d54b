#pragma once
// Where a genre's audio files lie under their server's folder: music in the folder itself,
// commercials and jingles in its "radio" subfolder, other audios in "radio/Xsound" (folder names
// matched ignoring letter case).

#include "storage/GenreType.h"

#include <QString>

#include <functional>

namespace kelvaro {

class clsBiblio;
struct clsAudio;
struct clsGenre;
struct clsSrv;

// The folder of a genre type's files under serverFolder, resolved case-insensitively.
QString audioFolder(const QString& serverFolder, GenreType type);
// Whether a stored file name stays in the folder it is read from: not empty, not absolute, no
// ".." among its parts ("/" and "\" both separate them).
bool staysInFolder(const QString& fileName);
// The full path of an audio file of that type (a Path from the library, without folder); empty
// for a name that would leave the folder.
QString audioFilePath(const QString& serverFolder, GenreType type, const QString& fileName);

// Every audio of the library's genres of a known type (of one server when server is not empty,
// letter case aside), with its type and the full path of its file.
void forEachAudioFile(const clsBiblio& library, const QString& server,
                      const std::function<void(const clsSrv&, const clsGenre&, GenreType, const clsAudio&,
                                               const QString& path)>& visit);

} // namespace kelvaro
