/*
 * Builds the frameless black login window: an id and password frame, a hidden frame for typing a
 * new password twice, a one-line problem label, and an "entering" label shown after success.
 * Login() is the single entry point for Enter and the log-in label. It passes the typed values
 * either to LoginService::Login or, when the new-password frame is open, to storeNewPassword.
 * m_changing picks between a voluntary change, which needs the current password, and the first
 * password demanded after a login. showEvent resets everything and takes the keyboard grab; the
 * event filter moves the grab to whichever box gets the focus, and hideEvent releases it.
 */
#include "LoginWindow.h"

#include "controls/ui/ClickLabel.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Style.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"
#include "users/UserAdmin.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvaro::ui {

LoginWindow::LoginWindow(LoginService& login, Texts texts, const QString& initialId, QWidget* parent)
    : QWidget(parent), m_login(login), m_texts(texts)
{
    setObjectName(windowname::frmLogin);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    auto* lbId = new QLabel(m_texts(TextId::UserId), m_frame);
    lbId->setObjectName(QStringLiteral("lbId"));
    auto* lbPwd = new QLabel(m_texts(TextId::Password), m_frame);
    lbPwd->setObjectName(QStringLiteral("lbPwd"));
    m_id = new QLineEdit(initialId, m_frame);
    m_id->setObjectName(QStringLiteral("txtId"));
    // Ids are limited to 8 characters.
    m_id->setMaxLength(8);
    m_pass = new QLineEdit(m_frame);
    m_pass->setObjectName(QStringLiteral("txtPass"));
    m_pass->setMaxLength(UserAdmin::kMaxPasswordLength);
    m_pass->setEchoMode(QLineEdit::Password);
    auto* lbLogIn = new ClickLabel(m_texts(TextId::LogIn), m_frame);
    lbLogIn->setObjectName(QStringLiteral("lbLogIn"));
    auto* lbSalir = new ClickLabel(m_texts(TextId::Quit), m_frame);
    lbSalir->setObjectName(QStringLiteral("lbSalir"));
    m_problem = new QLabel(m_frame);
    m_problem->setObjectName(QStringLiteral("lbProblem"));

    m_newFrame = new QWidget(m_frame);
    m_newFrame->setObjectName(QStringLiteral("frNuevaClave"));
    auto* newGrid = new QGridLayout(m_newFrame);
    newGrid->setContentsMargins(0, 0, 0, 0);
    m_new = new QLineEdit(m_newFrame);
    m_new->setObjectName(QStringLiteral("txtNuevaClave"));
    m_repeat = new QLineEdit(m_newFrame);
    m_repeat->setObjectName(QStringLiteral("txtRepiteClave"));
    for (QLineEdit* box : {m_new, m_repeat}) {
        box->setMaxLength(UserAdmin::kMaxPasswordLength);
        box->setEchoMode(QLineEdit::Password);
    }
    newGrid->addWidget(new QLabel(m_texts(OwnText::NewPassword), m_newFrame), 0, 0);
    newGrid->addWidget(m_new, 0, 1);
    newGrid->addWidget(new QLabel(m_texts(OwnText::RepeatPassword), m_newFrame), 1, 0);
    newGrid->addWidget(m_repeat, 1, 1);
    // Hidden until Login gets NewPasswordNeeded or askNewPassword opens it; Login tells which mode
    // it is in by whether this frame is visible.
    m_newFrame->hide();
    auto* lbCambiar = new ClickLabel(m_texts(OwnText::ChangePassword), m_frame);
    lbCambiar->setObjectName(QStringLiteral("lbCambiarClave"));

    auto* grid = new QGridLayout(m_frame);
    grid->setContentsMargins(28, 24, 28, 20);
    grid->setVerticalSpacing(12);
    grid->addWidget(lbId, 0, 0);
    grid->addWidget(m_id, 0, 1);
    grid->addWidget(lbPwd, 1, 0);
    grid->addWidget(m_pass, 1, 1);
    grid->addWidget(m_newFrame, 2, 0, 1, 2);
    grid->addWidget(m_problem, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbCambiar);
    buttons->addStretch();
    buttons->addWidget(lbLogIn);
    buttons->addSpacing(16);
    buttons->addWidget(lbSalir);
    grid->addLayout(buttons, 4, 0, 1, 2);

    m_entering = new QLabel(m_texts(OwnText::EnteringSystem), this);
    style::setRole(m_entering, "entering");
    m_entering->setAlignment(Qt::AlignCenter);
    m_entering->hide();

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(m_frame, 0, Qt::AlignCenter);
    outer->addWidget(m_entering, 0, Qt::AlignCenter);
    outer->addStretch();

    connect(lbLogIn, &ClickLabel::released, this, &LoginWindow::Login);
    connect(lbSalir, &ClickLabel::released, this, &LoginWindow::quitRequested);
    connect(lbCambiar, &ClickLabel::released, this, &LoginWindow::askNewPassword);
    // Each box, the new-password ones included, sends Enter to Login. With the frame open, that
    // stores the new password.
    for (QLineEdit* box : {m_id, m_pass, m_new, m_repeat}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::returnPressed, this, &LoginWindow::Login);
    }
}

void LoginWindow::showNewPassword(bool shown)
{
    // Both boxes are emptied whether the frame opens or closes, so no typed password survives a
    // switch.
    m_new->clear();
    m_repeat->clear();
    m_newFrame->setVisible(shown);
    if (shown)
        m_new->setFocus();
}

void LoginWindow::askNewPassword()
{
    m_changing = true;
    m_problem->clear();
    showNewPassword(true);
    // A change needs the current password, so when that box is empty the focus moves there instead
    // of to the new-password box.
    if (m_pass->text().isEmpty())
        m_pass->setFocus();
}

void LoginWindow::storeNewPassword()
{
    // Checked before anything is sent: "abc" against "abd" shows PasswordsDiffer and calls no
    // service.
    if (m_new->text() != m_repeat->text()) {
        m_problem->setText(m_texts(OwnText::PasswordsDiffer));
        m_new->setFocus();
        return;
    }
    std::optional<UserProblem> refused;
    QString error;
    const LoginService::Result r =
        m_changing ? m_login.changePassword(m_id->text(), m_pass->text(), m_new->text(), &refused, &error)
                   : m_login.setFirstPassword(m_new->text(), &refused, &error);
    switch (r) {
    // After a voluntary change the frame closes and the user logs in again with the new password.
    case LoginService::Result::PasswordChanged:
        m_changing = false;
        m_pass->clear();
        showNewPassword(false);
        m_problem->setText(m_texts(OwnText::PasswordChanged));
        m_pass->setFocus();
        return;
    // Setting the first password logs the user in directly, as a normal login does.
    case LoginService::Result::LoggedIn:
        m_changing = false;
        m_pass->clear();
        showNewPassword(false);
        m_frame->hide();
        m_entering->show();
        Q_EMIT loggedIn();
        return;
    // The current password is cleared, but the new-password fields stay open for another try.
    case LoginService::Result::WrongCredentials:
        m_problem->setText(m_texts(OwnText::WrongCredentials));
        m_pass->clear();
        return;
    case LoginService::Result::Throttled:
        // The wait is asked for the id as typed.
        m_problem->setText(m_texts(OwnText::LoginWait).arg(m_login.waitSeconds(m_id->text())));
        return;
    default:
        // Covers Failed and any other result. refused, when set, carries the service's reason as
        // text; otherwise the error string is shown.
        if (!refused && !m_changing) {
            // The new password is stored; the login itself was refused (its line could not be
            // written): said as for any refused login, and the next try uses the new password.
            m_pass->clear();
            showNewPassword(false);
            showRefusal(error);
            return;
        }
        m_problem->setText(refused ? refused->toText(m_texts) : error);
        m_new->setFocus();
        return;
    }
}

void LoginWindow::showRefusal(const QString& error)
{
    // The message box needs the keyboard while it is up; the boxes take it back after.
    if (QWidget* grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    // The finished connection gives the grab back to the id box, but only if the window is still
    // shown.
    QMessageBox* box = showMessage(this, m_texts, QStringLiteral("Kelvaro"), error, QMessageBox::Critical);
    connect(box, &QMessageBox::finished, this, [this] {
        if (isVisible())
            m_id->grabKeyboard();
    });
}

void LoginWindow::Login()
{
    m_problem->clear();
    // The frame being open means the typed values are a new password to store, not a login.
    if (m_newFrame->isVisible()) {
        storeNewPassword();
        return;
    }
    QString error;
    const LoginService::Result r = m_login.Login(m_id->text(), m_pass->text(), &error);
    // NewPasswordNeeded keeps the password box as it is, and LoggedIn clears it below, after the
    // frame is hidden.
    if (r != LoginService::Result::LoggedIn && r != LoginService::Result::NewPasswordNeeded)
        m_pass->clear(); // a wrong password never stays in the box
    switch (r) {
    case LoginService::Result::WrongCredentials:
        m_problem->setText(m_texts(OwnText::WrongCredentials));
        return;
    case LoginService::Result::Throttled:
        m_problem->setText(m_texts(OwnText::LoginWait).arg(m_login.waitSeconds(m_id->text())));
        return;
    case LoginService::Result::NewPasswordNeeded:
        // Cleared so that storeNewPassword takes the setFirstPassword path for this first-password
        // prompt.
        m_changing = false;
        m_problem->setText(m_texts(OwnText::NewPasswordNeeded));
        showNewPassword(true);
        return;
    case LoginService::Result::PasswordChanged:
        // Login returns with nothing shown for this result.
        return;
    case LoginService::Result::Failed:
        showRefusal(error);
        return;
    case LoginService::Result::LoggedIn:
        break;
    }
    m_pass->clear();
    m_frame->hide();
    m_entering->show();
    Q_EMIT loggedIn();
}

void LoginWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Undoes what a successful login left behind (frame hidden, "entering" shown) for each new
    // showing.
    m_frame->show();
    m_entering->hide();
    m_problem->clear();
    m_pass->clear(); // never filled in, also after a logout
    m_changing = false;
    showNewPassword(false);
    m_id->setFocus();
    m_id->selectAll();
    m_id->grabKeyboard(); // the grab follows the focus between the two boxes
}

void LoginWindow::hideEvent(QHideEvent* e)
{
    // Releases whatever widget holds the grab, since the focused box may be any of the four.
    if (QWidget* grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    QWidget::hideEvent(e);
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // Deferred to the event loop so the select-all runs after the focus change has
            // finished.
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
            // Only a shown window takes the grab, so focus moves while hidden do not capture the
            // keyboard.
            if (isVisible())
                box->grabKeyboard();
        }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool alt = k->modifiers() & Qt::AltModifier, ctrl = k->modifiers() & Qt::ControlModifier;
        // Alt+Tab, Alt+Esc and Ctrl+Esc are eaten; every other key goes on to the box.
        if ((k->key() == Qt::Key_Tab && alt) || (k->key() == Qt::Key_Escape && (alt || ctrl)))
            return true; // swallowed while the login window is up
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kelvaro::ui
