#include "LoginWindow.h"

#include "controls/ui/ClickLabel.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Style.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvaro::ui {

LoginWindow::LoginWindow(LoginService& login, Texts texts, const QString& initialId,
                         const QString& initialPassword, QWidget* parent)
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
    m_id->setMaxLength(8);
    m_pass = new QLineEdit(initialPassword, m_frame);
    m_pass->setObjectName(QStringLiteral("txtPass"));
    m_pass->setMaxLength(8);
    m_pass->setEchoMode(QLineEdit::Password);
    auto* lbLogIn = new ClickLabel(m_texts(TextId::LogIn), m_frame);
    lbLogIn->setObjectName(QStringLiteral("lbLogIn"));
    auto* lbSalir = new ClickLabel(m_texts(TextId::Quit), m_frame);
    lbSalir->setObjectName(QStringLiteral("lbSalir"));
    m_problem = new QLabel(m_frame);
    m_problem->setObjectName(QStringLiteral("lbProblem"));

    auto* grid = new QGridLayout(m_frame);
    grid->setContentsMargins(28, 24, 28, 20);
    grid->setVerticalSpacing(12);
    grid->addWidget(lbId, 0, 0);
    grid->addWidget(m_id, 0, 1);
    grid->addWidget(lbPwd, 1, 0);
    grid->addWidget(m_pass, 1, 1);
    grid->addWidget(m_problem, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(lbLogIn);
    buttons->addSpacing(16);
    buttons->addWidget(lbSalir);
    grid->addLayout(buttons, 3, 0, 1, 2);

    m_entering = new QLabel(QStringLiteral("ENTRANDO AL SISTEMA"), this);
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
    for (QLineEdit* box : {m_id, m_pass}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::returnPressed, this, &LoginWindow::Login);
    }
}

void LoginWindow::Login()
{
    m_problem->clear();
    QString error;
    switch (m_login.Login(m_id->text(), m_pass->text(), &error)) {
    case LoginService::Result::WrongCredentials:
        m_problem->setText(m_texts(OwnText::WrongCredentials));
        return;
    case LoginService::Result::Failed: {
        // The message box needs the keyboard while it is up; the boxes take it back after.
        if (QWidget* grabber = QWidget::keyboardGrabber())
            grabber->releaseKeyboard();
        QMessageBox* box =
            showMessage(this, m_texts, QStringLiteral("Kelvaro"), error, QMessageBox::Critical);
        connect(box, &QMessageBox::finished, this, [this] {
            if (isVisible())
                m_id->grabKeyboard();
        });
        return;
    }
    case LoginService::Result::LoggedIn:
        break;
    }
    m_frame->hide();
    m_entering->show();
    Q_EMIT loggedIn();
}

void LoginWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_frame->show();
    m_entering->hide();
    m_problem->clear();
    m_id->setFocus();
    m_id->selectAll();
    m_id->grabKeyboard(); // the grab follows the focus between the two boxes
}

void LoginWindow::hideEvent(QHideEvent* e)
{
    if (QWidget* grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    QWidget::hideEvent(e);
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
            if (isVisible())
                box->grabKeyboard();
        }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool alt = k->modifiers() & Qt::AltModifier, ctrl = k->modifiers() & Qt::ControlModifier;
        if ((k->key() == Qt::Key_Tab && alt) || (k->key() == Qt::Key_Escape && (alt || ctrl)))
            return true; // swallowed while the login window is up
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kelvaro::ui
