/*
 * Builds the audit viewer: a users list whose row 0 stands for every user, a list of days for the
 * chosen user, and a four-column log tree. Selecting a user clears the days and the log and fills
 * in that user's dated days. Selecting a day either reads every user's lines at once, or starts
 * m_reader, whose batches are appended as they arrive and whose finished signal restores the
 * cursor. m_everyone, m_user and m_dayDates carry the user choice into chooseDay, where m_dayDates
 * is indexed by the row of the days list.
 */
#include "AuditWindow.h"

#include "controls/ui/ImageList.h"
#include "controls/ui/Style.h"
#include "station/WindowNames.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

namespace kelvaro::ui {

AuditWindow::AuditWindow(const StationFolder& station, const QStringList& users, Texts texts,
                         const QString& notRead, QWidget* parent)
    : QWidget(parent), m_station(station), m_text(texts)
{
    setObjectName(windowname::frmAuditor);
    setWindowTitle(m_text(OwnText::AuditCaption));

    m_title = new QLabel(m_text(TextId::AuditOf), this);
    m_title->setObjectName(QStringLiteral("lbAud"));
    style::setRole(m_title, "heading");
    auto* usersHeading = new QLabel(m_text(TextId::SystemUsers), this);
    usersHeading->setObjectName(QStringLiteral("lbUsuarios"));
    m_users = new QListWidget(this);
    m_users->setObjectName(QStringLiteral("lstUsrs"));
    // Inserted before the ids, so row 0 is the every-user entry and chooseUser tests for it by row
    // number.
    m_users->addItem(m_text(OwnText::AllUsers));
    m_users->addItems(users);
    auto* daysHeading = new QLabel(m_text(TextId::Log), this);
    daysHeading->setObjectName(QStringLiteral("lbLog"));
    m_days = new QListWidget(this);
    m_days->setObjectName(QStringLiteral("lstHistorico"));

    m_log = new QTreeWidget(this);
    m_log->setObjectName(QStringLiteral("lvwLog"));
    m_log->setRootIsDecorated(false);
    m_log->setUniformRowHeights(true);
    m_log->setColumnCount(4);
    auto* header = new QTreeWidgetItem;
    // Parallel to captions: index c gives column c its icon and its heading text.
    const char* const icons[] = {"info", "clock", "mod", "user1"};
    const OwnText captions[] = {OwnText::AuditModule, OwnText::AuditTime, OwnText::AuditAction,
                                OwnText::AuditUser};
    for (int c = 0; c < 4; ++c) {
        header->setText(c, m_text(captions[c]));
        header->setIcon(c, ImageList::icon(QLatin1String(icons[c])));
    }
    m_log->setHeaderItem(header);
    // Flat headers (the style sheet's #frmAuditor rule), no sorting by click.
    m_log->header()->setSectionsClickable(false);
    m_log->setColumnWidth(0, 110);
    m_log->setColumnWidth(1, 100);
    // The user column starts hidden; chooseUser shows it only when the every-user entry is chosen.
    m_log->setColumnHidden(3, true); // the user column: only for every user's lines

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_title, 0, 0, 1, 2);
    grid->addWidget(usersHeading, 1, 0);
    grid->addWidget(m_users, 2, 0);
    grid->addWidget(daysHeading, 3, 0);
    grid->addWidget(m_days, 4, 0);
    // The log spans rows 1 to 4 of column 1, beside both lists, and column 1 alone takes extra
    // width.
    grid->addWidget(m_log, 1, 1, 4, 1);
    grid->setColumnStretch(1, 1);
    m_users->setFixedWidth(170);
    m_days->setFixedWidth(170);
    // The reason text gets a full-width row under everything else, and only when one is given.
    if (!notRead.isEmpty()) {
        auto* why = new QLabel(notRead, this);
        why->setWordWrap(true);
        style::setRole(why, "error");
        grid->addWidget(why, 5, 0, 1, 2);
    }

    // A choice is a selected entry (a list that merely gets the focus chooses nothing).
    const auto selectedRow = [](QListWidget* list) {
        // Returns -1 when nothing is selected, which chooseUser and chooseDay treat as "clear and
        // stop".
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        return chosen.isEmpty() ? -1 : list->row(chosen.first());
    };
    connect(m_users, &QListWidget::itemSelectionChanged, this,
            [this, selectedRow] { chooseUser(selectedRow(m_users)); });
    connect(m_days, &QListWidget::itemSelectionChanged, this,
            [this, selectedRow] { chooseDay(selectedRow(m_days)); });
    // Reader batches come without user names, so their user column stays empty.
    connect(&m_reader, &AuditDayReader::rows, this, [this](const QList<AuditRow>& batch) { addRows(batch); });
    // The day's end restores the cursor that chooseDay set to busy, and announces the day.
    connect(&m_reader, &AuditDayReader::finished, this, [this](bool) {
        unsetCursor();
        Q_EMIT dayShown();
    });
    setFixedSize(720, 440);
}

void AuditWindow::addRows(const QList<AuditRow>& rows, const QStringList& users)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    const QIcon info = ImageList::icon(QStringLiteral("info"));
    // users is matched to rows by index; rows beyond its length get an empty user cell.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AuditRow& r = rows[i];
        auto* item = new QTreeWidgetItem(
            QStringList{audit::shownModule(r.module(), m_text), r.time().toString(),
                        audit::shownAction(r.action(), m_text), i < users.size() ? users[i] : QString()});
        item->setIcon(0, info);
        // The action text is repeated as a tooltip so a cut-off action can still be read in full.
        item->setToolTip(2, item->text(2));
        items.append(item);
    }
    m_log->addTopLevelItems(items);
}

void AuditWindow::chooseUser(int row)
{
    // Stops any running day read before the log is cleared.
    m_reader.cancel();
    unsetCursor();
    m_log->clear();
    {
        // Blocked so that clearing the days list does not fire itemSelectionChanged and so call
        // chooseDay.
        const QSignalBlocker quiet(m_days);
        m_days->clear();
        m_dayDates.clear();
    }
    // An empty selection leaves the log, the days and the title without a user.
    if (row < 0)
        return;
    m_everyone = row == 0;
    m_log->setColumnHidden(3, !m_everyone);
    m_user = m_users->item(row)->text();
    m_title->setText(m_text(TextId::AuditOf) + QStringLiteral("  ") + m_user);
    // Blocked again while the list is refilled, so no day gets chosen until the user clicks one.
    const QSignalBlocker quiet(m_days);
    m_dayDates = m_everyone ? audit::allDays(m_station) : audit::days(m_station, m_user);
    for (const QDate& d : m_dayDates)
        m_days->addItem(d.toString(QStringLiteral("dd-MM-yyyy")));
}

void AuditWindow::chooseDay(int row)
{
    m_reader.cancel();
    m_log->clear();
    // Guards both an empty selection and a row with no entry in m_dayDates.
    if (row < 0 || row >= m_dayDates.size())
        return;
    const QDate day = m_dayDates[row];
    m_title->setText(m_text(TextId::AuditOf) + QStringLiteral("  ") + m_user + QStringLiteral("  ") +
                     day.toString(QStringLiteral("dd-MM-yyyy")));
    if (m_everyone) {
        // Every user's lines of the day, in the order they happened.
        QList<AuditRow> rows;
        // Filled in step with rows, so users[i] names the writer of rows[i] when addRows pairs
        // them.
        QStringList users;
        audit::readInOrder(m_station, audit::FileFilter{std::nullopt, day, day},
                           [&](const audit::UserLine& l) {
                               rows.append(l.row);
                               users.append(l.user);
                               return true;
                           });
        // The every-user day is read on the spot, so dayShown is emitted here instead of by the
        // reader.
        addRows(rows, users);
        Q_EMIT dayShown();
        return;
    }
    // The busy cursor stays until m_reader's finished handler calls unsetCursor.
    setCursor(Qt::BusyCursor);
    m_reader.read(m_station, m_user, day);
}

} // namespace kelvaro::ui
