/*
 * Builds the commercial-schedule window. A calendar and the list of saved schedules sit on the
 * left, the schedule being edited in the middle, and the library's commercials on the right, from
 * where they are dragged into the schedule. ScheduleEditor holds the rows, the selection, the name
 * of a schedule opened from the list, and the pending flag; refresh redraws the rows from it. Each
 * action that replaces the shown schedule, whether a new schedule, another date, a named schedule
 * or a close, goes through askSaveThen. askSaveThen writes pending changes to the opened name, or
 * else to the shown date's daily schedule. Save as writes under a weekly or weekend name or under
 * a date.
 */
#include "ScheduleWindow.h"

#include "BlockTimeChooser.h"

#include "base/Helpers.h"
#include "controls/ui/ImageList.h"
#include "controls/ui/Messages.h"
#include "station/Clock.h"
#include "station/WindowNames.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace kelvaro::ui {

namespace {
constexpr int kIndent = 18; // how far commercial rows stand in from their block
}

ScheduleWindow::ScheduleWindow(const StationFolder& station, const Clock& clock, Texts texts,
                               const QList<QPair<QString, int>>& commercials, const QString& userId,
                               QWidget* parent)
    : QWidget(parent), m_clock(clock), m_text(texts), m_editor(station, m_text), m_user(userId)
{
    setObjectName(windowname::frmPrgComercial);
    setWindowTitle(text(TextId::CommercialScheduleCaption));

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(ImageList::icon(QStringLiteral("add")), text(TextId::NewSchedule), this,
                   &ScheduleWindow::newProgramme);
    bar->addAction(ImageList::icon(QStringLiteral("edit")), text(TextId::NewBreak), this,
                   [this] { newBlock(); });
    auto* saveAs = new QToolButton(bar);
    saveAs->setObjectName(QStringLiteral("saveAs"));
    saveAs->setText(text(TextId::SaveAs));
    saveAs->setIcon(ImageList::icon(QStringLiteral("disc")));
    saveAs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveAs->setPopupMode(QToolButton::InstantPopup);
    auto* saveMenu = new QMenu(saveAs);
    // The two weekly entries each pass their prefix to ScheduleEditor::weeklyName through
    // saveAsWeekly; the daily entry asks for a date instead.
    saveMenu->addAction(text(TextId::MondayToFriday), this, [this] { askName(QStringLiteral("lv")); });
    saveMenu->addAction(text(TextId::Daily), this, &ScheduleWindow::askDate);
    saveMenu->addAction(text(TextId::Weekend), this, [this] { askName(QStringLiteral("sd")); });
    saveAs->setMenu(saveMenu);
    bar->addWidget(saveAs);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("LaFecha"));
    m_calendar->setLocale(m_text.locale()); // month and day names in the interface's language
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_schedules = new QListWidget(this);
    m_schedules->setObjectName(QStringLiteral("lstPautas"));
    m_audio = new QTreeWidget(this);
    m_audio->setObjectName(QStringLiteral("lstAudio"));
    m_audio->setHeaderLabels({text(TextId::Name), text(TextId::Length)});
    m_audio->setRootIsDecorated(false);
    m_audio->setDragEnabled(true);
    m_audio->setDragDropMode(QAbstractItemView::DragOnly);
    for (const auto& [name, seconds] : commercials) {
        auto* item = new QTreeWidgetItem(m_audio, {name, MinSec(seconds)});
        // The name is also kept under UserRole, and the drop reads it from there rather than from
        // the shown text.
        item->setData(0, Qt::UserRole, name);
        item->setIcon(0, ImageList::icon(QStringLiteral("money")));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_audio->header()->setStretchLastSection(false);
    m_audio->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_audio->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // With no commercials, whether the library is empty or could not be read, the list is
    // disabled.
    m_audio->setEnabled(!commercials.isEmpty());
    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("lstPrg"));
    m_rows->setHeaderHidden(true);
    m_rows->setRootIsDecorated(false);
    m_rows->setAcceptDrops(true);
    m_rows->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter on the rows' viewport lets only drags from the commercials list in; see
    // eventFilter.
    m_rows->viewport()->installEventFilter(this);
    m_caption = new QLabel(text(TextId::ScheduleList), this);
    m_caption->setObjectName(QStringLiteral("lbLstPrg"));

    // Calendar over the schedules on the left; the schedule; the library's commercials.
    auto* left = new QVBoxLayout;
    left->addWidget(m_calendar);
    left->addWidget(m_schedules, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(m_caption);
    middle->addWidget(m_rows, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(text(TextId::AudioCommercialList), this));
    right->addWidget(m_audio, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(middle, 1);
    columns->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(bar);
    outer->addLayout(columns, 1);

    // The editor's selection follows the current row, and the next commercial dropped is placed
    // after it.
    connect(m_rows, &QTreeWidget::currentItemChanged, this,
            [this] { m_editor.select(m_rows->indexOfTopLevelItem(m_rows->currentItem())); });
    connect(m_rows, &QTreeWidget::customContextMenuRequested, this, &ScheduleWindow::showPopup);
    // A date chosen with the mouse or moved to with the keyboard: the date shown is loaded.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { chooseDate(m_calendar->selectedDate()); });
    connect(m_schedules, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openSchedule(item->text()); });

    // On opening, today's daily schedule is loaded. The calendar is set under a blocker so
    // selectionChanged does not run chooseDate, which could ask about saving.
    refreshSchedules();
    m_shownDate = m_clock.today();
    {
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(m_shownDate);
    }
    m_editor.load(dailyScheduleName(m_shownDate));
    refresh();
    resize(960, 540);
}

void ScheduleWindow::refresh()
{
    // Rebuilding the rows must not lose the editor's selection: the next drop goes after it.
    const QSignalBlocker quiet(m_rows);
    m_rows->clear();
    QFont bold = m_rows->font();
    bold.setBold(true);
    // Commercial rows stand indented under their block: the coin is drawn further right.
    const auto placed = [](const QString& key, int x) {
        // Each icon is kIndent + 16 = 34 pixels wide: the clock is drawn at x 0 and the coin at x
        // 18, so commercial rows show an indent.
        QPixmap room(kIndent + 16, 16);
        room.fill(Qt::transparent);
        QPainter p(&room);
        p.drawPixmap(x, 0, ImageList::icon(key).pixmap(16, 16));
        return QIcon(room);
    };
    const QIcon clock = placed(QStringLiteral("clock"), 0);
    const QIcon indentedCoin = placed(QStringLiteral("money"), kIndent);
    m_rows->setIconSize(QSize(kIndent + 16, 16));
    for (const ScheduleRow& r : m_editor.rows()) {
        auto* item = new QTreeWidgetItem(m_rows);
        if (r.kind == ScheduleRow::Kind::Block) {
            item->setText(0, text(TextId::NewBreak) + QStringLiteral(" - ") + r.time);
            item->setIcon(0, clock);
            item->setForeground(0, QColor(90, 160, 255));
            item->setFont(0, bold);
        } else {
            item->setText(0, r.name);
            item->setIcon(0, indentedCoin);
        }
    }
    // topLevelItem gives null for a selection of -1 or one past the rows, and then no row is made
    // current.
    if (QTreeWidgetItem* current = m_rows->topLevelItem(m_editor.selected())) {
        m_rows->setCurrentItem(current);
        m_rows->scrollToItem(current);
    }
}

void ScheduleWindow::refreshSchedules()
{
    m_schedules->clear();
    m_schedules->addItems(m_editor.folder().scheduleNames());
}

bool ScheduleWindow::saveUnder(const QString& name, SaveError* error)
{
    SaveError failure;
    const bool saved = m_editor.save(name, m_user, m_clock.now(), &failure);
    // With an error pointer the caller reports the failure; without one the failure is shown here.
    // The schedule list is reread in both cases.
    if (!saved && error)
        *error = failure;
    else if (!saved)
        showSaveFailure(this, m_text, text(TextId::CommercialScheduleCaption), m_text(failure));
    refreshSchedules();
    return saved;
}

QString ScheduleWindow::pendingTarget() const
{
    // There is no target when nothing is pending. A schedule opened from the list is saved under
    // its own name; otherwise the changes go to the shown date's daily schedule, unless there is
    // no block yet.
    if (!m_editor.pending())
        return {};
    if (!m_editor.opened().isEmpty())
        return m_editor.opened();
    return m_editor.noBlock() ? QString() : dailyScheduleName(m_shownDate);
}

void ScheduleWindow::askSaveThen(std::function<void(bool goOn)> then, bool closing)
{
    const QString target = pendingTarget();
    // An empty target means there is no question: the caller proceeds, and pending changes without
    // a block are dropped.
    if (target.isEmpty()) {
        then(true);
        return;
    }
    // The question names the schedule the answer Yes writes.
    askYesNo(this, m_text, text(TextId::CommercialScheduleCaption),
             text(TextId::ScheduleNotSaved) + QLatin1Char('\n') +
                 m_text(OwnText::SaveTarget).arg(ScheduleEditor::shownName(target, m_text)) +
                 QLatin1Char('\n') + text(TextId::AskSave),
             [this, target, then, closing](bool yes) {
                 SaveError error;
                 // When closing, the error is collected so askCloseWithoutSaving can show it;
                 // otherwise saveUnder shows the failure itself.
                 if (yes && !saveUnder(target, closing ? &error : nullptr)) {
                     // Not saved: the schedule stays as it is, with its changes; a window that
                     // is closing may still close without them.
                     if (closing)
                         askCloseWithoutSaving(this, m_text, text(TextId::CommercialScheduleCaption),
                                               m_text(error), then);
                     else
                         then(false);
                     return;
                 }
                 // Reached after a successful Yes or after No. Clearing pending keeps the next
                 // step from asking again.
                 m_editor.setPending(false);
                 then(true);
             });
}

void ScheduleWindow::askName(const QString& prefix)
{
    if (m_editor.noBlock())
        return; // nothing to save yet
    QInputDialog* d =
        textPrompt(this, m_text, text(TextId::SaveAs), QString(), QStringLiteral("Put_Name_Here"));
    connect(d, &QInputDialog::textValueSelected, this,
            [this, prefix](const QString& answer) { saveAsWeekly(prefix, answer); });
    d->open();
}

void ScheduleWindow::askDate()
{
    if (m_editor.noBlock())
        return;
    QInputDialog* d = textPrompt(this, m_text, text(TextId::SaveAs), text(TextId::DailyScheduleDate),
                                 m_clock.today().toString(QStringLiteral("dd-MM-yy")));
    connect(d, &QInputDialog::textValueSelected, this, &ScheduleWindow::saveAsDaily);
    d->open();
}

void ScheduleWindow::newProgramme()
{
    // If the save question ends with goOn false, the current schedule and its changes stay as they
    // are.
    askSaveThen([this](bool goOn) {
        if (!goOn)
            return;
        m_editor.clear();
        m_editor.setPending(false);
        // A new schedule is no longer the one opened from the list: its changes are saved as the
        // daily schedule of the date shown, or under a name of Save as.
        m_editor.setOpened(QString());
        // The caption shows the date whose daily schedule a save would now write.
        m_caption->setText(text(TextId::ScheduleList) + QStringLiteral(" - ") + m_text.dateText(m_shownDate));
        refresh();
    });
}

void ScheduleWindow::newBlock(std::function<void()> then)
{
    auto* chooser =
        new BlockTimeChooser(text(TextId::NewBreak), text(TextId::SelectBlockTime), text(TextId::Ok), this);
    // The chooser is deleted when it closes, so each new block gets its own chooser.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QDialog::finished, this, [this, chooser, then] {
        const QString time = chooser->chosen();
        if (time.isEmpty())
            return;
        // insertBlock refuses a time that is already listed.
        if (!m_editor.insertBlock(time)) {
            showMessage(this, m_text, text(TextId::DuplicateItem), text(TextId::ItemAlreadyListed));
            return;
        }
        refresh();
        // then lets a caller continue once the block is in place; dropCommercial uses it to retry
        // its drop.
        if (then)
            then();
    });
    chooser->open();
}

void ScheduleWindow::dropCommercial(const QString& name)
{
    QString error;
    switch (m_editor.insertCommercial(name, &error)) {
    case ScheduleEditor::AddResult::NeedsBlock:
        // A commercial needs a block above it. The operator is asked for one, and once it is
        // inserted the same drop is tried again. Cancelling the chooser, or choosing a time
        // already listed, drops the commercial.
        newBlock([this, name] { dropCommercial(name); });
        return;
    case ScheduleEditor::AddResult::Refused:
        // The editor's own message says why the commercial was refused.
        showMessage(this, m_text, text(TextId::CommercialScheduleCaption), error);
        return;
    case ScheduleEditor::AddResult::Added:
        refresh();
        return;
    }
}

void ScheduleWindow::saveAsWeekly(const QString& prefix, const QString& answer)
{
    if (m_editor.noBlock())
        return;
    // An empty name from weeklyName saves nothing.
    const QString name = ScheduleEditor::weeklyName(prefix, answer);
    if (!name.isEmpty())
        saveUnder(name);
}

void ScheduleWindow::saveAsDaily(const QString& answer)
{
    if (m_editor.noBlock())
        return;
    // readDailyAnswer sorts the answer into blank, not a date, an impossible date, or a date; only
    // the last one saves.
    const ScheduleEditor::DailyAnswer a = ScheduleEditor::readDailyAnswer(answer);
    switch (a.kind) {
    case ScheduleEditor::DailyAnswer::Kind::Blank:
        return;
    case ScheduleEditor::DailyAnswer::Kind::NotADate:
        showMessage(this, m_text, text(TextId::SaveAs), m_text(OwnText::NotADate), QMessageBox::Warning);
        return;
    case ScheduleEditor::DailyAnswer::Kind::NotARealDate:
        // The message quotes the trimmed answer the operator typed.
        showMessage(this, m_text, text(TextId::SaveAs), m_text(OwnText::NotARealDate).arg(answer.trimmed()),
                    QMessageBox::Warning);
        return;
    case ScheduleEditor::DailyAnswer::Kind::Date:
        saveUnder(dailyScheduleName(a.date));
        return;
    }
}

void ScheduleWindow::chooseDate(const QDate& d)
{
    // The date shown before is kept so the calendar can go back to it if the changes are not
    // saved.
    const QDate before = m_shownDate;
    {
        // The calendar is set under a blocker, so setting the date does not re-enter chooseDate
        // through selectionChanged.
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(d);
    }
    // Loading is deferred until the save question is answered. It also clears any opened name, so
    // later saves go to this date.
    const auto load = [this, d] {
        m_editor.clear();
        m_editor.setOpened(QString()); // what the list shows now is the day's schedule
        m_editor.setPending(false);
        m_editor.load(dailyScheduleName(d));
        m_shownDate = d;
        refresh();
        // The day's schedule is highlighted in the list when a file by that name exists.
        const auto found = m_schedules->findItems(dailyScheduleName(d), Qt::MatchExactly);
        if (!found.isEmpty())
            m_schedules->setCurrentItem(found.first());
        m_caption->setText(text(TextId::ScheduleList) + QStringLiteral(" - ") + m_text.dateText(d));
    };
    askSaveThen([this, before, load](bool goOn) {
        if (!goOn) {
            const QSignalBlocker quiet(m_calendar);
            m_calendar->setSelectedDate(before); // not saved: stay where the changes are
            return;
        }
        load();
    });
}

void ScheduleWindow::openSchedule(const QString& name)
{
    askSaveThen([this, name](bool goOn) {
        if (!goOn)
            return;
        // The opened name is set before loading, so a later save of changes goes back to this
        // schedule rather than to a date.
        m_editor.setPending(false);
        m_editor.setOpened(name);
        m_editor.clear();
        m_editor.load(name);
        m_caption->setText(text(TextId::ScheduleList) + QStringLiteral(" - ") +
                           ScheduleEditor::shownName(name, m_text));
        refresh();
    });
}

void ScheduleWindow::showPopup(const QPoint& at)
{
    // Right-clicking where there is no row gives itemAt null, so index -1, and no menu.
    const int row = m_rows->indexOfTopLevelItem(m_rows->itemAt(at));
    if (row < 0)
        return;
    // The right-clicked row also becomes the editor's selection.
    m_editor.select(row);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool block = m_editor.rows()[row].kind == ScheduleRow::Kind::Block;
    // The row is captured when the menu opens; the removal question is answered later, and the row
    // is read again only when the action runs.
    const auto removeAsked = [this, row, block] {
        const ScheduleRow r = m_editor.rows()[row];
        askYesNo(this, m_text, text(TextId::Removing),
                 text(TextId::AskRemove) + (block ? r.time : r.name) + QLatin1Char('?'),
                 [this, row](bool yes) {
                     if (yes && m_editor.remove(row))
                         refresh();
                 });
    };
    // A block offers Edit, which picks a new time. A commercial offers moving up and down within
    // the schedule. Both offer Remove.
    if (block) {
        menu->addAction(text(TextId::Edit), this, [this, row] {
            auto* chooser = new BlockTimeChooser(text(TextId::NewBreak), text(TextId::SelectBlockTime),
                                                 text(TextId::Ok), this);
            chooser->setAttribute(Qt::WA_DeleteOnClose);
            connect(chooser, &QDialog::finished, this, [this, chooser, row] {
                const QString time = chooser->chosen();
                if (time.isEmpty())
                    return;
                // editBlock refuses a time that another block already has. The rows are redrawn in
                // either case.
                if (!m_editor.editBlock(row, time))
                    showMessage(this, m_text, text(TextId::DuplicateItem), text(TextId::ItemAlreadyListed));
                refresh();
            });
            chooser->open();
        });
    } else {
        menu->addAction(text(TextId::MoveUp), this, [this, row] {
            m_editor.moveUp(row);
            refresh();
        });
        menu->addAction(text(TextId::MoveDown), this, [this, row] {
            m_editor.moveDown(row);
            refresh();
        });
    }
    menu->addAction(text(TextId::Remove), this, removeAsked);
    // The menu opens at the click, mapped from viewport to screen coordinates, and is deleted when
    // it closes.
    menu->popup(m_rows->viewport()->mapToGlobal(at));
}

bool ScheduleWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_rows->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(e);
            // Only drags from the commercials list are accepted; others fall through to the
            // default handling.
            if (d->source() == m_audio) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            // Every drop on the rows is consumed, but only one from the commercials list adds
            // anything, using the name stored with the current commercial.
            if (d->source() == m_audio && m_audio->currentItem()) {
                dropCommercial(m_audio->currentItem()->data(0, Qt::UserRole).toString());
                d->acceptProposedAction();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ScheduleWindow::closeEvent(QCloseEvent* e)
{
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void ScheduleWindow::prepareToClose(std::function<void(bool)> ready)
{
    // closing is true, so a failed save still lets the operator close without the changes.
    askSaveThen(std::move(ready), true);
}

} // namespace kelvaro::ui
