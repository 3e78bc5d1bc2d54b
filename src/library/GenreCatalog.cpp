#include "GenreCatalog.h"

#include "base/Cp1252.h"
#include "base/Helpers.h"
#include "storage/RecordCodec.h"

namespace kelvaro {

int clEstrucGenero::textBytes() const
{
    return int(cp1252::encode(sNombre).size() + cp1252::encode(sDescrip).size());
}

bool clEstrucGenero::fits() const
{
    return textBytes() <= kMaxTextBytes;
}

clEstrucGenero* clGeneros::Agregar(const QString& sNombre, const QString& sDescrip, qint32 sImg, quint8 bTipo,
                                   int Prefijo)
{
    const auto type = genreTypeFromNumber(Prefijo);
    if (!type)
        return nullptr;
    ++m_added;
    auto g = std::make_unique<clEstrucGenero>();
    g->CodGenero = genreLetter(*type) + QStringLiteral("%1").arg(m_added, 5, 10, QLatin1Char('0'));
    g->sNombre = sNombre;
    g->sDescrip = sDescrip;
    g->sImg = sImg;
    g->bTipo = bTipo;
    const QString code = g->CodGenero;
    return m_items.add(code, std::move(g));
}

void clGeneros::CargarGeneros(const QString& UbikcionDt)
{
    if (!FileExists(UbikcionDt))
        return;
    // No more than the catalogue can number is read, and the slots are read in place.
    slotfile::forEach(readFileBytes(UbikcionDt, qint64(kMaxGenres) * slotfile::kSlotSize),
                      [this](int, QByteArrayView slot) {
                          RecordReader r(slot.toByteArray());
                          r.fixedText(6); // the stored code is not used: codes follow the record order
                          const QString name = r.varText();
                          const QString description = r.varText();
                          const qint32 img = r.long32();
                          const quint8 type = r.byte();
                          if (r.overrun())
                              return false;
                          if (name == kRemovedName && genreTypeFromNumber(type)) {
                              ++m_added;
                              m_removed.insert(m_added, genreLetter(GenreType(type)) +
                                                            QStringLiteral("%1").arg(m_added, 5, 10, QLatin1Char('0')));
                              return true;
                          }
                          return Agregar(name, description, img, type, type) != nullptr;
                      });
}

bool clGeneros::Remove(const QString& code)
{
    const clEstrucGenero* g = Item(code);
    if (!g)
        return false;
    const QString stored = g->CodGenero;
    const int number = stored.mid(1).toInt();
    if (!m_items.removeKey(code))
        return false;
    m_removed.insert(number, stored);
    return true;
}

bool clGeneros::Salvar(const QString& Ubicacion, SaveError* error) const
{
    // Genres and removed records in the order of their numbers, which is the file's.
    QMap<int, const clEstrucGenero*> byNumber;
    for (const clEstrucGenero& g : m_items)
        byNumber.insert(g.CodGenero.mid(1).toInt(), &g);
    QList<clEstrucGenero> removed;
    removed.reserve(m_removed.size());
    for (auto it = m_removed.begin(); it != m_removed.end(); ++it) {
        clEstrucGenero r;
        r.CodGenero = it.value();
        r.sNombre = kRemovedName;
        r.bTipo = quint8(genreTypeOfCode(it.value()).value_or(GenreType::Music));
        removed.append(r);
    }
    for (const clEstrucGenero& r : removed)
        byNumber.insert(r.CodGenero.mid(1).toInt(), &r);
    QList<QByteArray> records;
    for (const clEstrucGenero* item : byNumber) {
        const clEstrucGenero& g = *item;
        if (!g.fits()) {
            if (error)
                *error = SaveError::tooLong(StoredField::GenreTexts, g.textBytes(),
                                            clEstrucGenero::kMaxTextBytes, g.CodGenero);
            return false;
        }
        RecordWriter w;
        w.putFixedText(g.CodGenero, 6, StoredField::GenreCode);
        w.putVarText(g.sNombre, StoredField::GenreName);
        w.putVarText(g.sDescrip, StoredField::GenreDescription);
        w.putLong(g.sImg);
        w.putByte(g.bTipo);
        if (!w.stored(error))
            return false;
        records.append(w.bytes());
    }
    QByteArray file;
    return slotfile::join(records, file, error) && writeFileAtomically(Ubicacion, file, error);
}

} // namespace kelvaro
