#include "Texts.h"

namespace kelvaro {

namespace {
struct Pair
{
    const char* es;
    const char* en;
};

Pair own(OwnText t)
{
    switch (t) {
    case OwnText::Yes:
        return {"Sí", "Yes"};
    case OwnText::No:
        return {"No", "No"};
    case OwnText::OnAirTab:
        return {"Al aire", "On air"};
    case OwnText::HistoryTab:
        return {"Historial", "History"};
    case OwnText::CueListen:
        return {"Pre-escucha de audio", "Pre-listen"};
    case OwnText::RemoveFromList:
        return {"Eliminar de la Pauta", "Remove from the list"};
    case OwnText::RandomFormat:
        return {"Aleatorio", "Random"};
    case OwnText::NoPlayOverAttached:
        return {"No hay audio asociado", "No play-over attached"};
    case OwnText::NoCueDevice:
        return {"No se encontro o configuro un segundo dispositivo para realizar pre-escuchas",
                "No second output device was found or configured for pre-listening"};
    case OwnText::StopAirAndClose:
        return {"%1 está al aire. ¿Detenerlo y cerrar la ventana?",
                "%1 is on air. Stop it and close the window?"};
    case OwnText::WrongCredentials:
        return {"Usuario o clave incorrectos.", "Wrong user id or password."};
    case OwnText::SaveFailed:
        return {"No se pudo guardar.", "Could not save."};
    case OwnText::WeeklyFewerDays:
        return {"La programación semanal guardada tiene menos de siete días.",
                "The stored weekly programme holds fewer than seven days."};
    case OwnText::WeeklyComma:
        return {"\"%1\" (%2) no puede contener una coma.", "\"%1\" (%2) cannot contain a comma."};
    case OwnText::FormatFull:
        return {"El formato \"%1\" no admite más géneros.", "The format \"%1\" cannot hold more genres."};
    case OwnText::BlockFull:
        return {"El bloque de las %1 no admite más comerciales.",
                "The block at %1 cannot hold more commercials."};
    case OwnText::NameWithAmpersand:
        return {"\"%1\" contiene \"&\" y no puede ir en una pauta.",
                "\"%1\" contains \"&\" and cannot be put in a schedule."};
    case OwnText::NotADate:
        return {"Escriba la fecha como día-mes-año: 24-12-24, 1/2/24 o 24.12.2024.",
                "Write the date as day-month-year: 24-12-24, 1/2/24 or 24.12.2024."};
    case OwnText::NotARealDate:
        return {"\"%1\" no es una fecha real.", "\"%1\" is not a real date."};
    case OwnText::FieldNotChosen:
        return {"Falta elegir \"%1\".", "\"%1\" has not been chosen."};
    }
    return {"", ""};
}
} // namespace

QString Texts::operator()(OwnText t) const
{
    const Pair p = own(t);
    return QString::fromUtf8(english() ? p.en : p.es);
}

QLocale Texts::locale() const
{
    return english() ? QLocale(QLocale::English, QLocale::UnitedStates)
                     : QLocale(QLocale::Spanish, QLocale::Spain);
}

QString Texts::clockText(const QDateTime& now) const
{
    return now.time().toString(QStringLiteral("HH:mm:ss ")) + dateText(now.date());
}

QString Texts::dateText(const QDate& d) const
{
    static const char* const es[12] = {"ene", "feb", "mar", "abr", "may", "jun",
                                       "jul", "ago", "sep", "oct", "nov", "dic"};
    static const char* const en[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "dd-mmm-yyyy" or "mmm-dd-yyyy".
    QString pattern = (*this)(TextId::DatePattern);
    if (pattern.isEmpty())
        pattern = QStringLiteral("dd-mmm-yyyy");
    pattern.replace(QStringLiteral("yyyy"), QString::number(d.year()));
    pattern.replace(QStringLiteral("mmm"),
                    QLatin1String((m_base == TextTable::kSpanish ? es : en)[d.month() - 1]));
    pattern.replace(QStringLiteral("dd"), QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')));
    return pattern;
}

} // namespace kelvaro
