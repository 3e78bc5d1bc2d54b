#pragma once
// frmLogin: the full-screen black login window. Its text boxes hold the keyboard grab while it is
// shown (so Alt+Tab and Ctrl/Alt+Esc do nothing elsewhere); it checks the credentials through
// the login service and says so in one short line when they are wrong; a broken database gets a
// message box.

#include "station/Texts.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace kelvaro {
class LoginService;
}

namespace kelvaro::ui {

class ClickLabel;

class LoginWindow : public QWidget
{
    Q_OBJECT
public:
    LoginWindow(LoginService& login, Texts texts, const QString& initialId, const QString& initialPassword,
                QWidget* parent = nullptr);

    QLineEdit* idBox() const { return m_id; }
    QLineEdit* passwordBox() const { return m_pass; }
    QLabel* problemLine() const { return m_problem; }

    // Login(): what Enter and the Log-In label do.
    void Login();

Q_SIGNALS:
    void loggedIn();
    void quitRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    LoginService& m_login;
    QLineEdit* m_id;
    QLineEdit* m_pass;
    QLabel* m_problem;
    QLabel* m_entering;
    QWidget* m_frame;
    Texts m_texts;
};

} // namespace kelvaro::ui
