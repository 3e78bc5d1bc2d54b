/*
 * Builds the importer window, where audio files are read into a batch kept per server and genre
 * and then saved to the library together. ImportSession holds the chosen server, the genre and the
 * batch. Adding files opens Mp3AddWindow; its addRequested starts ImportReader in the background,
 * read chunks arrive in onRead, and the end arrives in onReadFinished, which reports passed-over
 * and skipped files and notes. saveAll hands the batch rows to ImportSaver, and onSaved adds the
 * new audios to the library in memory or starts LibraryReloader; both paths end in endSave, which
 * closes the window. While reading or saving, setBusy locks the controls and closing is refused.
 * Cells of the shown list are edited in place through one line edit, whose commit writes back to
 * the batch.
 */
#include "ImportWindow.h"

#include "library/ImportAudit.h"

#include "LibraryTexts.h"
#include "Mp3AddWindow.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "controls/ui/CellEditor.h"
#include "controls/ui/Messages.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "storage/LibraryDb.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace kelvaro::ui {

namespace {
// Each ImportSkip value has its own library text; a value outside the switch gives an empty
// reason.
QString skipText(const Texts& t, ImportSkip s)
{
    switch (s) {
    case ImportSkip::BadName:
        return libraryText(t, LibraryText::SkipBadName);
    case ImportSkip::Missing:
        return libraryText(t, LibraryText::SkipMissing);
    case ImportSkip::Unreadable:
        return libraryText(t, LibraryText::SkipUnreadable);
    case ImportSkip::Empty:
        return libraryText(t, LibraryText::SkipEmpty);
    case ImportSkip::NoAudio:
        return libraryText(t, LibraryText::SkipNoAudio);
    case ImportSkip::Damaged:
        return libraryText(t, LibraryText::SkipDamaged);
    case ImportSkip::Changed:
        return libraryText(t, LibraryText::SkipChanged);
    case ImportSkip::InLibrary:
        return libraryText(t, LibraryText::SkipInLibrary);
    case ImportSkip::Cancelled:
        return libraryText(t, LibraryText::SkipCancelled);
    }
    return {};
}

// A skipped file's line: the reason in the window's language, the decoder's words where it gave some.
QString skipLine(const Texts& t, const ImportedFile& f)
{
    // f.skipped is dereferenced, so only skipped files may come here; onRead passes those whose
    // ok() is false.
    QString why = skipText(t, *f.skipped);
    // A reason containing %1 gets the detail in its place. One without it gets " (detail)"
    // appended, e.g. "Damaged (bad header)", and an empty detail leaves the reason alone.
    if (why.contains(QLatin1String("%1")))
        why = why.arg(f.detail);
    else if (!f.detail.isEmpty())
        why += QStringLiteral(" (") + f.detail + QLatin1Char(')');
    return f.fileName + QStringLiteral(": ") + why;
}
// The most skipped files a message lists by name.
constexpr int kSkippedListed = 20;
} // namespace

ImportWindow::ImportWindow(Station& station, AudioIdSource ids, QWidget* parent)
    : QWidget(parent), m_station(station),
      m_session(station.folder(), station.servers, station.settings.MainServerCode, ids),
      m_saver(station.folder(), station.config()), m_reloader(station.folder(), station.config()),
      m_text(station.texts())
{
    setObjectName(windowname::mp3Import);
    setWindowTitle(m_text(TextId::ImporterCaption));
    auto* grid = new QGridLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(m_text(TextId::Server), this));
    m_cboServer = new QComboBox(this);
    m_cboServer->setObjectName(QStringLiteral("cboServer"));
    left->addWidget(m_cboServer);
    left->addSpacing(8);
    left->addWidget(new QLabel(m_text(TextId::MusicGenres), this));
    m_lstGeneros = new QListWidget(this);
    m_lstGeneros->setObjectName(QStringLiteral("lstGeneros"));
    left->addWidget(m_lstGeneros, 1);
    grid->addLayout(left, 0, 0, 2, 1);

    auto* destino = new QGroupBox(m_text(TextId::Destination), this);
    destino->setObjectName(QStringLiteral("frDestino"));
    auto* inner = new QVBoxLayout(destino);
    m_lbGenActual = new QLabel(m_text(TextId::CurrentGenre), destino);
    m_lbGenActual->setObjectName(QStringLiteral("lbGenActual"));
    inner->addWidget(m_lbGenActual);
    m_lsvMp3Musik = new QTreeWidget(destino);
    m_lsvMp3Musik->setObjectName(QStringLiteral("lsvMp3Musik"));
    m_lsvMp3Musik->setHeaderLabels({m_text(TextId::Artist), m_text(TextId::Title), m_text(TextId::Length)});
    m_lsvMp3Otros = new QTreeWidget(destino);
    m_lsvMp3Otros->setObjectName(QStringLiteral("lsvMp3Otros"));
    m_lsvMp3Otros->setHeaderLabels({m_text(TextId::Name), m_text(TextId::Length)});
    // Both lists are set up the same way. A click on a row enables Remove audio, and a right click
    // opens the cell menu.
    for (QTreeWidget* l : {m_lsvMp3Musik, m_lsvMp3Otros}) {
        l->setRootIsDecorated(false);
        l->setUniformRowHeights(true);
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        l->header()->setStretchLastSection(false);
        inner->addWidget(l);
        connect(l, &QTreeWidget::customContextMenuRequested, this,
                [this, l](const QPoint& p) { showCellMenu(l, p); });
        connect(l, &QTreeWidget::itemClicked, this, [this] { m_btXAudio->setEnabled(true); });
    }
    // The other-kinds list starts hidden, so shownList gives the music list until a genre of
    // another type is picked.
    m_lsvMp3Otros->hide();
    m_txtEditar = new QLineEdit(destino);
    m_txtEditar->setObjectName(QStringLiteral("txtEditar"));
    m_txtEditar->hide();
    // The filter lets Escape, Enter and focus-out of the cell editor be handled in eventFilter.
    m_txtEditar->installEventFilter(this);
    grid->addWidget(destino, 0, 1);

    auto* buttons = new QHBoxLayout;
    m_btAgrAudio = new QPushButton(m_text(TextId::AddAudio), this);
    m_btAgrAudio->setObjectName(QStringLiteral("BtAgrAudio"));
    m_btXAudio = new QPushButton(m_text(TextId::RemoveAudio), this);
    m_btXAudio->setObjectName(QStringLiteral("BtXAudio"));
    m_btXGen = new QPushButton(m_text(TextId::RemoveInGenre), this);
    m_btXGen->setObjectName(QStringLiteral("BtXGen"));
    m_btXTodas = new QPushButton(m_text(TextId::RemoveAll), this);
    m_btXTodas->setObjectName(QStringLiteral("BtXTodas"));
    m_btSalTodas = new QPushButton(m_text(TextId::SaveAndExit), this);
    m_btSalTodas->setObjectName(QStringLiteral("BtSalTodas"));
    for (QPushButton* b : {m_btAgrAudio, m_btXAudio, m_btXGen, m_btXTodas})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_btSalTodas);
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    // The four action buttons stay off until a server and genre are shown; showServer and
    // pickGenre turn them on.
    for (QPushButton* b : {m_btAgrAudio, m_btXAudio, m_btXGen, m_btXTodas})
        b->setEnabled(false);

    m_cellMenu = new QMenu(this);
    QAction* edit = m_cellMenu->addAction(m_text(TextId::Edit));
    QAction* remove = m_cellMenu->addAction(m_text(TextId::Remove));
    connect(edit, &QAction::triggered, this, &ImportWindow::editCell);
    connect(remove, &QAction::triggered, this, &ImportWindow::removeSelected);

    connect(m_cboServer, &QComboBox::currentIndexChanged, this, &ImportWindow::showServer);
    connect(m_lstGeneros, &QListWidget::currentRowChanged, this, &ImportWindow::pickGenre);
    connect(m_btAgrAudio, &QPushButton::clicked, this, &ImportWindow::openPicker);
    connect(m_btXAudio, &QPushButton::clicked, this, &ImportWindow::removeSelected);
    connect(m_btXGen, &QPushButton::clicked, this, &ImportWindow::clearGenre);
    connect(m_btXTodas, &QPushButton::clicked, this, &ImportWindow::clearAll);
    connect(m_btSalTodas, &QPushButton::clicked, this, &ImportWindow::saveAll);
    connect(&m_reader, &ImportReader::read, this, &ImportWindow::onRead);
    // m_wait is a guarded pointer, so once the wait window is gone the cast yields null and
    // progress is dropped.
    connect(&m_reader, &ImportReader::progress, this, [this](int done, int total) {
        if (auto* w = qobject_cast<WaitWindow*>(m_wait.data()))
            w->setProgress(done, total);
    });
    connect(&m_reader, &ImportReader::finished, this, &ImportWindow::onReadFinished);
    connect(&m_saver, &ImportSaver::done, this, &ImportWindow::onSaved);
    connect(&m_reloader, &LibraryReloader::done, this, &ImportWindow::onReloaded);

    for (const ImportSession::Server& s : m_session.servers())
        m_cboServer->addItem(s.name.trimmed());
    // Same reset as the genre window: -1 first, so choosing the main server, even index 0, reaches
    // showServer.
    m_cboServer->setCurrentIndex(-1);
    if (m_session.mainServerIndex() >= 0)
        m_cboServer->setCurrentIndex(m_session.mainServerIndex());
    resize(760, 440);
    // Artist and title share the list's width; the length keeps a quarter of it at most.
    const int length = fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDDD"));
    // Every column but the last stretches, and the last, the length, is fixed at the width of
    // eight 'D' in the window font. The music list thus gets two stretching columns and the other
    // list one.
    for (QTreeWidget* l : {m_lsvMp3Musik, m_lsvMp3Otros}) {
        const int texts = l->columnCount() - 1;
        for (int c = 0; c < texts; ++c)
            l->header()->setSectionResizeMode(c, QHeaderView::Stretch);
        l->header()->setSectionResizeMode(texts, QHeaderView::Fixed);
        l->header()->resizeSection(texts, length);
    }
}

ImportWindow::~ImportWindow() = default;

QTreeWidget* ImportWindow::shownList() const
{
    // Which list is visible follows the genre type set in pickGenre.
    return m_lsvMp3Otros->isHidden() ? m_lsvMp3Musik : m_lsvMp3Otros;
}

void ImportWindow::showServer(int index)
{
    // A refused server change leaves the window as it was.
    if (!m_session.chooseServer(index))
        return;
    const QSignalBlocker block(m_lstGeneros);
    m_lstGeneros->clear();
    m_lstGeneros->addItems(m_session.genreNames());
    m_lsvMp3Musik->clear();
    m_lsvMp3Otros->clear();
    m_lbGenActual->setText(m_text(TextId::CurrentGenre));
    // Clearing the genre or the whole batch is offered only when the server has genres.
    const bool any = m_lstGeneros->count() > 0;
    m_btXGen->setEnabled(any);
    m_btXTodas->setEnabled(any);
    m_btAgrAudio->setEnabled(false); // until a genre is shown
    m_btXAudio->setEnabled(false);
}

void ImportWindow::pickGenre(int row)
{
    if (row < 0)
        return;
    // Add is enabled even when the genre is already shown, because the user clicked a real row.
    m_btAgrAudio->setEnabled(true);
    if (!m_session.pickGenre(row))
        return; // shown already
    // The cell editor is hidden without a commit, so text still being typed for the previous genre
    // is dropped.
    m_txtEditar->hide();
    m_lbGenActual->setText(m_text(TextId::CurrentGenre) + QLatin1Char('"') + m_session.genreName().trimmed() +
                           QLatin1Char('"'));
    const bool music = m_session.genreType() == GenreType::Music;
    m_lsvMp3Musik->setVisible(music);
    m_lsvMp3Otros->setVisible(!music);
    fillList();
}

void ImportWindow::appendRow(const clsAudio& a, int position)
{
    const bool music = m_session.genreType() == GenreType::Music;
    QTreeWidget* list = shownList();
    // Music rows show artist, title and length; other rows show the artist field as the name, then
    // the length.
    auto* item = new QTreeWidgetItem(music ? QStringList{a.Artist, a.Title, MinSec(a.Seconds)}
                                           : QStringList{a.Artist, MinSec(a.Seconds)});
    // position is the audio's 1-based place in the genre's batch. A repeat in the genre or in the
    // batch paints the row yellow, with a tooltip saying which.
    const ImportRepeat repeat =
        m_session.batch().repeatOf(m_session.serverCode(), m_session.genreCode(), position);
    if (repeat != ImportRepeat::None) {
        const QString why = libraryText(m_text, repeat == ImportRepeat::InGenre ? LibraryText::RepeatInGenre
                                                                                : LibraryText::RepeatInBatch);
        for (int c = 0; c < list->columnCount(); ++c) {
            item->setBackground(c, QColor(255, 236, 150));
            item->setForeground(c, QColor(Qt::black));
            item->setToolTip(c, why);
        }
    }
    list->addTopLevelItem(item);
}

void ImportWindow::fillList()
{
    QTreeWidget* list = shownList();
    list->clear();
    m_btXAudio->setEnabled(false);
    const clsAudios* audios = m_session.shownAudios();
    if (!audios)
        return;
    // Positions start at 1 to match the batch, so list row r is batch position r + 1 in
    // removeSelected and commitCell.
    int position = 1;
    for (const clsAudio& a : *audios)
        appendRow(a, position++);
}

Mp3AddWindow* ImportWindow::openPicker()
{
    const auto type = m_session.genreType();
    // Returns null, opening nothing, when no genre is shown or a read or save is running.
    if (!type || m_reader.running() || saving())
        return nullptr;
    const QString folder = m_session.pickFolder();
    const std::optional<QStringList> names = listAudioFiles(folder);
    if (!names) {
        showMessage(this, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::FolderUnreadable).arg(folder), QMessageBox::Warning);
        return nullptr;
    }
    // Only one picker exists at a time: an open one is closed before the new one.
    if (m_picker)
        m_picker->close();
    // The files the library holds are marked (and passed over unless asked for).
    LibraryDb db(m_station.folder(), m_station.config());
    QString why;
    // A library that cannot be opened only costs the marks; the picker still opens, with the
    // failure logged.
    if (!db.open(&why) || !m_session.loadLibraryFiles(db, &why))
        qCWarning(lcLibrary).noquote() << "the importer cannot tell which files are in the library:" << why;
    auto* picker = new Mp3AddWindow(
        m_session.genreName(), genreLetter(*type), *names, m_text,
        [this](const QString& name) { return m_session.inLibrary(name); }, this);
    m_picker = picker;
    connect(picker, &Mp3AddWindow::addRequested, this, &ImportWindow::addFiles);
    picker->show();
    return picker;
}

void ImportWindow::addFiles(const QStringList& chosen, bool withTag, bool again)
{
    if (chosen.isEmpty() || m_reader.running() || !m_session.genreType())
        return;
    // toRead drops files the library already holds unless again is set, and leaves the count of
    // those passed over in m_passedOver.
    const QStringList names = m_session.toRead(chosen, again, &m_passedOver);
    if (m_picker)
        m_picker->hide();
    // The target is fixed now, so rows read later go to the genre chosen when the read started.
    m_readServer = m_session.serverCode();
    m_readGenre = m_session.genreCode();
    m_skipped.clear();
    m_notes.clear();
    // With nothing left to read, onReadFinished runs at once so that the passed-over count is
    // still reported.
    if (names.isEmpty()) {
        onReadFinished();
        return;
    }
    auto* wait = new WaitWindow(m_text, this);
    m_wait = wait;
    // Cancel in the wait window stops the reader, whose finished signal still ends in
    // onReadFinished.
    connect(wait, &WaitWindow::cancelRequested, &m_reader, &ImportReader::cancel);
    wait->show();
    setBusy(true);
    ImportReadOptions options;
    options.withTag = withTag;
    options.silenceDb = m_station.config().cueSilenceDb;
    options.coverFolder = m_station.folder().coverFolder();
    m_reader.start(m_session.pickFolder(), names, options);
}

void ImportWindow::onRead(const QList<ImportedFile>& files)
{
    // Rows are appended to the list only while the read's genre is the one shown; the batch takes
    // them in any case.
    const bool shown = m_session.serverCode() == m_readServer && m_session.genreCode() == m_readGenre;
    const clsBiblio* live = m_station.Biblio.get();
    for (const ImportedFile& f : files) {
        if (!f.ok()) {
            m_skipped.append(skipLine(m_text, f));
            continue;
        }
        for (const QString& note : f.notes)
            m_notes.append(f.fileName + QStringLiteral(": ") + note);
        // A null result means the batch did not take the file, so no row is shown. Otherwise its
        // position is the new count: a genre holding 3 audios gives position 4.
        const clsAudio* a = m_session.batch().add(m_readServer, m_readGenre, f, live);
        if (a && shown)
            appendRow(*a, m_session.batch().audios(m_readServer, m_readGenre)->Count());
    }
}

void ImportWindow::onReadFinished()
{
    if (m_wait)
        m_wait->close();
    if (m_picker)
        m_picker->close();
    setBusy(false);
    // At most 20 lines are listed; with 25 skipped files the message names 20 and adds "…".
    const auto listed = [](const QStringList& all) {
        QStringList lines = all.mid(0, kSkippedListed);
        if (all.size() > kSkippedListed)
            lines.append(QStringLiteral("…"));
        return lines.join(QLatin1Char('\n'));
    };
    QStringList parts;
    if (m_passedOver > 0)
        parts.append(libraryText(m_text, LibraryText::PassedOver).arg(m_passedOver));
    if (!m_skipped.isEmpty())
        parts.append(libraryText(m_text, LibraryText::FilesSkipped).arg(m_skipped.size()) +
                     QLatin1Char('\n') + listed(m_skipped));
    if (!m_notes.isEmpty())
        parts.append(libraryText(m_text, LibraryText::FileNotes).arg(m_notes.size()) + QLatin1Char('\n') +
                     listed(m_notes));
    // The message is a warning only when files were skipped; passed-over files and notes alone are
    // information.
    if (!parts.isEmpty())
        showMessage(this, m_text, windowTitle(), parts.join(QStringLiteral("\n\n")),
                    m_skipped.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
    // Emitted at the end of every read, even one that added nothing.
    Q_EMIT filesAdded();
}

void ImportWindow::removeSelected()
{
    QTreeWidget* list = shownList();
    QTreeWidgetItem* item = list->currentItem();
    if (!item || !m_session.shownAudios())
        return;
    const int row = list->indexOfTopLevelItem(item);
    m_txtEditar->hide();
    // List row r is batch position r + 1. The list is rebuilt only when the batch removed
    // something.
    if (m_session.batch().remove(m_session.serverCode(), m_session.genreCode(), row + 1))
        fillList(); // the marks of repeats may change with the removal
    m_btXAudio->setEnabled(false);
}

void ImportWindow::clearGenre()
{
    if (!m_session.shownAudios())
        return;
    // Server and genre are captured at the question, so the answer clears that genre even if
    // another is shown by then.
    const QString server = m_session.serverCode(), genre = m_session.genreCode();
    askYesNo(this, m_text, m_text(TextId::RemovingAudio),
             m_text(TextId::AskRemoveAudiosOfGenre) + QLatin1Char('"') + m_session.genreName().trimmed() +
                 QStringLiteral("\"?"),
             [this, server, genre](bool yes) {
                 if (!yes)
                     return;
                 m_session.batch().clearGenre(server, genre);
                 fillList();
             });
}

void ImportWindow::clearAll()
{
    askYesNo(this, m_text, windowTitle(), m_text(TextId::AskRemoveAllAdded), [this](bool yes) {
        if (!yes)
            return;
        // The session forgets its choice, so the chooser is reset and set back without signals,
        // and showServer runs once to refill the genres.
        const int server = m_session.serverIndex();
        m_session.clearAll();
        m_lsvMp3Musik->clear();
        m_lsvMp3Otros->clear();
        const QSignalBlocker block(m_cboServer);
        m_cboServer->setCurrentIndex(-1);
        m_cboServer->setCurrentIndex(server);
        showServer(server);
    });
}

void ImportWindow::setBusy(bool busy)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_cboServer, m_lstGeneros, m_btAgrAudio, m_btXAudio, m_btXGen,
                                         m_btXTodas, m_btSalTodas, m_lsvMp3Musik, m_lsvMp3Otros})
        w->setEnabled(!busy);
    // After busy, each button gets back its own condition: Remove audio waits for a row click, Add
    // needs a shown genre, and the clearing buttons need genres.
    if (!busy) {
        m_btXAudio->setEnabled(false);
        m_btAgrAudio->setEnabled(m_session.genreType().has_value());
        m_btXGen->setEnabled(m_lstGeneros->count() > 0);
        m_btXTodas->setEnabled(m_lstGeneros->count() > 0);
    }
}

void ImportWindow::saveAll()
{
    // A second save, or one during a read, is ignored.
    if (m_reader.running() || saving())
        return;
    m_txtEditar->hide();
    setBusy(true);
    setCursor(Qt::BusyCursor);
    m_saver.start(m_session.batch().rows(),
                  m_actor.libraryEditor(m_station.folder(), m_station.clock().now()));
}

void ImportWindow::onSaved()
{
    unsetCursor();
    ImportSaver::Result r = m_saver.takeResult();
    // On failure the window stays open and keeps its batch. The message is picked in order:
    // permission, a connection that did not open, a failing row with its Id and path, then the
    // bare detail.
    if (!r.saved) {
        setBusy(false);
        QString text;
        if (r.notAllowed)
            text = m_text(OwnText::NotAllowed);
        else if (r.notOpened)
            text = libraryText(m_text, LibraryText::ImportNotStarted).arg(m_text(*r.notOpened));
        else if (r.failure.row)
            text = libraryText(m_text, LibraryText::ImportNotSaved)
                       .arg(r.failure.row->id, r.failure.row->path, r.failure.detail);
        else
            text = libraryText(m_text, LibraryText::ImportNotStarted).arg(r.failure.detail);
        showMessage(this, m_text, m_text(TextId::Saving), text, QMessageBox::Critical);
        return;
    }
    // The rows are written: the batch is done. The new audios go into the library in memory;
    // one that cannot take them as they are is loaded afresh instead.
    if (r.auditError)
        showMessage(this, m_text, m_text(TextId::Saving),
                    m_text(OwnText::AuditNotWritten) + QLatin1Char('\n') + *r.auditError,
                    QMessageBox::Warning);
    // The rows are already written, so an audit failure is only a warning.
    m_session.batch().rebuild();
    // The reload is started when there is no library in memory or when addTo refuses the audios.
    if (m_station.Biblio && r.audios.addTo(*m_station.Biblio)) {
        endSave();
        return;
    }
    setCursor(Qt::BusyCursor);
    m_reloader.start(m_station.servers);
}

void ImportWindow::onReloaded()
{
    unsetCursor();
    // Without a new library the current one stays. A new one replaces it, and the old one is
    // released in the background.
    if (std::unique_ptr<clsBiblio> library = m_reloader.takeLibrary()) {
        releaseInBackground(std::move(m_station.Biblio));
        m_station.Biblio = std::move(library);
    }
    endSave();
}

void ImportWindow::endSave()
{
    // When the window sits inside another, the message goes over the top window, since this one
    // closes right after.
    QWidget* over = parentWidget() ? window() : nullptr;
    showMessage(over, m_text, m_text(TextId::Saving), m_text(TextId::DataSavedPerGenre));
    Q_EMIT saved();
    closeWorkingWindow(this);
}

void ImportWindow::closeEvent(QCloseEvent* e)
{
    // The base close runs only when mayClose accepts the event.
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void ImportWindow::prepareToClose(std::function<void(bool)> ready)
{
    // Closing is refused while reading or saving. An empty batch closes at once; otherwise the
    // user confirms discarding the n audios, and the answer goes to ready.
    if (saving() || m_reader.running()) {
        ready(false);
        return;
    }
    const int n = m_session.batch().count();
    if (n == 0) {
        ready(true);
        return;
    }
    askYesNo(this, m_text, windowTitle(), libraryText(m_text, LibraryText::DiscardBatch).arg(n),
             std::move(ready));
}

void ImportWindow::showCellMenu(QTreeWidget* list, const QPoint& pos)
{
    // A cell still being edited is committed before the next one is hit-tested.
    commitCell();
    m_cell = CellHitTest(list, pos);
    m_cellList = list;
    // A click beside the rows still opens the menu, with both actions disabled.
    const bool hit = m_cell.row >= 0;
    for (QAction* a : m_cellMenu->actions())
        a->setEnabled(hit);
    if (hit) {
        // The length is read from the file: it is not edited.
        if (m_cell.column == list->columnCount() - 1)
            return;
        // A click on a text cell selects its row, so Remove in the menu acts on that row.
        list->setCurrentItem(list->topLevelItem(m_cell.row));
        m_btXAudio->setEnabled(true);
    }
    m_cellMenu->popup(list->viewport()->mapToGlobal(pos));
}

void ImportWindow::editCell()
{
    // Acts on the cell and list recorded by the last showCellMenu.
    if (!m_cellList || m_cell.row < 0)
        return;
    ShowCellEditor(m_cellList, m_cell, m_txtEditar);
}

void ImportWindow::commitCell()
{
    if (!m_cellList || !m_txtEditar->isVisible())
        return;
    // The row is taken before CommitCellEditor, and the item is read back after it, so the batch
    // gets the texts the editor left in the cells.
    const int row = m_cell.row;
    CommitCellEditor(m_cellList, m_cell, m_txtEditar);
    QTreeWidgetItem* item = m_cellList->topLevelItem(row);
    if (!item)
        return;
    const bool music = m_cellList == m_lsvMp3Musik;
    // Non-music rows have no title column, so kNoTitle is stored as the title.
    m_session.batch().setTexts(m_session.serverCode(), m_session.genreCode(), row + 1, item->text(0),
                               music ? item->text(1) : kNoTitle);
}

bool ImportWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_txtEditar) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Escape hides the editor without writing; Enter commits. Both keys are consumed so
            // that the line edit does not act on them as well.
            if (key == Qt::Key_Escape) {
                m_txtEditar->hide();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitCell();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Leaving the editor commits it too, and the event still goes on to the base filter.
            commitCell();
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kelvaro::ui
