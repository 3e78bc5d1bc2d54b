#pragma once
// frmBloques: picks a block time among the 96 quarter hours from 01:00 to 00:45.

#include <QDialog>

class QListWidget;

namespace kelvaro::ui {

class BlockTimeChooser : public QDialog
{
    Q_OBJECT
public:
    BlockTimeChooser(const QString& caption, const QString& label, const QString& okText,
                     QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    // The chosen time; empty when the chooser was closed, or Ok pressed, with none chosen.
    QString chosen() const;

private:
    QListWidget* m_list;
};

} // namespace kelvaro::ui
