/*
 * Reads and writes text values in the native user-scope settings of the "Brindell" organisation,
 * and turns a stored language text into one of the two text-table bases.
 */
#include "LanguageSetting.h"

#include "TextTable.h"

#include <QSettings>

namespace kelvaro {
bool RegWriteText(const QString& name, const QVariant& value)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindell"));
    s.setValue(name, value.toString());
    // sync comes before status so that a failed write shows up in the result.
    s.sync();
    return s.status() == QSettings::NoError;
}

QString RegReadText(const QString& name)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brindell"));
    const QVariant v = s.value(name);
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString t = v.toString();
        // A stored text is cut at its first NUL character, if it has one.
        const qsizetype nul = t.indexOf(QChar(0));
        return nul < 0 ? t : t.left(nul);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    default:
        return QString();
    }
}

std::optional<int> languageFromStoredText(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Only the exact bases are taken: " 2000 " passes after trimming, while "3000", "" or "abc"
    // give nothing.
    if (!ok || (n != TextTable::kSpanish && n != TextTable::kEnglish))
        return std::nullopt;
    return n;
}

} // namespace kelvaro
