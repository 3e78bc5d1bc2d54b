/*
 * Builds the options window over an OptionsSession it owns: a tree of page captions on the left
 * selects one page of a stacked widget on the right. Most controls come from spinnerFor, listFor
 * and checkFor, which show the session's stored value and pass only the operator's actions back to
 * the session, where they are stored at once. The servers page runs a small state machine (Idle,
 * Adding, Editing) in front of ServerList. The weather page drives WeatherChoice and can save on
 * its own. Closing goes through prepareToClose, which lets the session write everything and asks
 * the operator what to do when a write fails.
 */
#include "OptionsWindow.h"

#include "UpDownField.h"
#include "UsersPage.h"

#include "options/DatabaseStatus.h"

#include "controls/ui/ImageList.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Retranslate.h"
#include "controls/ui/Style.h"
#include "station/Station.h"
#include "station/TextTable.h"
#include "station/WindowNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kelvaro::ui {

using namespace options;

namespace {
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    style::setRole(l, "heading");
    return l;
}
} // namespace

OptionsWindow::OptionsWindow(std::unique_ptr<OptionsSession> session, bool generalOptions, bool manageUsers,
                             QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_text(m_session->texts())
{
    setObjectName(windowname::OpcGenerales);
    setWindowTitle(text(TextId::OptionsCaption));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TV"));
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(200);
    m_tree->setIconSize(QSize(16, 16));
    m_pages = new QStackedWidget(this);

    // Each entry gives a tree caption, an icon name from the image list (none for child entries),
    // and whether the item hangs under the programming types item.
    struct Entry
    {
        Page page;
        QString caption;
        const char* icon;
        bool child; // placed under the programming types
    };
    // This order is the tree's order. The two child entries must come after ProgrammingTypes,
    // because types is set only once that item exists; a child met earlier would land at the top
    // level.
    const QList<Entry> entries = {
        {Page::Servers, m_text(OwnText::ServersPage), "pc", false},
        {Page::Outputs, text(TextId::SoundBoards), "chipblue", false},
        {Page::ProgrammingTypes, text(TextId::ScheduleType), "files", false},
        {Page::EndOfBreak, text(TextId::Commercials), nullptr, true},
        {Page::Music, text(TextId::Music), nullptr, true},
        {Page::Database, text(TextId::DataBase), "db", false},
        {Page::Users, text(TextId::Users), "user1", false},
        {Page::Languages, text(TextId::Languages), "lang", false},
        {Page::Weather, text(TextId::WeatherMonitor), "weather2", false},
    };
    QTreeWidgetItem* types = nullptr;
    for (const Entry& e : entries) {
        QWidget* content = nullptr;
        switch (e.page) {
        case Page::Servers:
            content = page(e.page, text(TextId::Server), buildServers());
            break;
        case Page::Outputs:
            content = page(e.page, text(TextId::SoundBoards), buildOutputs());
            break;
        case Page::ProgrammingTypes:
            content = page(e.page, text(TextId::ScheduleType), buildProgrammingTypes());
            break;
        case Page::EndOfBreak:
            content = page(e.page, text(TextId::Commercials), buildEndOfBreak());
            break;
        case Page::Music:
            content = page(e.page, text(TextId::Music), buildMusic());
            break;
        case Page::Database:
            content = page(e.page, text(TextId::DataBase), buildDatabase());
            break;
        case Page::Users:
            // Without manageUsers neither a page nor a tree item is made, so hasPage(Page::Users)
            // is false.
            if (!manageUsers)
                continue; // the page is only there for those who may manage users
            // A null admin means the user table could not be read. The page then shows the reason
            // from usersNotRead, or an empty label when there is none.
            if (UserAdmin* admin = m_session->users()) {
                m_usersPage = new UsersPage(*admin, m_text, this);
                content = m_usersPage;
            } else {
                auto* why = new QLabel(
                    m_session->usersNotRead() ? m_session->usersNotRead()->toText(m_text) : QString(), this);
                why->setWordWrap(true);
                content = page(e.page, text(TextId::Users), why);
            }
            break;
        case Page::Languages:
            content = page(e.page, text(TextId::LanguagesOption), buildLanguages());
            break;
        case Page::Weather:
            content = page(e.page, text(TextId::WeatherMonitor), buildWeather());
            break;
        }
        m_pages->addWidget(content);
        m_pageWidgets.append({e.page, content});
        // The user role keeps the Page value, so a click can find its page.
        auto* item = e.child && types ? new QTreeWidgetItem(types) : new QTreeWidgetItem(m_tree);
        item->setText(0, e.caption);
        item->setData(0, Qt::UserRole, int(e.page));
        if (e.icon)
            item->setIcon(0, ImageList::icon(QLatin1String(e.icon)));
        // Without the general-options permission only the users page can be used.
        if (!generalOptions && e.page != Page::Users)
            item->setDisabled(true);
        if (e.page == Page::ProgrammingTypes)
            types = item;
    }
    m_tree->expandAll();
    // disablePermissions runs on every click in the tree, before the page changes, even when the
    // same item is clicked again.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (m_usersPage)
            m_usersPage->disablePermissions();
        if (!item->isDisabled())
            showPage(Page(item->data(0, Qt::UserRole).toInt()));
    });

    auto* exit = new QPushButton(text(TextId::Exit), this);
    exit->setObjectName(QStringLiteral("cmdCerrar"));
    connect(exit, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addLayout(buttons);

    // Without general options, Users is the only enabled item, so it is the start page.
    showPage(generalOptions ? Page::Servers : Page::Users);
    resize(760, 470);
}

OptionsWindow::~OptionsWindow() = default;

// Called only after an add or edit succeeded, with the path as the operator typed it.
void OptionsWindow::warnMissingFolder(const QString& path)
{
    // Kept (a share may be mounted later), but said at once.
    if (!ServerList::folderExists(m_session->station().folder(), path))
        showMessage(this, m_text, text(TextId::Server),
                    m_text(OwnText::ServerFolderMissing).arg(path.trimmed()), QMessageBox::Warning);
}

QWidget* OptionsWindow::buildDatabase()
{
    auto* w = new QWidget(this);
    auto* form = new QFormLayout(w);
    auto* kind = new QLabel(w);
    kind->setObjectName(QStringLiteral("lbDbTipo"));
    auto* where = new QLabel(w);
    where->setObjectName(QStringLiteral("lbDbUbicacion"));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* state = new QLabel(w);
    state->setObjectName(QStringLiteral("lbDbEstado"));
    state->setWordWrap(true);
    auto* check = new QPushButton(m_text(OwnText::DatabaseCheck), w);
    check->setObjectName(QStringLiteral("cmdDbComprobar"));
    form->addRow(m_text(OwnText::DatabaseKind), kind);
    form->addRow(m_text(OwnText::DatabaseWhere), where);
    form->addRow(m_text(OwnText::DatabaseState), state);
    form->addRow(QString(), check);
    // The lambda captures the three labels, which w owns. It runs once now and again on each press
    // of the check button, and every run asks DatabaseStatus anew, so the page shows the database
    // as it is at that moment.
    const auto refresh = [this, kind, where, state] {
        const DatabaseStatus s =
            DatabaseStatus::check(m_session->station().folder(), m_session->station().config());
        kind->setText(s.postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
        where->setText(s.where);
        state->setText(s.answers ? m_text(OwnText::DatabaseAnswers).arg(s.audios)
                                 : m_text(OwnText::DatabaseSilent).arg(s.why));
        style::setState(state, "colour", s.answers ? QStringLiteral("normal") : QStringLiteral("red"));
    };
    connect(check, &QPushButton::clicked, this, refresh);
    refresh();
    return w;
}

QWidget* OptionsWindow::page(Page, const QString& caption, QWidget* content)
{
    // Wraps content under a heading with the caption; the content takes the spare height.
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->addWidget(heading(caption, w));
    l->addWidget(content, 1);
    return w;
}

void OptionsWindow::showPage(Page p)
{
    // A page is found through m_pageWidgets. A page that was never built matches nothing, and the
    // current page stays. The tree's signals are blocked, so selecting its item from code emits no
    // selection signals.
    for (const auto& [page, w] : m_pageWidgets)
        if (page == p) {
            m_pages->setCurrentWidget(w);
            const QSignalBlocker quiet(m_tree);
            for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == int(p))
                    m_tree->setCurrentItem(*it);
        }
}

bool OptionsWindow::hasPage(Page p) const
{
    for (const auto& [page, w] : m_pageWidgets)
        if (page == p)
            return true;
    return false;
}

OptionsWindow::Page OptionsWindow::currentPage() const
{
    for (const auto& [page, w] : m_pageWidgets)
        if (w == m_pages->currentWidget())
            return page;
    // Servers is the answer when the current widget belongs to no recorded page.
    return Page::Servers;
}

UpDownField* OptionsWindow::spinner(const QString& control) const
{
    for (UpDownField* s : m_spinners)
        if (s->objectName() == control)
            return s;
    // The servers page's maximum field is built directly, not by spinnerFor. It is therefore not
    // in m_spinners and is found here by its control name.
    return control == QLatin1String("AMax") ? m_max : nullptr;
}

QComboBox* OptionsWindow::list(const QString& control) const
{
    for (QComboBox* c : m_lists)
        if (c->objectName() == control)
            return c;
    return nullptr;
}

UpDownField* OptionsWindow::spinnerFor(const char* control, QWidget* parent)
{
    const Spinner* spec = options::spinner(QLatin1String(control));
    auto* field = new UpDownField(*spec, m_session->spinnerValue(*spec).value(), parent);
    // When the session refuses a value, the field is set back to what is stored, so the display
    // never keeps a value that was not stored.
    connect(field, &UpDownField::changed, this, [this, spec, field](int v) {
        if (!m_session->setSpinner(*spec, v))
            field->show(m_session->spinnerValue(*spec).value());
    });
    m_spinners.append(field);
    return field;
}

QComboBox* OptionsWindow::listFor(const char* control, QWidget* parent)
{
    const ListControl* spec = options::list(QLatin1String(control));
    auto* box = new QComboBox(parent);
    // The object name is the control name, which is how list() finds the box later.
    box->setObjectName(QLatin1String(control));
    box->addItems(m_session->entries(*spec));
    // A position of -1 leaves the box with no current entry; the genre boxes then show their
    // placeholder.
    box->setCurrentIndex(m_session->position(*spec));
    // Only the operator's choice stores (activated, not a change made by filling the list).
    connect(box, &QComboBox::activated, this,
            [this, spec](int position) { m_session->choose(*spec, position); });
    m_lists.append(box);
    return box;
}

QWidget* OptionsWindow::checkFor(const char* control, QWidget* parent)
{
    // Returns nullptr when no checkBoxes() entry has this control name. The connection uses
    // clicked rather than toggled, so setChecked here stores nothing.
    for (const CheckBox& c : checkBoxes())
        if (qstrcmp(c.control, control) == 0) {
            auto* box = new QCheckBox(text(c.caption), parent);
            box->setObjectName(QLatin1String(control));
            box->setChecked(m_session->checked(c));
            connect(box, &QCheckBox::clicked, this, [this, c](bool on) { m_session->setChecked(c, on); });
            return box;
        }
    return nullptr;
}

// --- Servers ---------------------------------------------------------------------------------

QWidget* OptionsWindow::buildServers()
{
    auto* w = new QWidget(this);
    m_servers = new QListWidget(w);
    m_servers->setObjectName(QStringLiteral("lstServers"));
    m_add = new QPushButton(text(TextId::Add), w);
    m_add->setObjectName(QStringLiteral("btAgregarSrv"));
    m_remove = new QPushButton(text(TextId::Remove), w);
    m_remove->setObjectName(QStringLiteral("BtXSrv"));
    m_edit = new QPushButton(text(TextId::Edit), w);
    m_edit->setObjectName(QStringLiteral("btEditar"));
    m_main = new QPushButton(text(TextId::MainServer), w);
    m_main->setObjectName(QStringLiteral("Unico"));
    m_name = new QLineEdit(w);
    m_name->setObjectName(QStringLiteral("txtNomSrv"));
    m_description = new QLineEdit(w);
    m_description->setObjectName(QStringLiteral("txtDescSrv"));
    m_path = new QLineEdit(w);
    m_path->setObjectName(QStringLiteral("txtUbiFis"));
    m_browse = new QPushButton(text(TextId::Search), w);
    m_browse->setObjectName(QStringLiteral("Crp"));
    m_max = new UpDownField(maxAudiosSpinner(), 0, w);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    auto* form = new QFormLayout;
    form->addRow(text(TextId::Name) + QLatin1Char(':'), m_name);
    form->addRow(text(TextId::Description) + QLatin1Char(':'), m_description);
    form->addRow(text(TextId::Path) + QLatin1Char(':'), pathRow);
    form->addRow(text(TextId::MaxAudios) + QLatin1Char(':'), m_max);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_add, 0, 0);
    buttons->addWidget(m_remove, 0, 1);
    buttons->addWidget(m_edit, 1, 0);
    buttons->addWidget(m_main, 1, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_servers, 1);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addLayout(left, 2);
    l->addLayout(right, 3);

    // In Adding and Editing the list is disabled. The guard also keeps a row change from
    // overwriting the fields being typed.
    connect(m_servers, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_serverState == ServerState::Idle)
            showServer(row);
    });
    connect(m_add, &QPushButton::clicked, this, &OptionsWindow::addOrSaveServer);
    connect(m_edit, &QPushButton::clicked, this, &OptionsWindow::editOrSaveServer);
    connect(m_remove, &QPushButton::clicked, this, &OptionsWindow::removeServer);
    connect(m_main, &QPushButton::clicked, this, &OptionsWindow::makeMainServer);
    connect(m_browse, &QPushButton::clicked, this, &OptionsWindow::pickFolder);
    refreshServers();
    return w;
}

void OptionsWindow::refreshServers(int select)
{
    // Signals are blocked, so clearing and refilling do not run showServer for each row; it runs
    // once at the end. A select of -1 selects nothing and disables the row buttons.
    const QSignalBlocker quiet(m_servers);
    m_servers->clear();
    m_servers->addItems(m_session->servers().entries());
    m_servers->setCurrentRow(select);
    showServer(select);
}

void OptionsWindow::setServerFields(bool enabled)
{
    for (QWidget* f : std::initializer_list<QWidget*>{m_name, m_description, m_path, m_browse, m_max})
        f->setEnabled(enabled);
}

void OptionsWindow::showServer(int entry)
{
    // With no valid entry the fields keep their old text but stay disabled, along with the row
    // buttons. Only Add or Edit enables the fields.
    const bool any = entry >= 0 && entry < m_session->servers().count();
    if (any) {
        const ServerRecord& r = m_session->servers().record(entry);
        m_name->setText(r.Name);
        m_description->setText(r.Description);
        m_path->setText(r.Path);
        m_max->show(r.MaxAudios);
    }
    m_remove->setEnabled(any);
    m_edit->setEnabled(any);
    m_main->setEnabled(any);
    setServerFields(false);
}

ServerFields OptionsWindow::serverFields() const
{
    return {m_name->text(), m_description->text(), m_path->text(), m_max->value()};
}

void OptionsWindow::addOrSaveServer()
{
    ServerList& servers = m_session->servers();
    // Add works in two presses. The first press empties and enables the fields and turns the
    // button into Save; the second press stores the server. Meanwhile the list and the other
    // buttons are off, so the current row cannot change.
    if (m_serverState == ServerState::Idle) {
        m_serverState = ServerState::Adding;
        m_remove->setEnabled(false);
        m_edit->setEnabled(false);
        m_main->setEnabled(false);
        m_name->clear();
        m_description->clear();
        m_path->clear();
        m_max->show(0);
        m_add->setText(text(TextId::Save));
        m_servers->setEnabled(false);
        setServerFields(true);
        m_name->setFocus();
        return;
    }
    if (m_serverState != ServerState::Adding)
        return;
    const ServerFields typed = serverFields();
    const std::optional<ServerRefusal> refused = servers.add(typed);
    if (!refused) {
        m_serverState = ServerState::Idle;
        m_add->setText(text(TextId::Add));
        m_servers->setEnabled(true);
        // add places the new server after the highest record, so it is the last entry and count()
        // - 1 selects it. showServer re-enables the row buttons.
        refreshServers(servers.count() - 1);
        warnMissingFolder(typed.path);
        return;
    }
    // askYesNo answers through a callback, so the state is checked again inside it, in case the
    // page has left Adding by then.
    if (refused->kind == ServerRefusal::Kind::Blank) {
        // Yes keeps the new server's fields; No gives it up.
        askYesNo(this, m_text, text(TextId::Server),
                 text(TextId::ServerNameAndPathRequired) + QLatin1Char('\n') + text(TextId::AskContinue),
                 [this](bool goOn) {
                     if (goOn || m_serverState != ServerState::Adding)
                         return;
                     m_serverState = ServerState::Idle;
                     m_add->setText(text(TextId::Add));
                     m_servers->setEnabled(true);
                     refreshServers(m_servers->currentRow());
                 });
        return;
    }
    // Too many servers, or texts the record cannot hold: the fields stay for the operator to mend.
    showMessage(this, m_text, text(TextId::Server), refused->toText(m_text), QMessageBox::Warning);
}

void OptionsWindow::editOrSaveServer()
{
    // The list is disabled while editing, so the row read on the second press is the row that was
    // opened.
    const int entry = m_servers->currentRow();
    if (m_serverState == ServerState::Idle) {
        if (entry < 0)
            return;
        m_serverState = ServerState::Editing;
        m_edit->setText(m_text(OwnText::SaveEllipsis));
        m_servers->setEnabled(false);
        m_add->setEnabled(false);
        m_remove->setEnabled(false);
        m_main->setEnabled(false);
        setServerFields(true);
        return;
    }
    if (m_serverState != ServerState::Editing)
        return;
    const ServerFields typed = serverFields();
    // A refused edit stays in Editing, with the fields as typed and the button still reading Save.
    if (const std::optional<ServerRefusal> refused = m_session->servers().edit(entry, typed)) {
        showMessage(this, m_text, text(TextId::Server), refused->toText(m_text), QMessageBox::Warning);
        return;
    }
    warnMissingFolder(typed.path);
    m_serverState = ServerState::Idle;
    m_edit->setText(text(TextId::Edit));
    m_servers->setEnabled(true);
    m_add->setEnabled(true);
    refreshServers(entry); // the edited name shows at once
}

void OptionsWindow::removeServer()
{
    const int entry = m_servers->currentRow();
    // Only in Idle, so a removal cannot cut into an add or an edit.
    if (entry < 0 || m_serverState != ServerState::Idle)
        return;
    const QString code = m_session->servers().record(entry).Code;
    askYesNo(this, m_text, text(TextId::Server), text(TextId::AskRemoveIt), [this, code](bool yes) {
        if (!yes)
            return;
        // Found again by its code: the list may have changed while the question was open.
        if (m_session->servers().remove(m_session->servers().entryOf(code)))
            refreshServers(-1);
    });
}

void OptionsWindow::makeMainServer()
{
    const int entry = m_servers->currentRow();
    // makeMain stores the main-server fields at once and refuses -1. The refresh moves the main
    // mark to the chosen entry.
    if (m_serverState == ServerState::Idle && m_session->servers().makeMain(entry))
        refreshServers(entry);
}

void OptionsWindow::pickFolder()
{
    // The folder picker answers later. QPointer becomes null if the field is destroyed before
    // then, and an empty answer leaves the text as it was.
    QPointer<QLineEdit> path = m_path;
    PickFolder(this, m_text, m_path->text().trimmed(), [path](const QString& folder) {
        if (path && !folder.isEmpty())
            path->setText(folder);
    });
}

// --- Sound outputs, programming types, end of break, music -----------------------------------

QWidget* OptionsWindow::buildOutputs()
{
    auto* w = new QWidget(this);
    auto* form = new QFormLayout;
    form->addRow(text(TextId::AirDevice) + QLatin1Char(':'), listFor("cboAire", w));
    QComboBox* cue = listFor("cboCue", w);
    auto* cueLabel = new QLabel(QStringLiteral("Cue:"), w);
    form->addRow(cueLabel, cue);
    // The cue output needs a second output. With only one, the list and its label are disabled,
    // and the warning says why.
    const bool two = m_session->cueAvailable();
    cue->setEnabled(two);
    cueLabel->setEnabled(two);
    m_warning = new QLabel(text(TextId::OneSoundCardWarning), w);
    m_warning->setObjectName(QStringLiteral("lbWarning"));
    m_warning->setWordWrap(true);
    style::setRole(m_warning, "error");
    m_warning->setVisible(!two);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addLayout(form);
    l->addWidget(m_warning);
    l->addStretch();
    return w;
}

QWidget* OptionsWindow::buildProgrammingTypes()
{
    auto* w = new QWidget(this);
    auto* music = new QGroupBox(text(TextId::Music), w);
    auto* mf = new QFormLayout(music);
    mf->addRow(text(TextId::BreakType) + QLatin1Char(':'), listFor("CboTTandas", music));
    mf->addRow(text(TextId::BlockLength) + QLatin1Char(':'), spinnerFor("UDBloque", music));
    auto* commercials = new QGroupBox(text(TextId::Commercials), w);
    auto* cf = new QFormLayout(commercials);
    cf->addRow(text(TextId::MaxCommercialBreakLength) + QLatin1Char(':'), spinnerFor("UDMaxBq", commercials));
    cf->addRow(text(TextId::BreakType) + QLatin1Char(':'), listFor("cboTTandas2", commercials));
    cf->addRow(text(TextId::MondayToFriday) + QLatin1Char(':'), listFor("cboLunVie", commercials));
    cf->addRow(text(TextId::Weekend) + QLatin1Char(':'), listFor("cboSabDom", commercials));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(music);
    l->addWidget(commercials);
    l->addWidget(checkFor("chkBckupAire1", w));
    l->addWidget(checkFor("chkBckupAire2", w));
    l->addStretch();
    return w;
}

QWidget* OptionsWindow::buildEndOfBreak()
{
    // Shown as the station has it; the commercial player always goes back to music.
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(text(TextId::WhenCommercialsEnd), w));
    auto* music = new QRadioButton(text(TextId::GoDirectlyToMusic), w);
    music->setObjectName(QStringLiteral("OpDiMusik"));
    music->setChecked(true);
    auto* wait = new QRadioButton(text(TextId::WaitForNextBreak), w);
    wait->setObjectName(QStringLiteral("OpEspTanda"));
    l->addWidget(music);
    l->addWidget(wait);
    l->addStretch();
    return w;
}

QWidget* OptionsWindow::buildMusic()
{
    auto* w = new QWidget(this);
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    // row is shared through the reference capture. line puts a caption, a field and an optional
    // unit on the current row and moves on; full-width rows advance row themselves.
    int row = 0;
    const auto line = [&](const QString& caption, QWidget* field, const QString& unit = {}) {
        grid->addWidget(new QLabel(caption, w), row, 0);
        grid->addWidget(field, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, w), row, 2);
        ++row;
    };
    const auto genres = [&](const char* control) {
        QComboBox* box = listFor(control, w);
        // The placeholder shows when the stored genre matches no entry, so the position is -1.
        box->setPlaceholderText(text(TextId::SelectOne));
        return box;
    };
    line(text(TextId::IdentifyEvery), spinnerFor("UDIdentificar", w), text(TextId::Songs));
    line(text(TextId::Amount), spinnerFor("UDCantJ", w));
    line(text(TextId::IdentifyWithGenre), genres("cboIdenGen"));
    line(text(TextId::AnnounceTimeEvery), spinnerFor("UDInsHr", w), QStringLiteral("Min."));
    line(text(TextId::CrossFadeSongs), spinnerFor("UDCrossF", w));
    line(text(TextId::RepeatSongAfter), spinnerFor("UDRepetir", w), QStringLiteral("Min."));
    // The air's waits, kept in kelvaro.conf.
    const auto seconds = [&](const char* name, int value, int most, auto set) {
        auto* box = new QSpinBox(w);
        box->setObjectName(QLatin1String(name));
        box->setRange(0, most);
        box->setValue(value);
        // setValue comes before connect, so showing the stored value does not store it. The range
        // 0 to most is the only limit applied here.
        connect(box, &QSpinBox::valueChanged, this, set);
        return box;
    };
    // The two waits show the AirConfig values. Each change goes to the session at once, which
    // keeps it for kelvaro.conf.
    const AirConfig& air = m_session->air();
    line(m_session->texts()(OwnText::DeadAirTakeover),
         seconds("UDDeadAir", air.deadAirTakeoverSeconds, AirConfig::kMaxTakeoverSeconds,
                 [this](int v) { m_session->setDeadAirTakeover(v); }),
         m_session->texts()(OwnText::SecondsUnit));
    line(m_session->texts()(OwnText::WaitForSongEnd),
         seconds("UDWaitSong", air.waitForSongEndSeconds, AirConfig::kMaxWaitSeconds,
                 [this](int v) { m_session->setWaitForSongEnd(v); }),
         m_session->texts()(OwnText::SecondsUnit));
    // The check box spans the three columns. Column 3 is stretched so the rows keep to the left,
    // and the row after the last one takes the spare height.
    grid->addWidget(checkFor("chkToolTip", w), row++, 0, 1, 3);
    grid->addWidget(heading(text(TextId::PlayOver), w), row++, 0, 1, 3);
    line(text(TextId::PlayOverWithGenre), genres("cboPisadores"));
    grid->addWidget(checkFor("chPisadPlayOver", w), row++, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    return w;
}

// --- Languages, weather ----------------------------------------------------------------------

QWidget* OptionsWindow::buildLanguages()
{
    auto* w = new QWidget(this);
    auto* spanish = new QRadioButton(QStringLiteral("Español (Latino-America)"), w);
    spanish->setObjectName(QStringLiteral("OpEsp"));
    auto* english = new QRadioButton(QStringLiteral("English (USA)"), w);
    english->setObjectName(QStringLiteral("OpUsa"));
    (m_session->language() == TextTable::kEnglish ? english : spanish)->setChecked(true);
    // Any stored base other than kEnglish shows Spanish. The connection uses clicked, so the
    // initial check stores nothing; the choice is applied only when the window closes.
    connect(spanish, &QRadioButton::clicked, this,
            [this] { m_session->chooseLanguage(TextTable::kSpanish); });
    connect(english, &QRadioButton::clicked, this,
            [this] { m_session->chooseLanguage(TextTable::kEnglish); });
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(spanish);
    l->addWidget(english);
    l->addStretch();
    return w;
}

QWidget* OptionsWindow::buildWeather()
{
    WeatherChoice& weather = m_session->weather();
    auto* w = new QWidget(this);
    m_country = new QComboBox(w);
    m_country->setObjectName(QStringLiteral("cboPais"));
    m_country->addItems(weather.countryNames());
    // -1 selects no country, so refreshCities below lists no cities for it.
    m_country->setCurrentIndex(weather.country());
    m_city = new QComboBox(w);
    m_city->setObjectName(QStringLiteral("cboCiudad"));
    m_imperial = new QRadioButton(text(TextId::ImperialUnits), w);
    m_imperial->setObjectName(QStringLiteral("Op_Usa"));
    m_metric = new QRadioButton(text(TextId::MetricUnits), w);
    m_metric->setObjectName(QStringLiteral("Op_Es"));
    (weather.units() == 1 ? m_metric : m_imperial)->setChecked(true);
    m_weatherSave = new QPushButton(text(TextId::Save), w);
    m_weatherSave->setObjectName(QStringLiteral("cmdOk"));
    // The button starts disabled. Any operator choice enables it, even one that leaves the stored
    // value unchanged, and only a successful write disables it again.
    m_weatherSave->setEnabled(false);
    refreshCities();

    connect(m_country, &QComboBox::activated, this, [this](int position) {
        m_session->weather().chooseCountry(position);
        // chooseCountry has already chosen the first city, so refreshCities lists the new
        // country's cities with that city selected.
        refreshCities();
        m_weatherSave->setEnabled(true);
    });
    connect(m_city, &QComboBox::activated, this, [this](int position) {
        m_session->weather().chooseCity(position);
        m_weatherSave->setEnabled(true);
    });
    connect(m_imperial, &QRadioButton::clicked, this, [this] {
        m_session->weather().chooseUnits(0);
        m_weatherSave->setEnabled(true);
    });
    connect(m_metric, &QRadioButton::clicked, this, [this] {
        m_session->weather().chooseUnits(1);
        m_weatherSave->setEnabled(true);
    });
    connect(m_weatherSave, &QPushButton::clicked, this, [this] {
        SaveError error;
        // Writes the weather file at once. On failure the message is shown and the button stays
        // enabled for another try; closing also writes the choice while it is pending.
        if (!m_session->weather().save(m_session->station().folder().weatherFile(), &error)) {
            showSaveFailure(this, m_text, text(TextId::WeatherMonitor), m_text(error));
            return;
        }
        m_weatherSave->setEnabled(false);
    });

    auto* form = new QFormLayout;
    form->addRow(text(TextId::Country) + QLatin1Char(':'), m_country);
    form->addRow(text(TextId::City) + QLatin1Char(':'), m_city);
    auto* units = new QGroupBox(text(TextId::UseUnits), w);
    auto* ul = new QHBoxLayout(units);
    ul->addWidget(m_imperial);
    ul->addWidget(m_metric);
    ul->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_weatherSave);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addLayout(form);
    l->addWidget(units);
    l->addLayout(buttons);
    l->addStretch();
    return w;
}

void OptionsWindow::refreshCities()
{
    // Blocked so that rebuilding the list emits no index-change signals; only activated stores a
    // choice.
    const QSignalBlocker quiet(m_city);
    m_city->clear();
    m_city->addItems(m_session->weather().cityNames());
    m_city->setCurrentIndex(m_session->weather().city());
}

// --- Closing ---------------------------------------------------------------------------------

void OptionsWindow::closeEvent(QCloseEvent* e)
{
    // The close goes ahead only when mayClose accepts it; otherwise the window stays open.
    if (mayClose(e))
        QWidget::closeEvent(e);
}

void OptionsWindow::prepareToClose(std::function<void(bool)> ready)
{
    // Read before close, because close applies the chosen language to the station; comparing
    // afterwards shows whether it changed.
    const int languageBefore = m_session->station().LanguageBase;
    const std::optional<OptionsFailure> failure = m_session->close();
    // The language is written first, so it can change even when a later write fails; the windows
    // are redrawn in either case.
    if (m_session->station().LanguageBase != languageBefore)
        // A new language: every window open is redrawn in it, menus included.
        retranslateAll(Texts(languageBefore), Texts(m_session->station().LanguageBase));
    // With nothing failed the caller is told at once that the window may close.
    if (!failure) {
        ready(true);
        return;
    }
    // The file that could not be written keeps its old contents; the operator may stay and try
    // again, or close without what was not saved.
    askCloseWithoutSaving(this, m_text, windowTitle(), failure->toText(m_text), std::move(ready));
}

} // namespace kelvaro::ui
