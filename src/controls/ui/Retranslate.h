#pragma once
// Redraws open windows in another language: every text of a window that is a text of the
// table (or one of the program's own, or an entry of a comma-separated menu text) in the old
// language becomes the same text in the new one: labels, buttons, group boxes, tabs, list and
// combo entries, tree headers and items, menu entries, window titles. Texts that are data (names,
// values) are not the table's and stay. UI thread.

#include "station/Texts.h"

#include <optional>

class QWidget;

namespace kelvaro::ui {

// What a text of from is in to; nothing when it is none of from's texts.
std::optional<QString> translatedText(const QString& text, const Texts& from, const Texts& to);

// Every window (and its children, menus included) under root.
void retranslate(QWidget* root, const Texts& from, const Texts& to);

// Every open top-level window of the program.
void retranslateAll(const Texts& from, const Texts& to);

} // namespace kelvaro::ui
