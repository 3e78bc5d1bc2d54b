/*
 * Builds the genre administration window and keeps its widgets in step with GenreAdmin, which
 * holds the chosen server, the picked genre and whether an entry is open. Choosing a server
 * refills the list with that server's genre names, and picking a row fills the form. New or Edit
 * first asks GenreAdmin to start an entry, locks the list and the server chooser, and turns the
 * pressed button into Save. A second press stores through GenreAdmin: a stored result ends the
 * entry in endEntry, while a refusal keeps the typed fields and shows the reason through refuse.
 */
#include "GenreWindow.h"

#include "LibraryTexts.h"

#include "controls/ui/Messages.h"
#include "station/Clock.h"
#include "station/WindowNames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kelvaro::ui {

// m_admin is given m_db.get(), so m_db must stay declared before m_admin. Members are built in
// declaration order, and the moved connection only exists once m_db is built; the window keeps
// ownership of it.
GenreWindow::GenreWindow(std::unique_ptr<LibraryDb> db, const StationFolder& station,
                         const ServerTable& servers, const QString& mainServerCode,
                         GenreAdmin::FormatsNaming formatsNaming, const Actor& actor, const Clock& clock,
                         Texts texts, QWidget* parent)
    : QWidget(parent), m_db(std::move(db)),
      m_admin(station, servers, mainServerCode, m_db.get(), std::move(formatsNaming)), m_station(station),
      m_actor(actor), m_clock(clock), m_text(texts)
{
    setObjectName(windowname::frmGeneros);
    setWindowTitle(m_text(TextId::GenreAdminCaption));
    auto* grid = new QGridLayout(this);

    grid->addWidget(new QLabel(m_text(TextId::Server), this), 0, 0);
    m_cboServer = new QComboBox(this);
    m_cboServer->setObjectName(QStringLiteral("cboServer"));
    grid->addWidget(m_cboServer, 0, 1);

    grid->addWidget(new QLabel(m_text(TextId::GenreList), this), 1, 0);
    m_lstGen = new QListWidget(this);
    m_lstGen->setObjectName(QStringLiteral("lstGen"));
    grid->addWidget(m_lstGen, 2, 0, 1, 2);

    m_frmInfo = new QGroupBox(m_text(TextId::GenreInfo), this);
    m_frmInfo->setObjectName(QStringLiteral("frmInfo"));
    auto* form = new QFormLayout(m_frmInfo);
    m_txtNombre = new QLineEdit(m_frmInfo);
    m_txtNombre->setObjectName(QStringLiteral("txtNombre"));
    m_txtDescr = new QLineEdit(m_frmInfo);
    m_txtDescr->setObjectName(QStringLiteral("txtDescr"));
    m_cboTipo = new QComboBox(m_frmInfo);
    m_cboTipo->setObjectName(QStringLiteral("cboTipo"));
    // The item order is the type number: typed() sends the current index as the type, and
    // showPicked sets the index from f.type, so index 0 is the music kind.
    m_cboTipo->addItems({m_text(OwnText::GenreKindMusic), m_text(OwnText::GenreKindCommercials),
                         m_text(OwnText::GenreKindSingles), m_text(OwnText::GenreKindOther)});
    form->addRow(m_text(TextId::Name), m_txtNombre);
    form->addRow(m_text(TextId::Description), m_txtDescr);
    form->addRow(m_text(TextId::Type), m_cboTipo);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The form stays disabled until an entry starts; pressNew and pressEdit enable it, and
    // endEntry disables it again.
    m_frmInfo->setEnabled(false);
    grid->addWidget(m_frmInfo, 0, 2, 3, 1, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    m_btNuevo = new QPushButton(m_text(TextId::NewGenre), this);
    m_btNuevo->setObjectName(QStringLiteral("btNuevo"));
    m_btEditar = new QPushButton(m_text(TextId::EditGenre), this);
    m_btEditar->setObjectName(QStringLiteral("btEditar"));
    m_btEditar->setEnabled(false);
    m_btQuitar = new QPushButton(m_text(TextId::Remove), this);
    m_btQuitar->setObjectName(QStringLiteral("btQuitar"));
    m_btQuitar->setEnabled(false);
    auto* btAceptar = new QPushButton(m_text(TextId::Ok), this);
    btAceptar->setObjectName(QStringLiteral("btAceptar"));
    buttons->addStretch();
    buttons->addWidget(m_btNuevo);
    buttons->addWidget(m_btEditar);
    buttons->addWidget(m_btQuitar);
    buttons->addWidget(btAceptar);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    for (const GenreAdmin::Server& s : m_admin.servers())
        m_cboServer->addItem(s.name.trimmed());
    // New needs at least one server and the Genres permission.
    m_btNuevo->setEnabled(!m_admin.servers().isEmpty() && m_actor.may(Permission::Genres));
    // Adding the first item makes index 0 current. Resetting to -1 before the connect means the
    // later setCurrentIndex(main) is a real change and reaches showServer even when the main
    // server is index 0.
    m_cboServer->setCurrentIndex(-1);

    connect(m_cboServer, &QComboBox::currentIndexChanged, this, &GenreWindow::showServer);
    connect(m_lstGen, &QListWidget::currentRowChanged, this, &GenreWindow::showPicked);
    connect(m_btNuevo, &QPushButton::clicked, this, &GenreWindow::pressNew);
    connect(m_btEditar, &QPushButton::clicked, this, &GenreWindow::pressEdit);
    connect(m_btQuitar, &QPushButton::clicked, this, &GenreWindow::askRemove);
    connect(btAceptar, &QPushButton::clicked, this, [this] { closeWorkingWindow(this); });
    // With no main server nothing is chosen, and the list stays empty until the user picks one.
    if (m_admin.mainServerIndex() >= 0)
        m_cboServer->setCurrentIndex(m_admin.mainServerIndex());
    resize(600, 300);
}

GenreWindow::~GenreWindow() = default;

void GenreWindow::showServer(int index)
{
    // When GenreAdmin refuses the switch, the chooser is put back with its signals blocked so that
    // this handler does not run again.
    if (!m_admin.chooseServer(index)) {
        // No switching during an entry: the chooser goes back to the server being edited.
        const QSignalBlocker block(m_cboServer);
        m_cboServer->setCurrentIndex(m_admin.serverIndex());
        return;
    }
    // Blocked so that clearing and refilling does not reach showPicked. Edit and Remove go off
    // because the new list has no pick yet.
    const QSignalBlocker block(m_lstGen);
    m_lstGen->clear();
    m_lstGen->addItems(m_admin.names());
    m_btEditar->setEnabled(false);
    m_btQuitar->setEnabled(false);
}

void GenreWindow::showPicked(int row)
{
    // Row -1 comes from a cleared list. A refused pick leaves the form and buttons showing the
    // previous genre.
    if (row < 0 || !m_admin.pick(row))
        return;
    const GenreFields f = m_admin.fieldsOf(row);
    m_btEditar->setEnabled(m_actor.may(Permission::Genres));
    // Remove is offered only while no entry is open, since askRemove ignores it during one.
    m_btQuitar->setEnabled(m_actor.may(Permission::Genres) && m_admin.entry() == GenreAdmin::Entry::None);
    m_txtNombre->setText(f.name);
    m_txtDescr->setText(f.description);
    m_cboTipo->setCurrentIndex(f.type);
}

GenreFields GenreWindow::typed() const
{
    return {m_txtNombre->text(), m_txtDescr->text(), m_cboTipo->currentIndex()};
}

void GenreWindow::pressNew()
{
    // The same button both starts an entry and saves it. A press while Editing is ignored here;
    // the button is disabled then anyway.
    if (m_admin.entry() == GenreAdmin::Entry::None) {
        if (!m_admin.startNew())
            return;
        m_btNuevo->setText(m_text(TextId::Save));
        m_btEditar->setEnabled(false);
        m_btQuitar->setEnabled(false);
        m_txtNombre->clear();
        m_txtDescr->clear();
        m_lstGen->setEnabled(false);
        m_cboServer->setEnabled(false);
        m_frmInfo->setEnabled(true);
        m_txtNombre->setFocus();
        return;
    }
    if (m_admin.entry() == GenreAdmin::Entry::Creating)
        store();
}

void GenreWindow::pressEdit()
{
    if (m_admin.entry() == GenreAdmin::Entry::None) {
        if (!m_admin.startEdit())
            return;
        m_btEditar->setText(m_text(TextId::Save));
        m_btNuevo->setEnabled(false);
        m_btQuitar->setEnabled(false);
        m_lstGen->setEnabled(false);
        m_cboServer->setEnabled(false);
        m_frmInfo->setEnabled(true);
        return;
    }
    if (m_admin.entry() == GenreAdmin::Entry::Editing)
        store();
}

void GenreWindow::store()
{
    // The editor is stamped with the clock's current time for the log.
    const GenreStoreResult r = m_admin.store(typed(), m_actor.libraryEditor(m_station, m_clock.now()));
    if (r.kind == GenreStoreResult::Kind::NotSaved) {
        // The catalogue was read back: the list shows what the file holds.
        const QSignalBlocker block(m_lstGen);
        m_lstGen->clear();
        m_lstGen->addItems(m_admin.names());
    }
    // Every result that is not stored, NotSaved included, keeps the entry open with the text as
    // typed.
    if (!r.stored()) {
        refuse(r);
        return;
    }
    endEntry();
    // These warnings come after endEntry, so the genre is already saved when they show.
    if (!r.logged)
        showMessage(this, m_text, windowTitle(),
                    m_text(OwnText::ActivityLogNotWritten) + QLatin1Char('\n') + r.logError,
                    QMessageBox::Warning);
    // A non-empty list is joined with commas, so {"Mañana","Noche"} becomes "Mañana, Noche" and is
    // shown with the trimmed old name.
    if (!r.formatsNamingOldName.isEmpty())
        showMessage(this, m_text, windowTitle(),
                    libraryText(m_text, LibraryText::GenreNameInFormats)
                        .arg(r.oldName.trimmed(), r.formatsNamingOldName.join(QStringLiteral(", "))));
}

void GenreWindow::endEntry()
{
    // The block lasts to the end of the method, so setCurrentRow below does not call showPicked.
    // The form keeps the stored text, and the picked row is selected again in the rebuilt list.
    const QSignalBlocker block(m_lstGen);
    m_lstGen->clear();
    m_lstGen->addItems(m_admin.names());
    m_btNuevo->setText(m_text(TextId::NewGenre));
    m_btEditar->setText(m_text(TextId::EditGenre));
    m_btNuevo->setEnabled(m_actor.may(Permission::Genres));
    m_lstGen->setEnabled(true);
    m_cboServer->setEnabled(true);
    m_frmInfo->setEnabled(false);
    m_lstGen->setCurrentRow(m_admin.picked());
    // Edit and Remove come back only when a genre is still picked and the actor has the Genres
    // permission.
    m_btEditar->setEnabled(m_admin.picked() >= 0 && m_actor.may(Permission::Genres));
    m_btQuitar->setEnabled(m_admin.picked() >= 0 && m_actor.may(Permission::Genres));
}

void GenreWindow::askRemove()
{
    const int picked = m_admin.picked();
    // Returns without asking when nothing is picked or an entry is open.
    if (picked < 0 || m_admin.entry() != GenreAdmin::Entry::None)
        return;
    const QString name = m_admin.fieldsOf(picked).name.trimmed();
    askYesNo(this, m_text, windowTitle(), m_text(TextId::AskRemoveIt) + QLatin1Char('\n') + name,
             [this, picked, name](bool yes) {
                 // The answer can come after the pick has changed. The index and trimmed name are
                 // checked again so that a different genre now in that row is never removed.
                 if (!yes || m_admin.picked() != picked || m_admin.fieldsOf(picked).name.trimmed() != name)
                     return;
                 const GenreStoreResult r =
                     m_admin.removePicked(m_actor.libraryEditor(m_station, m_clock.now()));
                 if (!r.stored()) {
                     refuse(r);
                     return;
                 }
                 endEntry();
                 if (!r.logged)
                     showMessage(this, m_text, windowTitle(),
                                 m_text(OwnText::AuditNotWritten) + QLatin1Char('\n') + r.logError,
                                 QMessageBox::Warning);
             });
}

// Maps each refusal kind to its message; any other kind, such as a stored one, shows nothing.
// NameUsed trims its detail, while the type kinds pass it as given.
void GenreWindow::refuse(const GenreStoreResult& r)
{
    QString text;
    switch (r.kind) {
    case GenreStoreResult::Kind::EmptyName:
        text = libraryText(m_text, LibraryText::GenreNameEmpty);
        break;
    case GenreStoreResult::Kind::NameUsed:
        text = libraryText(m_text, LibraryText::GenreNameUsed).arg(r.detail.trimmed());
        break;
    case GenreStoreResult::Kind::Refused:
        text = m_text(r.error);
        break;
    case GenreStoreResult::Kind::Full:
        text = libraryText(m_text, LibraryText::GenreNumbersFull);
        break;
    case GenreStoreResult::Kind::TypeHasAudios:
        text = libraryText(m_text, LibraryText::GenreTypeHasAudios).arg(r.detail);
        break;
    case GenreStoreResult::Kind::TypeUnchecked:
        text = libraryText(m_text, LibraryText::GenreTypeUnchecked).arg(r.detail);
        break;
    case GenreStoreResult::Kind::NotSaved:
        text = m_text(OwnText::SaveFailed) + QLatin1Char('\n') + m_text(r.error);
        break;
    case GenreStoreResult::Kind::NotAllowed:
        text = m_text(OwnText::NotAllowed);
        break;
    case GenreStoreResult::Kind::HasAudios:
        text = libraryText(m_text, LibraryText::GenreHasAudios).arg(r.detail);
        break;
    default:
        return;
    }
    showMessage(this, m_text, windowTitle(), text, QMessageBox::Warning);
}

} // namespace kelvaro::ui
