#pragma once
// frmLogin: the full-screen black login window. Its text boxes hold the keyboard grab while it is
// shown (so Alt+Tab and Ctrl/Alt+Esc do nothing elsewhere); it checks the credentials through
// the login service and says so in one short line when they are wrong (or how long to wait after
// too many tries); a broken database gets a message box. The password box is never filled in.
// A login with the built-in password, and the "change password" link, open the new-password
// fields (typed twice).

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
    LoginWindow(LoginService& login, Texts texts, const QString& initialId, QWidget* parent = nullptr);

    QLineEdit* idBox() const { return m_id; }
    QLineEdit* passwordBox() const { return m_pass; }
    QLabel* problemLine() const { return m_problem; }
    QWidget* newPasswordFrame() const { return m_newFrame; }
    QLineEdit* newPasswordBox() const { return m_new; }
    QLineEdit* repeatPasswordBox() const { return m_repeat; }

    // Login(): what Enter and the Log-In label do (with the new-password fields open: stores the
    // new password first).
    void Login();
    // The "change password" link: opens the new-password fields.
    void askNewPassword();

Q_SIGNALS:
    void loggedIn();
    void quitRequested();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void storeNewPassword();
    // A login refused for a reason other than the id and password, in a message box.
    void showRefusal(const QString& error);
    void showNewPassword(bool shown);

    LoginService& m_login;
    QLineEdit* m_id;
    QLineEdit* m_pass;
    QLabel* m_problem;
    QWidget* m_newFrame;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
    bool m_changing = false; // the fields are open for a change, not for the first login
    QLabel* m_entering;
    QWidget* m_frame;
    Texts m_texts;
};

} // namespace kelvaro::ui
