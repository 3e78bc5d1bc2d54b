#pragma once
// lstMusik as data: the coming rows of the music player, row 1 on air. The break builder appends
// rows, the playout plays and removes them from the top, the operator reorders, deletes and drops
// rows in; the music window shows it through a view model fed by the signals. Positions count
// from 1, as the station's lists do. UI thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvaro {

// The "^"-separated text every music row carries: server code, genre code, audio Id, length in
// whole seconds, and for some rows a kind marker ("PlayOver" or "Identificar"). A time row
// carries "Hora^Hora^Hora^3".
struct RowTag
{
    static inline const QString kPlayOver = QStringLiteral("PlayOver");
    static inline const QString kIdentify = QStringLiteral("Identificar");
    static inline const QString kTimeTag = QStringLiteral("Hora^Hora^Hora^3");

    QStringList fields;

    static RowTag parse(const QString& text) { return RowTag{text.split(QLatin1Char('^'))}; }
    QString text() const { return fields.join(QLatin1Char('^')); }
    int fieldCount() const { return int(fields.size()); }
    QString field(int i) const { return i < fields.size() ? fields[i] : QString(); }
    QString server() const { return field(0); }
    QString genre() const { return field(1); }
    QString id() const { return field(2); }
    // Field 3 as whole seconds; false in *ok when the tag has no such field or it is not a number.
    int seconds(bool* ok = nullptr) const;
    QString marker() const { return field(4); }
    bool isTime() const { return !fields.isEmpty() && fields[0] == QLatin1String("Hora"); }
    // Whether the tag names a library audio: at least server, genre and Id, not a time row.
    bool namesAudio() const { return fieldCount() >= 3 && !isTime(); }
};

enum class MusicRowKind
{
    Song,           // a song, on its own or after its play-over marker
    PlayOverMarker, // the clip played over the start of the song that follows
    Jingle,         // station identification (Tema "Jingles")
    Time,           // the spoken time
};

struct MusicRow
{
    MusicRowKind kind = MusicRowKind::Song;
    QString Artista; // the row's text
    QString Tema;    // "PlayOver" on a marker, "Jingles" on a jingle, empty on a time row
    QString Salida;  // "hh:mm", when the row goes on air
    QString icon;    // key of the shared small-icon list ("audio", "attach3", "mic", "clock", "awl", …)
    QString RowTag;
    int indent = 0; // 1 for both rows of a play-over pair
    // The operator put the row there (dropped it in or moved it): a new format keeps it.
    bool placed = false;
    // The icon of its kind, shown again when the row is no longer on air or next (set on insert).
    QString kindIcon;
    // Which row this is, whatever its position: given by the list when the row is inserted
    // (never 0 in a list), kept when the row moves.
    quint64 uid = 0;

    struct RowTag tag() const { return RowTag::parse(RowTag); }
};

class MusicList : public QObject
{
    Q_OBJECT
public:
    explicit MusicList(QObject* parent = nullptr) : QObject(parent) {}

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // Row i, 1 <= i <= count().
    const MusicRow& row(int i) const { return m_rows.at(i - 1); }
    const QList<MusicRow>& rows() const { return m_rows; }
    // The position of the row with that uid; 0 when it is not in the list.
    int indexOf(quint64 uid) const;

    // Both give the row a new uid, which they return.
    quint64 append(const MusicRow& row);
    // Inserts before position i (1 … count() + 1).
    quint64 insert(int i, const MusicRow& row);
    void remove(int i);
    // Moves row from to position to (both 1-based, to counted in the list without the row).
    void move(int from, int to);
    void clear();
    void setSalida(int i, const QString& salida);
    // The operator put row i where it is (see MusicRow::placed).
    void markPlaced(int i)
    {
        if (i >= 1 && i <= count())
            m_rows[i - 1].placed = true;
    }
    void setIcon(int i, const QString& icon);

    // The row on air and the row that follows it, as the player has them (0: none): they show the
    // icons "awl" and "awd" and the on-air colours, wherever they stand in the list.
    quint64 onAirUid() const { return m_markOnAir; }
    quint64 nextUid() const { return m_markNext; }
    void setMarks(quint64 onAir, quint64 next);

    // The row the operator selected (0 = none). Kept on the row across insertions and removals.
    int selected() const { return m_selected; }
    void setSelected(int i);

    // Many changes at once (a whole break): one rowsChanged at the end instead of one per row.
    void beginBatch() { ++m_batch; }
    void endBatch();

Q_SIGNALS:
    void rowsInserted(int first, int last); // 1-based, inclusive
    void rowsRemoved(int first, int last);
    void rowsMoved(int from, int to);
    void rowChanged(int i);
    // Everything may have changed (after a batch or clear()).
    void reset();
    void selectionChanged(int i);

private:
    bool inBatch() const { return m_batch > 0; }

    QList<MusicRow> m_rows;
    int m_selected = 0;
    int m_batch = 0;
    bool m_changedInBatch = false;
    quint64 m_nextUid = 1;
    quint64 m_markOnAir = 0;
    quint64 m_markNext = 0;
};

} // namespace kelvaro
