/*
 * Lays out the users page: the user list beside a permission frame of nine tristate boxes and the
 * all/none choices, the new, delete and password buttons below, and a hidden new-user frame. Every
 * change goes to UserAdmin first. Its answer is either nothing or a UserProblem, which shown turns
 * into a message. showUser then redraws boxes, choices and buttons from UserAdmin's state rather
 * than from what a click left on screen. The list's current row follows UserAdmin's selection, and
 * refreshList rebuilds the list from UserAdmin's users.
 */
#include "UsersPage.h"

#include "controls/ui/Messages.h"
#include "controls/ui/Style.h"
#include "users/UserAdmin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

UsersPage::UsersPage(UserAdmin& admin, Texts texts, QWidget* parent)
    : QWidget(parent), m_admin(admin), m_text(texts)
{
    setObjectName(QStringLiteral("pageUsers"));
    auto* title = new QLabel(m_text(TextId::Users), this);
    style::setRole(title, "heading");
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstUsers"));

    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("frPermisos"));
    // A box granted by "all" (greyed) stands out from a cleared one: a light filled square (the
    // style sheet's #frPermisos rule).
    auto* grid = new QGridLayout(m_frame);
    // Boxes 0 to 7 take the commercial permission captions by index; box 8 is the automatic/manual
    // permission.
    for (int i = 0; i < 9; ++i) {
        const QString caption =
            i < 8 ? m_text(TextId::PermissionCommercials, i) : m_text(OwnText::AutoManualPermission);
        m_boxes[i] = new QCheckBox(caption, m_frame);
        m_boxes[i]->setObjectName(QStringLiteral("chkPermiso%1").arg(i));
        // Tristate so that a flag value of 2 can be shown as partially checked.
        m_boxes[i]->setTristate(true);
        grid->addWidget(m_boxes[i], i, 0, 1, 2);
        connect(m_boxes[i], &QCheckBox::clicked, this, [this, i] { clickBox(i); });
    }
    m_all = new QRadioButton(m_text(TextId::AllPermissions), m_frame);
    m_all->setObjectName(QStringLiteral("opTodas"));
    m_none = new QRadioButton(m_text(TextId::NoPermissions), m_frame);
    m_none->setObjectName(QStringLiteral("opNinguna"));
    m_choices = new QButtonGroup(this);
    m_choices->addButton(m_all);
    m_choices->addButton(m_none);
    grid->addWidget(m_all, 9, 0);
    grid->addWidget(m_none, 9, 1);
    // chooseAll and chooseNone may refuse; either way showUser puts the choices and boxes back to
    // what UserAdmin holds.
    connect(m_all, &QRadioButton::clicked, this, [this] {
        shown(m_admin.chooseAll());
        showUser();
    });
    connect(m_none, &QRadioButton::clicked, this, [this] {
        shown(m_admin.chooseNone());
        showUser();
    });

    m_new = new QPushButton(m_text(TextId::NewUser), this);
    m_new->setObjectName(QStringLiteral("cmdNuevo"));
    m_delete = new QPushButton(m_text(TextId::Remove), this);
    m_delete->setObjectName(QStringLiteral("cmdBorrar"));
    m_setPassword = new QPushButton(m_text(OwnText::ChangePassword), this);
    m_setPassword->setObjectName(QStringLiteral("cmdClave"));
    connect(m_new, &QPushButton::clicked, this, &UsersPage::openNewUser);
    connect(m_delete, &QPushButton::clicked, this, &UsersPage::askDelete);
    connect(m_setPassword, &QPushButton::clicked, this, &UsersPage::askPassword);
    // Hidden, not just disabled, when the user of the page may not manage users.
    m_new->setVisible(m_admin.mayManage());

    m_newFrame = new QGroupBox(m_text(TextId::NewUser), this);
    m_newFrame->setObjectName(QStringLiteral("frNuevo"));
    m_id = new QLineEdit(m_newFrame);
    m_id->setObjectName(QStringLiteral("txtLogin"));
    m_id->setMaxLength(UserAdmin::kMaxIdLength);
    m_password = new QLineEdit(m_newFrame);
    m_password->setObjectName(QStringLiteral("txtPwd"));
    m_password->setMaxLength(UserAdmin::kMaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_cargo = new QLineEdit(m_newFrame);
    m_cargo->setObjectName(QStringLiteral("txtCargo"));
    m_cargo->setMaxLength(UserAdmin::kMaxCargoLength);
    m_create = new QPushButton(m_text(TextId::NewUser), m_newFrame);
    m_cancel = new QPushButton(m_text(TextId::Cancel), m_newFrame);
    auto* nf = new QGridLayout(m_newFrame);
    nf->addWidget(new QLabel(m_text(TextId::UserId), m_newFrame), 0, 0);
    nf->addWidget(m_id, 0, 1);
    nf->addWidget(new QLabel(m_text(TextId::Password), m_newFrame), 1, 0);
    nf->addWidget(m_password, 1, 1);
    nf->addWidget(new QLabel(m_text(TextId::Position), m_newFrame), 2, 0);
    nf->addWidget(m_cargo, 2, 1);
    auto* nb = new QHBoxLayout;
    nb->addStretch();
    nb->addWidget(m_create);
    nb->addWidget(m_cancel);
    nf->addLayout(nb, 3, 0, 1, 2);
    // Shown by openNewUser and hidden again by closeNewUser.
    m_newFrame->hide();
    connect(m_create, &QPushButton::clicked, this, &UsersPage::createUser);
    connect(m_cancel, &QPushButton::clicked, this, &UsersPage::closeNewUser);

    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_setPassword);
    left->addLayout(buttons);
    auto* row = new QHBoxLayout;
    row->addLayout(left, 1);
    row->addWidget(m_frame, 2);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(title);
    outer->addLayout(row, 1);
    outer->addWidget(m_newFrame);

    // UserAdmin is told first, so showUser reads the new selection; refreshList blocks this signal
    // while it rebuilds.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_admin.select(row);
        showUser();
    });
    refreshList();
}

bool UsersPage::shown(const std::optional<UserProblem>& p)
{
    if (!p)
        return true;
    // Information icon; the title and text come from the problem, in the page's language.
    showMessage(this, m_text, p->title(m_text), p->toText(m_text), QMessageBox::Information);
    return false;
}

void UsersPage::refreshList()
{
    // Without the blocker, clearing and refilling would raise currentRowChanged for passing rows
    // and move UserAdmin's selection. The row is set from UserAdmin instead, and showUser is
    // called by hand because the signal stays quiet.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const UserEntry& u : m_admin.users())
        m_list->addItem(u.Id);
    m_list->setCurrentRow(m_admin.selected());
    showUser();
}

void UsersPage::selectUser(int index)
{
    // Raises currentRowChanged when the row differs, which selects the user in UserAdmin and
    // redraws the page.
    m_list->setCurrentRow(index);
}

void UsersPage::disablePermissions()
{
    m_frame->setEnabled(false);
}

void UsersPage::showUser()
{
    const int i = m_admin.selected();
    // Only what this user of the page may do is offered.
    const bool mayChange = i >= 0 && !m_admin.mayChange(i);
    m_frame->setEnabled(mayChange);
    m_delete->setEnabled(i >= 0 && !m_admin.mayRemove(i));
    m_setPassword->setEnabled(mayChange);
    // Choosing all is offered only to a user of the page who holds every flag.
    m_all->setEnabled(mayChange && m_admin.actor().flags.holdsAll());
    const bool boxes = m_admin.boxesEnabled() && mayChange;
    // An exclusive group always keeps one button checked. To clear both for a user with neither
    // set, the group is made non-exclusive while the two are set.
    m_choices->setExclusive(false); // both choices may be clear
    m_all->setChecked(i >= 0 && m_admin.users()[i].Todas);
    m_none->setChecked(i >= 0 && m_admin.users()[i].None);
    m_choices->setExclusive(true);
    for (int f = 0; f < 9; ++f) {
        const QSignalBlocker quiet(m_boxes[f]);
        const int v = i >= 0 ? m_admin.users()[i].flags.value(f) : 0;
        // Flag value 2 shows partially checked (granted by all), 1 shows checked, and anything
        // else shows cleared.
        m_boxes[f]->setCheckState(v == 2 ? Qt::PartiallyChecked : v == 1 ? Qt::Checked : Qt::Unchecked);
        // A box is enabled only when UserAdmin allows boxes, the user may be changed, and the user
        // of the page holds that same flag.
        m_boxes[f]->setEnabled(boxes && m_admin.actor().flags.granted(f));
    }
}

void UsersPage::clickBox(int flag)
{
    const int i = m_admin.selected();
    if (i < 0)
        return;
    // The box's own tristate cycling is ignored: a flag at 0 is set, and one at 1 or 2 is cleared.
    // showUser then draws what UserAdmin kept.
    shown(m_admin.setBox(flag, m_admin.users()[i].flags.value(flag) == 0));
    showUser();
}

void UsersPage::openNewUser()
{
    // While the new-user frame is open, the list and the other actions are disabled so the
    // selection cannot move under it; the password button is left as it was.
    m_list->setEnabled(false);
    m_frame->setEnabled(false);
    m_new->setEnabled(false);
    m_delete->setEnabled(false);
    m_newFrame->show();
    m_id->setFocus();
}

void UsersPage::closeNewUser()
{
    // The position text is kept here; createUser clears it only after a user was created.
    m_id->clear();
    m_password->clear();
    m_newFrame->hide();
    m_list->setEnabled(true);
    m_new->setEnabled(true);
    // The frame and delete button are not re-enabled directly; showUser sets them from the
    // selection.
    showUser();
}

void UsersPage::createUser()
{
    const std::optional<UserProblem> p = m_admin.create(m_id->text(), m_password->text(), m_cargo->text());
    if (p) {
        // The field the refusal is about gets the focus back; the texts stay.
        QLineEdit* field =
            p->kind == UserProblem::Kind::PasswordEmpty || p->kind == UserProblem::Kind::PasswordTooLong
                ? m_password
            : p->kind == UserProblem::Kind::CargoEmpty || p->kind == UserProblem::Kind::CargoTooLong ? m_cargo
                                                                                                     : m_id;
        shown(p);
        field->setFocus();
        return;
    }
    m_cargo->clear();
    closeNewUser();
    // The new user appears only once the list is rebuilt from UserAdmin.
    refreshList();
}

void UsersPage::askDelete()
{
    const int i = m_admin.selected();
    if (i < 0)
        return;
    // Refused before the question, not after it.
    if (!shown(m_admin.mayRemove(i)))
        return;
    const QString id = m_admin.users()[i].Id;
    askYesNo(this, m_text, m_text(TextId::RemovingUser),
             m_text(TextId::AskRemoveIt) + QStringLiteral("\n\nId: ") + id, [this, id](bool yes) {
                 if (!yes)
                     return;
                 // The index is found again from the id when the answer comes, rather than reusing
                 // i from before the question.
                 const int at = m_admin.indexOf(id);
                 if (shown(m_admin.remove(at)))
                     refreshList();
             });
}

void UsersPage::askPassword()
{
    const int i = m_admin.selected();
    // A user who may not be changed gets the refusal message and no prompt.
    if (i < 0 || !shown(m_admin.mayChange(i)))
        return;
    const QString id = m_admin.users()[i].Id;
    QInputDialog* prompt =
        textPrompt(this, m_text, m_text(OwnText::ChangePassword) + QStringLiteral(": ") + id,
                   m_text(OwnText::NewPassword), QString());
    prompt->setTextEchoMode(QLineEdit::Password);
    connect(prompt, &QInputDialog::textValueSelected, this, [this, id](const QString& password) {
        if (shown(m_admin.setPassword(id, password)))
            showMessage(this, m_text, m_text(OwnText::ChangePassword), m_text(OwnText::PasswordChanged));
    });
    // open shows the prompt without blocking; the password is set only when textValueSelected
    // arrives on acceptance.
    prompt->open();
}

} // namespace kelvaro::ui
