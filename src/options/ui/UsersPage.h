#pragma once
// The options dialog's users page, over UserAdmin: the list of users, the nine permission boxes
// (greyed ticks under "all"), the all and none choices, the new-user frame, delete, setting a
// user's password. What the user of the page may not do (a flag they do not hold, a user holding
// one, removing themselves) is not offered, and UserAdmin refuses it anyway; refusals are shown as
// messages. Nothing is written before the dialog closes except creating, deleting and passwords.

#include "station/Texts.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kelvaro {
class UserAdmin;
struct UserProblem;
} // namespace kelvaro

namespace kelvaro::ui {

class UsersPage : public QWidget
{
    Q_OBJECT
public:
    UsersPage(UserAdmin& admin, Texts texts, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QCheckBox* box(int flag) const { return m_boxes[flag]; }
    QRadioButton* allChoice() const { return m_all; }
    QRadioButton* noneChoice() const { return m_none; }
    QGroupBox* permissionFrame() const { return m_frame; }
    QGroupBox* newUserFrame() const { return m_newFrame; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* deleteButton() const { return m_delete; }
    QLineEdit* idField() const { return m_id; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* cargoField() const { return m_cargo; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* passwordButton() const { return m_setPassword; }
    // Asks for the selected user's new password, then sets it.
    void askPassword();

    void selectUser(int index);
    // What a click on a tree entry of the dialog does to the page.
    void disablePermissions();

private:
    void refreshList();
    void showUser();
    void clickBox(int flag);
    void openNewUser();
    void closeNewUser();
    void createUser();
    void askDelete();
    // A refusal as a message; false when there was one.
    bool shown(const std::optional<UserProblem>& p);

    UserAdmin& m_admin;
    Texts m_text;
    QListWidget* m_list;
    QGroupBox* m_frame;
    QCheckBox* m_boxes[9];
    QButtonGroup* m_choices;
    QRadioButton* m_all;
    QRadioButton* m_none;
    QPushButton* m_new;
    QPushButton* m_delete;
    QGroupBox* m_newFrame;
    QLineEdit* m_id;
    QLineEdit* m_password;
    QLineEdit* m_cargo;
    QPushButton* m_create;
    QPushButton* m_cancel;
    QPushButton* m_setPassword;
};

} // namespace kelvaro::ui
