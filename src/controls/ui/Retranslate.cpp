/*
 * Translates widget texts by matching them, not by keys. table builds a hash from every text of
 * the old language to the same text in the new one, and lookUp finds a widget's text in it, also
 * in a few derived forms. retranslateWith walks a widget tree and replaces each text that matches,
 * leaving texts with no match as they are. retranslateAll builds the table once and applies it to
 * every top-level widget.
 */
#include "Retranslate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace kelvaro::ui {

namespace {
constexpr int kLastNumberedText = 215;
constexpr int kLastOwnText = int(OwnText::NotAvailable);
// Numbered texts that are lists of menu entries.
constexpr int kMenuLists[] = {int(TextId::StationMenuEntries), int(TextId::UsersMenuEntries)};

// from's texts and what they are in to, also without their padding blanks (windows often show
// them trimmed); a text that two numbers share keeps the first.
QHash<QString, QString> table(const Texts& from, const Texts& to)
{
    QHash<QString, QString> map;
    const auto add = [&map](const QString& a, const QString& b) {
        // Blank texts and texts that read the same in both languages are skipped, and an existing
        // key is never overwritten, so the first number to give a text wins.
        if (!a.trimmed().isEmpty() && a != b && !map.contains(a))
            map.insert(a, b);
        // A padded text also gets a trimmed entry, unless trimming makes both sides equal; for
        // example, " A " mapped to " B " also adds "A" mapped to "B".
        if (a.trimmed() != a && a.trimmed() != b.trimmed() && !map.contains(a.trimmed()))
            map.insert(a.trimmed(), b.trimmed());
    };
    // Numbered texts 1 to kLastNumberedText come first, then every OwnText up to NotAvailable, so
    // a numbered text wins a text it shares with an own text.
    for (int n = 1; n <= kLastNumberedText; ++n)
        add(from(TextId(n)), to(TextId(n)));
    for (int i = 0; i <= kLastOwnText; ++i)
        add(from(OwnText(i)), to(OwnText(i)));
    for (int n : kMenuLists) {
        // Menu lists are split at commas and paired by position; the extra entries of the longer
        // list are dropped.
        const QStringList a = from(TextId(n)).split(QLatin1Char(',')),
                          b = to(TextId(n)).split(QLatin1Char(','));
        for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
            add(a[i], b[i]);
    }
    return map;
}

// A text of the table, also trimmed or with a colon after it, or two joined by "/".
std::optional<QString> lookUp(const QHash<QString, QString>& map, const QString& text)
{
    if (const auto it = map.constFind(text); it != map.constEnd())
        return *it;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto it = map.constFind(trimmed); it != map.constEnd())
        return it->trimmed();
    // A text ending in a colon or three dots is looked up without that tail, and the tail is put
    // back: with A mapped to B, "A:" gives "B:".
    for (const QString& tail : {QStringLiteral(":"), QStringLiteral("...")})
        if (trimmed.endsWith(tail))
            if (const auto it = map.constFind(trimmed.chopped(tail.size())); it != map.constEnd())
                return it->trimmed() + tail;
    if (trimmed.contains(QLatin1Char('/'))) {
        QStringList parts = trimmed.split(QLatin1Char('/'));
        bool any = false;
        for (QString& p : parts)
            if (const auto it = map.constFind(p); it != map.constEnd()) {
                p = *it;
                any = true;
            }
        if (any)
            return parts.join(QLatin1Char('/'));
    }
    return std::nullopt;
}

void retranslateWith(QWidget* root, const QHash<QString, QString>& map)
{
    const auto fix = [&map](const QString& text, const auto& set) {
        if (const std::optional<QString> t = lookUp(map, text))
            set(*t);
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren does not include root itself, so root is put first.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        fix(w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
        fix(w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
        // The kinds are tried in order and a widget takes only the first that matches; the actions
        // and the menu title below are checked for every widget.
        if (auto* l = qobject_cast<QLabel*>(w))
            fix(l->text(), [l](const QString& t) { l->setText(t); });
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            fix(b->text(), [b](const QString& t) { b->setText(t); });
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            fix(g->title(), [g](const QString& t) { g->setTitle(t); });
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                fix(tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); });
        else if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                fix(c->itemText(i), [c, i](const QString& t) { c->setItemText(i, t); });
        else if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                fix(list->item(i)->text(), [list, i](const QString& t) { list->item(i)->setText(t); });
        else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            QTreeWidgetItem* header = tree->headerItem();
            for (int c = 0; header && c < header->columnCount(); ++c)
                fix(header->text(c), [header, c](const QString& t) { header->setText(c, t); });
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < (*it)->columnCount(); ++c)
                    fix((*it)->text(c), [item = *it, c](const QString& t) { item->setText(c, t); });
        }
        for (QAction* a : w->actions())
            fix(a->text(), [a](const QString& t) { a->setText(t); });
        if (auto* m = qobject_cast<QMenu*>(w))
            fix(m->title(), [m](const QString& t) { m->setTitle(t); });
    }
}
} // namespace

std::optional<QString> translatedText(const QString& text, const Texts& from, const Texts& to)
{
    return lookUp(table(from, to), text);
}

void retranslate(QWidget* root, const Texts& from, const Texts& to)
{
    if (root && from.base() != to.base())
        retranslateWith(root, table(from, to));
}

void retranslateAll(const Texts& from, const Texts& to)
{
    if (from.base() == to.base())
        return;
    const QHash<QString, QString> map = table(from, to);
    for (QWidget* w : QApplication::topLevelWidgets())
        retranslateWith(w, map);
}

} // namespace kelvaro::ui
