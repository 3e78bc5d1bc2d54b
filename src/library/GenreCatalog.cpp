#include "GenreCatalog.h"

#include "base/Cp1252.h"
#include "base/Helpers.h"

#include "storage/RecordCodec.h"
#include <QRegularExpression>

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

void clGeneros::CargarGeneros(const QString& UbikcionDt, ReadDamage* damage)
{
    if (!FileExists(UbikcionDt))
        return;
    struct Stored
    {
        QString name, description;
        qint32 img;
        quint8 type;
    };
    const slotfile::ParseRecord<Stored> parse = [](QByteArrayView slot, int, QString* why, int* used) {
        const auto refuse = [why](const QString& text) {
            if (why)
                *why = text;
            return std::optional<Stored>();
        };
        RecordReader r(slot);
        // The stored code is not used (codes follow the record's place), but a writer always
        // writes one: a record without it is no record.
        QString code = r.fixedText(6);
        Stored g;
        g.name = r.varText();
        g.description = r.varText();
        g.img = r.long32();
        g.type = r.byte();
        if (r.overrun())
            return refuse(QStringLiteral("its data runs past its slot"));
        if (!genreTypeFromNumber(g.type))
            return refuse(QStringLiteral("its type %1 is none of 0 to 3").arg(g.type));
        // Any letter: older writers did not always keep the letter to the type.
        static const QRegularExpression written(QStringLiteral("^[A-Za-z][0-9]{5}$"));
        if (!written.match(code).hasMatch())
            return refuse(QStringLiteral("its code \"%1\" is no genre code").arg(printableText(code)));
        for (const auto& [text, what] :
             {std::pair{&code, "code"}, std::pair{&g.name, "name"}, std::pair{&g.description, "description"}})
            if (const QString problem = slotfile::textProblem(*text, QLatin1String(what)); !problem.isEmpty())
                return refuse(problem);
        if (used)
            *used = r.position();
        return std::optional<Stored>(g);
    };
    // No more than the catalogue can number is read.
    const QByteArray bytes =
        readRegularFile(UbikcionDt, qint64(kMaxGenres) * slotfile::kSlotSize, damage).value_or(QByteArray());
    int slotCount = 0;
    for (const auto& [number, g] : slotfile::readRecords(bytes, UbikcionDt, damage, parse, &slotCount)) {
        if (number > kMaxGenres)
            break;
        if (g.name == kRemovedName) {
            // A removed genre's slot keeps its number, so the genres after it keep their codes.
            m_added = number;
            m_removed.insert(number, genreLetter(GenreType(g.type)) +
                                         QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')));
            continue;
        }
        m_added = number - 1; // the code numbers the record's slot
        Agregar(g.name, g.description, g.img, g.type, g.type);
    }
    // A record passed over at the end keeps its number from the next genre added.
    m_added = qMin(kMaxGenres, qMax(m_added, slotCount));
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
        // A number between (a record passed over when read) stays empty, so that the genres after
        // it keep their codes.
        const int number = g.CodGenero.mid(1).toInt();
        while (records.size() + 1 < number)
            records.append(QByteArray());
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
    while (records.size() < m_added)
        records.append(QByteArray());
    QByteArray file;
    return slotfile::join(records, file, error) && writeFileAtomically(Ubicacion, file, error);
}

} // namespace kelvaro
