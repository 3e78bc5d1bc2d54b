#pragma once
// lstComercial as a list view's model: block rows on tan, commercial rows indented under them,
// each with its small icon.

#include <QAbstractListModel>

namespace kelvaro {
class CommercialList;
}

namespace kelvaro::ui {

class CommercialListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CommercialListModel(CommercialList& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    CommercialList& m_list;
    int m_count = 0;
};

} // namespace kelvaro::ui
