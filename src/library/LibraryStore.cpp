/*
 * Reads and writes the library's tables (Musik, Imgs, Comercial, Jingles, Otros) through
 * LibraryDb, most methods inside a LibraryDb::Call scope built from the database and the error
 * pointer. Reads find each column's position by name once per statement with Columns<Row>, then
 * turn every row into StoredMusic, StoredClip or StoredCover, where a Null or missing column
 * becomes an empty optional. Row lists come back whole from rows() or are streamed to a callback.
 * New rows are described once by NewRows and sent either as INSERTs of up to kRowsPerInsert rows
 * or, on PostgreSQL, as COPY text. Deletions that touch several tables, and cover replacement,
 * open a transaction of their own only when the caller has none.
 */
#include "LibraryStore.h"

#include "LoudnessStore.h"
#include "TagStore.h"
#include "base/Failures.h"
#include "storage/LibraryDb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace kelvaro {
namespace {

// A column read as text or whole number; Null (or no whole number) is nothing. A column the table
// does not have (index -1) reads as Null.
std::optional<QString> textAt(const QSqlQuery& q, int column)
{
    // indexOf gives -1 for a column the result lacks; that case is answered here as Null and is
    // never passed to value().
    if (column < 0)
        return std::nullopt;
    const QVariant v = q.value(column);
    // Any value that is not Null becomes text, numbers included.
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

std::optional<qint32> wholeAt(const QSqlQuery& q, int column)
{
    if (column < 0)
        return std::nullopt;
    const QVariant v = q.value(column);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    // A value that does not convert, such as the text "abc" in Duracion, reads as nothing, the
    // same as Null.
    const qint32 n = v.toInt(&ok);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// Where a row kind's columns stand in a result set, found once per statement by name.
template <class Row> struct Columns;

// Column names are Musik's. A name the result set lacks leaves its index at -1, so that field
// reads as nothing on every row.
template <> struct Columns<StoredMusic>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), tema(r.indexOf(QStringLiteral("Tema"))),
          artista(r.indexOf(QStringLiteral("Artista"))), duracion(r.indexOf(QStringLiteral("Duracion"))),
          codGen(r.indexOf(QStringLiteral("Cod_Gen"))), server(r.indexOf(QStringLiteral("Server"))),
          nomFisico(r.indexOf(QStringLiteral("Nom_Fisico"))), canales(r.indexOf(QStringLiteral("Canales"))),
          freq(r.indexOf(QStringLiteral("Freq"))), bitRate(r.indexOf(QStringLiteral("BitRate"))),
          intro(r.indexOf(QStringLiteral("Intro"))), outro(r.indexOf(QStringLiteral("Outro"))),
          pisador(r.indexOf(QStringLiteral("Pisador")))
    {
    }
    StoredMusic read(const QSqlQuery& q) const
    {
        // The brace list fills StoredMusic's fields by position, texts first and then the three
        // whole numbers, so it must follow that struct's field order.
        return {textAt(q, id),      textAt(q, tema),      textAt(q, artista),   textAt(q, codGen),
                textAt(q, server),  textAt(q, nomFisico), textAt(q, canales),   textAt(q, freq),
                textAt(q, bitRate), textAt(q, pisador),   wholeAt(q, duracion), wholeAt(q, intro),
                wholeAt(q, outro)};
    }
    int id, tema, artista, duracion, codGen, server, nomFisico, canales, freq, bitRate, intro, outro, pisador;
};

template <> struct Columns<StoredClip>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), nombre(r.indexOf(QStringLiteral("Nombre"))),
          descripcion(r.indexOf(QStringLiteral("Descripcion"))),
          duracion(r.indexOf(QStringLiteral("Duracion"))), nomFisico(r.indexOf(QStringLiteral("NomFisico"))),
          server(r.indexOf(QStringLiteral("Server"))), codGenero(r.indexOf(QStringLiteral("CodGenero")))
    {
    }
    StoredClip read(const QSqlQuery& q) const
    {
        // The same positional rule applies to StoredClip: six texts, then the length.
        return {textAt(q, id),     textAt(q, nombre),    textAt(q, descripcion), textAt(q, nomFisico),
                textAt(q, server), textAt(q, codGenero), wholeAt(q, duracion)};
    }
    int id, nombre, descripcion, duracion, nomFisico, server, codGenero;
};

// An Imgs row pairs a music id with its picture file name.
template <> struct Columns<StoredCover>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), nomFisico(r.indexOf(QStringLiteral("NomFisico")))
    {
    }
    StoredCover read(const QSqlQuery& q) const { return {textAt(q, id), textAt(q, nomFisico)}; }
    int id, nomFisico;
};

// Runs sql and reads every row. The result is nullopt only when the statement fails; a query that
// matches no rows gives an empty list.
template <class Row>
std::optional<QList<Row>> rows(LibraryDb& db, const QString& sql, const QVariantList& values, QString* error)
{
    std::optional<QSqlQuery> q = db.exec(sql, values, error);
    if (!q)
        return std::nullopt;
    const Columns<Row> columns(q->record());
    QList<Row> out;
    // The comma operator calls progress() before each fetch, including the last one that fails;
    // the loop tests only next().
    while ((db.progress(), q->next()))
        out.append(columns.read(*q));
    return out;
}

// "(Cod_Gen = ? OR …) AND Server = ?" with its values appended to values; no genre matches
// nothing.
QString genresOfServer(const QStringList& genres, const QString& server, QVariantList& values)
{
    // Example: genres {"ROCK", "POP"} and server "S1" give "(Cod_Gen = ? OR Cod_Gen = ?) AND
    // Server = ?" and append ROCK, POP and S1 to values, in placeholder order.
    QStringList alternatives;
    for (const QString& g : genres) {
        alternatives.append(QStringLiteral("Cod_Gen = ?"));
        values.append(g);
    }
    // An empty genre list becomes the always-false "1 = 0", which keeps the text valid while the
    // Server placeholder is still bound.
    if (alternatives.isEmpty())
        alternatives.append(QStringLiteral("1 = 0"));
    values.append(server);
    return QStringLiteral("(%1) AND Server = ?").arg(alternatives.join(QStringLiteral(" OR ")));
}
} // namespace

std::optional<QList<StoredMusic>> LibraryStore::selectMusicOfGenre(const QString& genre,
                                                                   const QString& server, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Ordered by Id, the order that clsAudios::addInIdOrder reproduces for audios added later.
    return rows<StoredMusic>(
        m_db, QStringLiteral("SELECT * FROM Musik WHERE Cod_Gen = ? AND Server = ? ORDER BY Id"),
        {genre, server}, error);
}

std::optional<QList<StoredMusic>> LibraryStore::selectMusicOfGenres(const QStringList& genres,
                                                                    const QString& server, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    QVariantList values;
    const QString where = genresOfServer(genres, server, values);
    return rows<StoredMusic>(m_db, QStringLiteral("SELECT * FROM Musik WHERE %1 ORDER BY Id").arg(where),
                             values, error);
}

std::optional<QList<StoredCover>> LibraryStore::selectCoversOfGenre(const QString& genre, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Not limited to a server: covers for this genre's music on every server come back.
    return rows<StoredCover>(
        m_db, QStringLiteral("SELECT * FROM Imgs WHERE Id IN (SELECT Id FROM Musik WHERE Cod_Gen = ?)"),
        {genre}, error);
}

// Maps a genre kind to the table holding its rows; a value outside the four cases gives an empty
// name.
QString LibraryStore::tableOf(GenreType type)
{
    switch (type) {
    case GenreType::Music:
        return QStringLiteral("Musik");
    case GenreType::Commercial:
        return QStringLiteral("Comercial");
    case GenreType::Jingle:
        return QStringLiteral("Jingles");
    case GenreType::Other:
        return QStringLiteral("Otros");
    }
    return {};
}

std::optional<QList<StoredClip>> LibraryStore::selectClipsOfGenre(GenreType type, const QString& genre,
                                                                  QString* error)
{
    const LibraryDb::Call call(m_db, error);
    return rows<StoredClip>(
        m_db, QStringLiteral("SELECT * FROM %1 WHERE CodGenero = ? ORDER BY Id").arg(tableOf(type)), {genre},
        error);
}

std::optional<QList<StoredClip>>
LibraryStore::selectPlayOverClips(GenreType type, const QString& playOverGenre, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Play-overs come from a jingle genre or an other-audio genre.
    const GenreType table = type == GenreType::Jingle ? GenreType::Jingle : GenreType::Other;
    // So Jingle reads Jingles, and every other kind, Music and Commercial included, reads Otros.
    return selectClipsOfGenre(table, playOverGenre, error);
}

std::optional<QList<StoredClip>> LibraryStore::selectOthersOfServer(const QString& server, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Otros is the only clip table read by server here.
    return rows<StoredClip>(m_db, QStringLiteral("SELECT * FROM Otros WHERE Server = ? ORDER BY Id"),
                            {server}, error);
}

// Every Comercial row, of every genre and server, in Id order.
std::optional<QList<StoredClip>> LibraryStore::selectCommercials(QString* error)
{
    const LibraryDb::Call call(m_db, error);
    return rows<StoredClip>(m_db, QStringLiteral("SELECT * FROM Comercial ORDER BY Id"), {}, error);
}

// Streams the server's music rows to row one at a time instead of building a list. If row returns
// false, the read stops early and still counts as success; false comes back only when the
// statement fails.
bool LibraryStore::readMusicOfServer(const QString& server,
                                     const std::function<bool(const StoredMusic&)>& row, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT * FROM Musik WHERE Server = ? ORDER BY Id"), {server}, error);
    if (!q)
        return false;
    const Columns<StoredMusic> columns(q->record());
    while ((m_db.progress(), q->next()))
        if (!row(columns.read(*q)))
            break;
    return true;
}

// Every Imgs row goes to row; this callback cannot stop the read.
bool LibraryStore::readAllCovers(const std::function<void(const StoredCover&)>& row, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(QStringLiteral("SELECT * FROM Imgs"), {}, error);
    if (!q)
        return false;
    const Columns<StoredCover> columns(q->record());
    while ((m_db.progress(), q->next()))
        row(columns.read(*q));
    return true;
}

bool LibraryStore::readArtistsOfGenres(const QStringList& genres, const QString& server,
                                       const std::function<void(const QString&, const QString&)>& row,
                                       QString* error)
{
    const LibraryDb::Call call(m_db, error);
    QVariantList values;
    const QString where = genresOfServer(genres, server, values);
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT Artista, Nom_Fisico FROM Musik WHERE %1 ORDER BY Id").arg(where),
                  values, error);
    if (!q)
        return false;
    // Only two columns are selected and they are read by position; a Null gives an empty string
    // through toString().
    while ((m_db.progress(), q->next()))
        row(q->value(0).toString(), q->value(1).toString());
    return true;
}

// Tema and Artista are stored trimmed. Intro, Outro and Pisador are not written, so the new row
// takes the table's defaults for them.
bool LibraryStore::insertMusic(const NewMusicRow& r, QString* error)
{
    return m_db.change(
        QStringLiteral("INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, "
                       "Canales, Freq, BitRate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {r.Id, r.Tema.trimmed(), r.Artista.trimmed(), r.Duracion, r.Cod_Gen, r.Server, r.Nom_Fisico,
         r.Canales, r.Freq, r.BitRate},
        error);
}

bool LibraryStore::insertClip(GenreType type, const ClipRow& r, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Music rows live in Musik with different columns, so a clip insert for a music genre is
    // refused.
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    if (type == GenreType::Other)
        return m_db.change(
            QStringLiteral("INSERT INTO Otros (Id, Nombre, Duracion, NomFisico, Server, CodGenero) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {r.Id, r.Nombre, r.Duracion, r.NomFisico, r.Server, r.CodGenero}, error);
    return m_db.change(
        QStringLiteral("INSERT INTO %1 (Id, Nombre, Descripcion, Duracion, NomFisico, Server, CodGenero) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(tableOf(type)),
        {r.Id, r.Nombre, QStringLiteral("Nada"), r.Duracion, r.NomFisico, r.Server, r.CodGenero}, error);
}

namespace {
// "(?, ?, …), (?, ?, …) …": rows groups of columns placeholders.
QString placeholders(int rows, int columns)
{
    // Example: placeholders(2, 3) gives "(?, ?, ?), (?, ?, ?)". Any rows value below 2 still gives
    // one group.
    QString group = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        group += QStringLiteral(", ?");
    group += QLatin1Char(')');
    QString out = group;
    for (int r = 1; r < rows; ++r)
        out += QStringLiteral(", ") + group;
    return out;
}

// Runs insert (the statement up to VALUES) for the rows, kRowsPerInsert at a time.
template <class Row>
bool insertInStatements(const QList<Row>& rows, int columns, const QString& insert,
                        const std::function<void(const Row&, QVariantList&)>& values,
                        const std::function<bool(const QString&, const QVariantList&)>& run)
{
    QVariantList bound;
    bound.reserve(LibraryStore::kRowsPerInsert * columns);
    // Rows go in chunks: were kRowsPerInsert 100, 250 rows would become statements of 100, 100 and
    // 50 rows, the last with its own shorter placeholder list. Empty rows run no statement and
    // give true.
    for (qsizetype from = 0; from < rows.size(); from += LibraryStore::kRowsPerInsert) {
        const int n = int(qMin<qsizetype>(LibraryStore::kRowsPerInsert, rows.size() - from));
        // bound is reused across chunks and cleared each time, so the room reserved once serves
        // every statement.
        bound.clear();
        for (int i = 0; i < n; ++i)
            values(rows[from + i], bound);
        // The first failing chunk stops the rest. Chunks that already ran stay written unless an
        // enclosing transaction undoes them.
        if (!run(insert + placeholders(n, columns), bound))
            return false;
    }
    return true;
}

// A table's new rows: its name, the columns written and a row's values in their order.
template <class Row> struct NewRows
{
    QString table;
    QStringList columns;
    std::function<void(const Row&, QVariantList&)> values;

    QString insert() const
    {
        // For Musik this gives "INSERT INTO Musik (Id, Tema, …, BitRate) VALUES ", to which
        // insertInStatements adds the placeholders.
        return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    }
    QString copy() const
    {
        // PostgreSQL's COPY from the client, fed one tab-separated text line per row.
        return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    }
};

NewRows<NewMusicRow> newMusicRows()
{
    // The values lambda must push exactly the listed columns, in the listed order; Tema and
    // Artista are trimmed as in insertMusic.
    return {QStringLiteral("Musik"),
            {QStringLiteral("Id"), QStringLiteral("Tema"), QStringLiteral("Artista"),
             QStringLiteral("Duracion"), QStringLiteral("Cod_Gen"), QStringLiteral("Server"),
             QStringLiteral("Nom_Fisico"), QStringLiteral("Canales"), QStringLiteral("Freq"),
             QStringLiteral("BitRate")},
            [](const NewMusicRow& r, QVariantList& v) {
                v << r.Id << r.Tema.trimmed() << r.Artista.trimmed() << r.Duracion << r.Cod_Gen << r.Server
                  << r.Nom_Fisico << r.Canales << r.Freq << r.BitRate;
            }};
}

// Comercial and Jingles rows have "Nada" as description; Otros has none.
NewRows<ClipRow> newClipRows(GenreType type)
{
    if (type == GenreType::Other)
        return {QStringLiteral("Otros"),
                {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Duracion"),
                 QStringLiteral("NomFisico"), QStringLiteral("Server"), QStringLiteral("CodGenero")},
                [](const ClipRow& r, QVariantList& v) {
                    v << r.Id << r.Nombre << r.Duracion << r.NomFisico << r.Server << r.CodGenero;
                }};
    return {LibraryStore::tableOf(type),
            {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Descripcion"),
             QStringLiteral("Duracion"), QStringLiteral("NomFisico"), QStringLiteral("Server"),
             QStringLiteral("CodGenero")},
            [](const ClipRow& r, QVariantList& v) {
                v << r.Id << r.Nombre << QStringLiteral("Nada") << r.Duracion << r.NomFisico << r.Server
                  << r.CodGenero;
            }};
}

// One value as a field of COPY's text format: \N for Null; backslash, tab, line feed and carriage
// return escaped, everything else as it is in UTF-8 (the connection's encoding).
void appendCopyField(QByteArray& out, const QVariant& v)
{
    // Null as bound values are: a null string is Null too.
    if (v.isNull() ||
        (v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull())) {
        // \N is COPY's Null marker, so an empty string, written as an empty field, stays distinct
        // from Null.
        out += "\\N";
        return;
    }
    // Whole numbers are written in decimal; every other type goes through toString().
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        out += QByteArray::number(v.toLongLong());
        return;
    }
    const QByteArray text = v.toString().toUtf8();
    // Escaping works byte by byte. UTF-8 multi-byte sequences contain only bytes of 0x80 and
    // above, so they never match these four cases. Example: a, tab, b becomes a, backslash, t, b.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

template <class Row>
std::function<void(qsizetype, QByteArray&)> copyLines(const QList<Row>& rows, const NewRows<Row>& spec)
{
    // The returned function holds rows and spec by reference, so it may be used only while both
    // are alive, as in copyMusicRows, where copyIn runs within the same call. values is kept
    // between calls so its storage is reused.
    return [&rows, &spec, values = QVariantList()](qsizetype i, QByteArray& out) mutable {
        values.clear();
        spec.values(rows[i], values);
        for (qsizetype c = 0; c < values.size(); ++c) {
            if (c > 0)
                out += '\t';
            appendCopyField(out, values[c]);
        }
        // Each row becomes one line of fields joined by tabs and ending in a line feed, as COPY's
        // text format requires.
        out += '\n';
    };
}
} // namespace

bool LibraryStore::insertMusicRows(const QList<NewMusicRow>& rows, QString* error)
{
    // Plain multi-row INSERTs on every backend; copyMusicRows is the path that uses COPY on
    // PostgreSQL.
    const NewRows<NewMusicRow> spec = newMusicRows();
    return insertInStatements<NewMusicRow>(
        rows, int(spec.columns.size()), spec.insert(), spec.values,
        [this, error](const QString& sql, const QVariantList& v) { return m_db.change(sql, v, error); });
}

bool LibraryStore::insertClipRows(GenreType type, const QList<ClipRow>& rows, QString* error)
{
    // Refused before anything runs, because clip columns do not fit Musik.
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    const NewRows<ClipRow> spec = newClipRows(type);
    return insertInStatements<ClipRow>(
        rows, int(spec.columns.size()), spec.insert(), spec.values,
        [this, error](const QString& sql, const QVariantList& v) { return m_db.change(sql, v, error); });
}

bool LibraryStore::copyMusicRows(const QList<NewMusicRow>& rows, QString* error)
{
    // Other backends fall back to chunked INSERTs; only PostgreSQL takes COPY.
    if (m_db.backend() != SqlBackend::PostgreSQL)
        return insertMusicRows(rows, error);
    const NewRows<NewMusicRow> spec = newMusicRows();
    // copyIn receives the row count and a function that writes the line for row i.
    return m_db.copyIn(spec.copy(), rows.size(), copyLines(rows, spec), error);
}

bool LibraryStore::copyClipRows(GenreType type, const QList<ClipRow>& rows, QString* error)
{
    // Checked first, so neither the COPY path nor the INSERT path sees a music genre.
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    if (m_db.backend() != SqlBackend::PostgreSQL)
        return insertClipRows(type, rows, error);
    const NewRows<ClipRow> spec = newClipRows(type);
    return m_db.copyIn(spec.copy(), rows.size(), copyLines(rows, spec), error);
}

bool LibraryStore::updateMusicProperties(const QString& id, const QString& title, const QString& artist,
                                         qint32 intro, qint32 outro, const QString& playOver, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Success means the statement ran; an id with no row still returns true, unlike in
    // updateMusicFields.
    return m_db
        .exec(QStringLiteral("UPDATE Musik SET Tema = ?, Artista = ?, Intro = ?, Outro = ?, Pisador = ? "
                             "WHERE Id = ?"),
              {title, artist, intro, outro, playOver, id}, error)
        .has_value();
}

bool LibraryStore::deleteMusicByFile(const QString& fileName, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Removes every Musik row with that file name, whatever its genre or server; covers in Imgs
    // are left in place.
    return m_db.exec(QStringLiteral("DELETE FROM Musik WHERE Nom_Fisico = ?"), {fileName}, error).has_value();
}

bool LibraryStore::deleteClipByFile(GenreType type, const QString& fileName, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Musik names its file column Nom_Fisico and the clip tables name theirs NomFisico, hence the
    // separate path.
    if (type == GenreType::Music)
        return deleteMusicByFile(fileName, error);
    return m_db
        .exec(QStringLiteral("DELETE FROM %1 WHERE NomFisico = ?").arg(tableOf(type)), {fileName}, error)
        .has_value();
}

bool LibraryStore::insertCover(const QString& musicId, const QString& fileName, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Only inserts; replaceCover is the path that deletes the audio's old row first.
    return m_db
        .exec(QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES (?, ?)"), {musicId, fileName}, error)
        .has_value();
}

bool LibraryStore::replaceCover(const QString& musicId, const QString& fileName, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Imgs holds at most one row per audio; the two statements go together or not at all.
    const bool own = !m_db.inTransaction() && m_db.beginTransaction(); // a caller's transaction holds it
    // The delete's optional counts as true when the statement ran, and insertCover runs only in
    // that case.
    const bool done = m_db.exec(QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {musicId}, error) &&
                      insertCover(musicId, fileName, error);
    // When the transaction is not its own (the caller's, or none because beginning one failed),
    // done is returned as is and nothing is committed or rolled back here.
    if (!own)
        return done;
    if (!done) {
        m_db.rollback();
        return false;
    }
    // The commit's own result is returned, so a failing commit is reported.
    return m_db.commit(error);
}

bool LibraryStore::removeCover(const QString& musicId, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Removing a cover that is not there still returns true.
    return m_db.exec(QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {musicId}, error).has_value();
}

bool LibraryStore::updateMusicFields(const QString& id, const MusicChanges& c, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    QStringList columns;
    QVariantList values;
    const auto set = [&](const char* column, const QVariant& value) {
        columns.append(QLatin1String(column) + QStringLiteral(" = ?"));
        values.append(value);
    };
    // Only the fields MusicChanges holds are written. Example: with Tema and Intro set, the
    // statement is "UPDATE Musik SET Tema = ?, Intro = ? WHERE Id = ?", with values title, intro
    // and id.
    if (c.Tema)
        set("Tema", *c.Tema);
    if (c.Artista)
        set("Artista", *c.Artista);
    if (c.Intro)
        set("Intro", *c.Intro);
    if (c.Outro)
        set("Outro", *c.Outro);
    if (c.Pisador)
        set("Pisador", *c.Pisador);
    // Nothing to change: true, with no statement run.
    if (columns.isEmpty())
        return true;
    // The id goes last to match the WHERE placeholder, which follows the SET ones.
    values.append(id);
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("UPDATE Musik SET %1 WHERE Id = ?").arg(columns.join(QStringLiteral(", "))),
                  values, error);
    if (!q)
        return false;
    // A statement that ran but changed no row is a failure naming the id.
    return q->numRowsAffected() > 0 || failWith(error, QStringLiteral("no music row has the id %1").arg(id));
}

bool LibraryStore::deleteAudioById(GenreType type, const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    const bool own = !m_db.inTransaction() && m_db.beginTransaction(); // a caller's transaction holds it
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    // The steps run in order, each only if every step before it succeeded: the row itself
    // (deleting none is a failure), then for music its cover, then its loudness figures and tags.
    bool done = q && q->numRowsAffected() > 0;
    // This message is set only when the statement ran and matched no row.
    if (q && !done)
        failWith(error, QStringLiteral("no row of %1 has the id %2").arg(tableOf(type), id));
    if (done && type == GenreType::Music)
        done = m_db.exec(QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {id}, error).has_value();
    // Its figures and tags go with it: a later audio given the same id must not inherit them.
    done = done && LoudnessStore(m_db).removeAudio(id, error) && TagStore(m_db).removeAudio(id, error);
    if (!own)
        return done;
    // In its own transaction, any failed step undoes all of them, so no half-deleted audio
    // remains.
    if (!done) {
        m_db.rollback();
        return false;
    }
    return m_db.commit(error);
}

// nullopt when the query fails, otherwise whether a row came back. For music only Musik is
// checked, not Imgs.
std::optional<bool> LibraryStore::audioIdExists(GenreType type, const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT 1 FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    if (!q)
        return std::nullopt;
    return q->next();
}

std::optional<QSet<QString>> LibraryStore::takenAudioIds(GenreType type, const QStringList& ids,
                                                         QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Ids already used in the kind's table and, for music, also in Imgs, so an id left behind only
    // by a cover counts as taken. UNION ALL may return an id twice; the set keeps it once.
    QSet<QString> taken;
    if (m_db.backend() == SqlBackend::PostgreSQL) {
        // One statement for all of them, the ids bound as one array: a round trip, not one per chunk.
        QString array = QStringLiteral("{");
        // Builds a PostgreSQL array literal with every element quoted and with backslash and
        // double quote escaped: ids A"1 and B give {"A\"1","B"}. An empty list gives {}, which
        // matches nothing.
        for (const QString& id : ids) {
            if (array.size() > 1)
                array += QLatin1Char(',');
            QString element = id;
            element.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('"'), QLatin1String("\\\""));
            array += QLatin1Char('"') + element + QLatin1Char('"');
        }
        array += QLatin1Char('}');
        QString sql =
            QStringLiteral("SELECT Id FROM %1 WHERE Id = ANY (CAST(? AS TEXT[]))").arg(tableOf(type));
        QVariantList values{array};
        // Music binds the same array a second time for the Imgs half.
        if (type == GenreType::Music) {
            sql += QStringLiteral(" UNION ALL SELECT Id FROM Imgs WHERE Id = ANY (CAST(? AS TEXT[]))");
            values.append(array);
        }
        QSqlQuery* q = m_db.prepared(sql, values, error);
        if (!q)
            return std::nullopt;
        while ((m_db.progress(), q->next()))
            taken.insert(q->value(0).toString());
        // finish() tells the driver that no more rows will be read, freeing the result before the
        // statement is used again.
        q->finish();
        return taken;
    }
    constexpr int kIdsPerStatement = 400; // twice over for music: within SQLite's 999 values
    // Other backends go in chunks: 1000 ids give chunks of 400, 400 and 200, the last with fewer
    // marks and so a different statement text.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const QStringList some = ids.mid(from, kIdsPerStatement);
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < some.size(); ++i)
            marks += QStringLiteral(", ?");
        QVariantList values;
        for (const QString& id : some)
            values.append(id);
        QString sql = QStringLiteral("SELECT Id FROM %1 WHERE Id IN (%2)").arg(tableOf(type), marks);
        if (type == GenreType::Music) {
            sql += QStringLiteral(" UNION ALL SELECT Id FROM Imgs WHERE Id IN (%1)").arg(marks);
            // Appending the list to itself binds every id twice, once for each half of the UNION.
            values += values;
        }
        QSqlQuery* q = m_db.prepared(sql, values, error); // the same statement for every full chunk
        if (!q)
            return std::nullopt;
        while (q->next())
            taken.insert(q->value(0).toString());
        q->finish();
    }
    return taken;
}

std::optional<int> LibraryStore::countAudiosOfGenre(GenreType type, const QString& genre,
                                                    const QString& server, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Music counts only the given server's rows; the clip tables are counted by genre code alone,
    // whatever the server.
    std::optional<QSqlQuery> q =
        type == GenreType::Music
            ? m_db.exec(QStringLiteral("SELECT COUNT(*) FROM Musik WHERE Cod_Gen = ? AND Server = ?"),
                        {genre, server}, error)
            : m_db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CodGenero = ?").arg(tableOf(type)),
                        {genre}, error);
    // A statement that ran but gave no row is reported as "no count".
    if (!q || !q->next()) {
        if (q)
            failWith(error, QStringLiteral("no count"));
        return std::nullopt;
    }
    return q->value(0).toInt();
}

std::optional<StoredMusic> LibraryStore::findMusic(const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    const auto found =
        rows<StoredMusic>(m_db, QStringLiteral("SELECT * FROM Musik WHERE Id = ?"), {id}, error);
    // Both a failed read and an unknown id give nullopt; if ids repeat, only the first row
    // returned is used.
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<StoredClip> LibraryStore::findClip(GenreType type, const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Music is not a clip table, so nullopt comes back at once, with no statement run and no error
    // set.
    if (type == GenreType::Music)
        return std::nullopt;
    const auto found = rows<StoredClip>(
        m_db, QStringLiteral("SELECT * FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<QSet<QString>> LibraryStore::filesOfServer(GenreType type, const QString& server,
                                                         QString* error)
{
    const LibraryDb::Call call(m_db, error);
    const QString column =
        type == GenreType::Music ? QStringLiteral("Nom_Fisico") : QStringLiteral("NomFisico");
    std::optional<QSqlQuery> q = m_db.exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE Server = ?").arg(column, tableOf(type)), {server}, error);
    if (!q)
        return std::nullopt;
    QSet<QString> files;
    // Null file names are skipped, and the set collapses a file shared by several rows into one
    // entry.
    while (q->next())
        if (!q->value(0).isNull())
            files.insert(q->value(0).toString());
    return files;
}

bool LibraryStore::updateDuration(GenreType type, const QString& id, qint32 seconds, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(
        QStringLiteral("UPDATE %1 SET Duracion = ? WHERE Id = ?").arg(tableOf(type)), {seconds, id}, error);
    if (!q)
        return false;
    // Zero affected rows (an unknown id) is a failure here, unlike in updateMusicProperties.
    if (q->numRowsAffected() <= 0)
        return failWith(error, QStringLiteral("no row of %1 has the id %2").arg(tableOf(type), id));
    return true;
}

} // namespace kelvaro
