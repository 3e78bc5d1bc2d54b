#pragma once
// A server's genre catalogue, data/<server code>.dat: the genres' codes, names, descriptions,
// picture numbers and types, one 128-byte slot each. Short-lived: each user loads one, uses it
// and drops it.

#include "KeyedList.h"

#include "base/Failures.h"
#include "base/ReadDamage.h"
#include "storage/GenreType.h"

#include <QMap>
#include <QString>

namespace kelvaro {

struct clEstrucGenero
{
    QString CodGenero; // type letter and five digits
    QString sNombre;
    QString sDescrip;
    qint32 sImg = 0;
    quint8 bTipo = 0;

    static constexpr int kMaxTextBytes = 113; // code, two lengths, Long and Byte fill the rest
    bool fits() const;
    int textBytes() const;
    // The kind of genre bTipo stores; nothing for a number that is no kind.
    std::optional<GenreType> type() const { return genreTypeFromNumber(bTipo); }
};

class clGeneros
{
public:
    // The most genres a catalogue holds: codes have five digits.
    static constexpr int kMaxGenres = 99999;

    // Appends a genre; its code is the letter of Prefijo and the count of genres added so far.
    // nullptr when Prefijo is not a genre type.
    clEstrucGenero* Agregar(const QString& sNombre, const QString& sDescrip, qint32 sImg, quint8 bTipo,
                            int Prefijo);
    int Total() const { return m_items.count(); }
    clEstrucGenero* Item(const QString& code) const { return m_items.find(code); }
    clEstrucGenero* Item(int position) const { return m_items.at(position); }

    // Removes a genre. Its slot stays in the file as a removed record (name kRemovedName), so the
    // genres after it keep their codes, which follow the record order.
    bool Remove(const QString& code);
    static inline const QString kRemovedName = QStringLiteral("$#$#$#$#$#");

    // Loads the catalogue file, the code of each genre numbered by its record. A record that
    // cannot be read is passed over and named in damage; the genres after it keep their numbers
    // (and so their audios), and no new genre takes the number of a record passed over. Removed
    // records count for the numbering and are not listed. At most kMaxGenres records are read.
    void CargarGeneros(const QString& UbikcionDt, ReadDamage* damage = nullptr);
    // Writes every genre as a record, each in the slot its code numbers (a number no genre has,
    // a record once passed over, is written as an empty slot; a removed genre as a removed
    // record); refuses (and leaves the file as it was) when a genre's texts do not fit its slot
    // or the file cannot be written.
    bool Salvar(const QString& Ubicacion, SaveError* error = nullptr) const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    KeyedList<clEstrucGenero> m_items;
    // Removed records by their number in the file (from 1), kept for the numbering.
    QMap<int, QString> m_removed; // number -> code
    int m_added = 0;
};

} // namespace kelvaro
