#pragma once
// The library held in memory: servers hold genres, genres hold audios. Every collection keeps
// insertion order and finds its items by text key ignoring letter case. UI thread only.

#include "KeyedList.h"

#include <QString>

namespace kelvaro {

// One audio. For commercials, jingles and other audios only Id, Artist (the name), Seconds and
// Path are filled.
struct clsAudio
{
    QString Cover;    // full path of the cover picture, empty when none
    QString PlayOver; // file name of the play-over audio, empty when none
    QString Channels;
    QString Freq;
    QString BitRate;
    QString Path; // file name of the audio, without folder
    QString Id;
    qint32 Outro = 0;
    qint32 Intro = 0;
    qint32 Seconds = 0;
    QString Title;
    QString Artist;
};

class clsAudios
{
public:
    // Adds an audio under id; an empty id gets a new one: prefix, "-" and 8 hex digits of a GUID.
    // nullptr when the id is already there.
    clsAudio* Add(const QString& id, const QString& prefix = QString());
    clsAudio* Item(const QString& id) const { return m_items.find(id); }
    clsAudio* Item(int position) const { return m_items.at(position); }
    int Count() const { return m_items.count(); }
    // position as decimal text, counted from 1
    bool Remove(const QString& position);
    bool removeById(const QString& id) { return m_items.removeKey(id); }
    void LimpiarTodo() { m_items.clear(); }
    void reserve(int n) { m_items.reserve(n); }
    // Puts new audios where a load from the database puts them: among these in Id order (as the
    // database orders text: by character code). false, nothing put, when an id is here already.
    bool addInIdOrder(std::vector<std::unique_ptr<clsAudio>> audios);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    static QString newAudioId(const QString& prefix);

private:
    KeyedList<clsAudio> m_items;
};

struct clsGenre
{
    QString GenName; // the genre code
    clsAudios AudiosInGen;
};

class clsGenres
{
public:
    clsGenre* AddGen(const QString& code);
    clsGenre* Item(const QString& code) const { return m_items.find(code); }
    int CountGens() const { return m_items.count(); }
    bool RemoveGen(const QString& code) { return m_items.removeKey(code); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    KeyedList<clsGenre> m_items;
};

struct clsSrv
{
    QString SrvName; // the server code, e.g. "Srv-01"
    QString SrvPath; // the server's folder
    clsGenres GensInSrv;
};

class clsBiblio
{
public:
    // nullptr when a server with that code is already there.
    clsSrv* AddServer(const QString& code, const QString& path);
    clsSrv* Item(const QString& code) const { return m_items.find(code); }
    int CountServer() const { return m_items.count(); }
    // Clears the audios of every genre of the server, then removes it.
    bool RemoveServer(const QString& code);

    // The audio under server, genre and id; nullptr when any is missing.
    clsAudio* findAudio(const QString& server, const QString& genre, const QString& id) const;

    // Counts changes made in place that move audios (windows showing positions look again).
    quint64 revision() const { return m_revision; }
    void noteChanged() { ++m_revision; }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    KeyedList<clsSrv> m_items;
    quint64 m_revision = 0;
};

} // namespace kelvaro
