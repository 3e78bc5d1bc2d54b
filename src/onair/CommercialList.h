#pragma once
// lstComercial as data: the loaded commercial schedule, each block row followed by its
// commercial rows, with the small icon each row shows (keys of the shared icon list). The
// commercial player fills it and sets the icons; the commercial window shows it through the
// signals. Positions count from 1. UI thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

namespace kelvaro {

struct CommercialRow
{
    enum class Kind
    {
        Block,
        Commercial
    };
    Kind kind = Kind::Block;
    QString text;      // a block: text 150, " - ", its time; a commercial: "mm:ss", two blanks, its name
    QString blockTime; // "HH:MM": a block's key, the block a commercial belongs to
    QString icon;      // "clock", "money", "awl", "awd", "sleep1"
    int indent = 0;    // 1 on commercial rows

    // Commercial rows: the library's commercial (lstAudio).
    QString name;
    int seconds = 0;
    QString id;
    QString genre;
    QString fileName; // in the main server's radio folder

    bool isBlock() const { return kind == Kind::Block; }
};

class CommercialList : public QObject
{
    Q_OBJECT
public:
    explicit CommercialList(QObject* parent = nullptr) : QObject(parent) {}

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // Row i, 1 <= i <= count().
    const CommercialRow& row(int i) const { return m_rows.at(i - 1); }
    const QList<CommercialRow>& rows() const { return m_rows; }
    bool isBlockRow(int i) const { return i >= 1 && i <= count() && row(i).isBlock(); }
    bool isCommercialRow(int i) const { return i >= 1 && i <= count() && !row(i).isBlock(); }

    void setRows(const QList<CommercialRow>& rows);
    void setIcon(int i, const QString& icon);
    // The row shown selected (0 = none).
    int selected() const { return m_selected; }
    void setSelected(int i);

Q_SIGNALS:
    void reset();
    void rowChanged(int i);
    void selectionChanged(int i);

private:
    QList<CommercialRow> m_rows;
    int m_selected = 0;
};

} // namespace kelvaro
