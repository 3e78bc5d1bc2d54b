/*
 * Holds the options dialog's controls as tables in function-local statics, so every caller sees
 * the same entries and the pointers the lookups return stay valid. Lookups by control name or
 * field name scan these tables. The unnamed helpers map each field enum to its member of Settings,
 * a float or a byte for numbers and a padded string for texts, so read and write treat all fields
 * of a kind alike. SpinnerValue checks and steps values against one Spinner's minimum, maximum and
 * step.
 */
#include "OptionControls.h"

#include "base/Helpers.h"

#include <cmath>

namespace kelvaro::options {

const QList<Spinner>& spinners()
{
    // Columns: control name, field, minimum, maximum, step, label.
    static const QList<Spinner> table = {
        {"UDBloque", NumberField::BlockMinutes, 15, 60, 15, TextId::BlockLength},
        {"UDMaxBq", NumberField::MaxBreakMinutes, 15, 60, 15, TextId::MaxCommercialBreakLength},
        {"UDIdentificar", NumberField::IdentEverySongs, 0, 10, 1, TextId::IdentifyEvery},
        {"UDCantJ", NumberField::JinglesPerIdent, 0, 10, 1, TextId::Amount},
        {"UDInsHr", NumberField::TimeAnnounceMinutes, 15, 60, 15, TextId::AnnounceTimeEvery},
        {"UDCrossF", NumberField::CrossFadeSeconds, 0, 10, 1, TextId::CrossFadeSongs},
        // The field is one byte: 15 to 255 by 10.
        {"UDRepetir", NumberField::RepeatAfterMinutes, 15, 255, 10, TextId::RepeatSongAfter},
    };
    return table;
}

const Spinner& maxAudiosSpinner()
{
    // It has no settings field, so OptionsSession shows it as 0 and setSpinner refuses it.
    static const Spinner spec{"AMax", std::nullopt, 0, 1000, 1, TextId::MaxAudios};
    return spec;
}

const QList<CheckBox>& checkBoxes()
{
    static const QList<CheckBox> table = {
        {"chkBckupAire1", NumberField::AuditCommercials, TextId::LogCommercials},
        {"chkBckupAire2", NumberField::AuditMusic, TextId::LogMusic},
        {"chkToolTip", NumberField::QuickInfo, TextId::ShowQuickInfo},
        {"chPisadPlayOver", NumberField::PlayOverOnSong, TextId::PlayOverOnSong},
    };
    return table;
}

const QList<ListControl>& lists()
{
    static const QList<ListControl> table = {
        {"cboAire", ListRule::PositionPlusOne, NumberField::AirDevice, std::nullopt},
        {"cboCue", ListRule::PositionPlusOne, NumberField::CueDevice, std::nullopt},
        {"CboTTandas", ListRule::Position, NumberField::MusicProgramType, std::nullopt},
        {"cboTTandas2", ListRule::Position, NumberField::CommercialScheduleType, std::nullopt},
        {"cboLunVie", ListRule::ScheduleName, std::nullopt, TextField::WeekdaySchedule},
        {"cboSabDom", ListRule::ScheduleName, std::nullopt, TextField::WeekendSchedule},
        {"cboIdenGen", ListRule::GenreCode, std::nullopt, TextField::IdentGenre},
        {"cboPisadores", ListRule::GenreCode, std::nullopt, TextField::PlayOverGenre},
    };
    return table;
}

// Names match exactly, case included; an unknown control gives null.
const Spinner* spinner(const QString& control)
{
    for (const Spinner& s : spinners())
        if (control == QLatin1String(s.control))
            return &s;
    return nullptr;
}

const ListControl* list(const QString& control)
{
    for (const ListControl& l : lists())
        if (control == QLatin1String(l.control))
            return &l;
    return nullptr;
}

namespace {
struct Named
{
    NumberField field;
    const char* name;
};
// The names fieldName returns and numberFieldNamed matches without regard to case.
const Named kNumbers[] = {
    {NumberField::QuickInfo, "QuickInfo"},
    {NumberField::AuditCommercials, "AuditCommercials"},
    {NumberField::AuditMusic, "AuditMusic"},
    {NumberField::AirDevice, "AirDevice"},
    {NumberField::CueDevice, "CueDevice"},
    {NumberField::BlockMinutes, "BlockMinutes"},
    {NumberField::MusicProgramType, "MusicProgramType"},
    {NumberField::MaxBreakMinutes, "MaxBreakMinutes"},
    {NumberField::TimeAnnounceMinutes, "TimeAnnounceMinutes"},
    {NumberField::IdentEverySongs, "IdentEverySongs"},
    {NumberField::CrossFadeSeconds, "CrossFadeSeconds"},
    {NumberField::JinglesPerIdent, "JinglesPerIdent"},
    {NumberField::PlayOverOnSong, "PlayOverOnSong"},
    {NumberField::RepeatAfterMinutes, "RepeatAfterMinutes"},
    {NumberField::CommercialScheduleType, "CommercialScheduleType"},
};
struct NamedText
{
    TextField field;
    const char* name;
    int width;
};
// The third column is the field's fixed width: write pads to it and refuses longer text.
const NamedText kTexts[] = {
    {TextField::IdentGenre, "IdentGenre", 6},
    {TextField::PlayOverGenre, "PlayOverGenre", 6},
    {TextField::WeekdaySchedule, "WeekdaySchedule", 8},
    {TextField::WeekendSchedule, "WeekendSchedule", 8},
};

// Decides which path write() takes, so it has to agree with byteField on every byte field.
bool isByte(NumberField f)
{
    return f == NumberField::CrossFadeSeconds || f == NumberField::JinglesPerIdent ||
           f == NumberField::PlayOverOnSong || f == NumberField::RepeatAfterMinutes;
}

// The byte fields are not here and give null, which read() takes as its cue to try byteField.
float* single(Settings& s, NumberField f)
{
    switch (f) {
    case NumberField::QuickInfo:
        return &s.QuickInfo;
    case NumberField::AuditCommercials:
        return &s.AuditCommercials;
    case NumberField::AuditMusic:
        return &s.AuditMusic;
    case NumberField::AirDevice:
        return &s.AirDevice;
    case NumberField::CueDevice:
        return &s.CueDevice;
    case NumberField::BlockMinutes:
        return &s.BlockMinutes;
    case NumberField::MusicProgramType:
        return &s.MusicProgramType;
    case NumberField::MaxBreakMinutes:
        return &s.MaxBreakMinutes;
    case NumberField::TimeAnnounceMinutes:
        return &s.TimeAnnounceMinutes;
    case NumberField::IdentEverySongs:
        return &s.IdentEverySongs;
    case NumberField::CommercialScheduleType:
        return &s.CommercialScheduleType;
    default:
        return nullptr;
    }
}

quint8* byteField(Settings& s, NumberField f)
{
    switch (f) {
    case NumberField::CrossFadeSeconds:
        return &s.CrossFadeSeconds;
    case NumberField::JinglesPerIdent:
        return &s.JinglesPerIdent;
    case NumberField::PlayOverOnSong:
        return &s.PlayOverOnSong;
    case NumberField::RepeatAfterMinutes:
        return &s.RepeatAfterMinutes;
    default:
        return nullptr;
    }
}

QString* textField(Settings& s, TextField f)
{
    switch (f) {
    case TextField::IdentGenre:
        return &s.IdentGenre;
    case TextField::PlayOverGenre:
        return &s.PlayOverGenre;
    case TextField::WeekdaySchedule:
        return &s.WeekdaySchedule;
    case TextField::WeekendSchedule:
        return &s.WeekendSchedule;
    }
    // Reached only by a value outside the enum, since the switch names all four text fields.
    return nullptr;
}
} // namespace

QString fieldName(NumberField f)
{
    for (const Named& n : kNumbers)
        if (n.field == f)
            return QLatin1String(n.name);
    return {};
}

QString fieldName(TextField f)
{
    for (const NamedText& n : kTexts)
        if (n.field == f)
            return QLatin1String(n.name);
    return {};
}

std::optional<NumberField> numberFieldNamed(const QString& name)
{
    for (const Named& n : kNumbers)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.field;
    return std::nullopt;
}

std::optional<TextField> textFieldNamed(const QString& name)
{
    for (const NamedText& n : kTexts)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.field;
    return std::nullopt;
}

int width(TextField f)
{
    for (const NamedText& n : kTexts)
        if (n.field == f)
            return n.width;
    return 0;
}

// The const_cast only lets the shared accessors be reused; nothing is written through them. A
// field neither helper knows reads as 0.
double read(const Settings& s, NumberField f)
{
    Settings& m = const_cast<Settings&>(s);
    if (const float* v = single(m, f))
        return *v;
    if (const quint8* b = byteField(m, f))
        return *b;
    return 0;
}

bool write(Settings& s, NumberField f, int value)
{
    // RepeatAfterMinutes set to 300 is refused and leaves the field as it was; 45 is stored as
    // byte 45. Float fields take any whole number.
    if (isByte(f)) {
        if (value < 0 || value > 255)
            return false;
        *byteField(s, f) = quint8(value);
        return true;
    }
    *single(s, f) = float(value);
    return true;
}

QString read(const Settings& s, TextField f)
{
    // Trimmed, so the padding that write adds never shows.
    return textField(const_cast<Settings&>(s), f)->trimmed();
}

bool write(Settings& s, TextField f, const QString& value)
{
    // "  ABC " becomes "ABC", which fits a width of 6 and is stored as "ABC" plus three blanks; a
    // 9-character schedule name is refused.
    const QString v = value.trimmed();
    if (v.size() > width(f))
        return false;
    *textField(s, f) = v.leftJustified(width(f), QLatin1Char(' '));
    return true;
}

bool SpinnerValue::valid(int v) const
{
    // For UDRepetir, with minimum 15 and step 10, 35 and 255 are valid and 40 is not.
    return v >= m_spec.minimum && v <= m_spec.maximum && (v - m_spec.minimum) % m_spec.step == 0;
}

// For 15 to 255 by 10: from 40 the steps are (40 - 15) / 10 + 1 = 3, giving 45; from 250 the
// result is 15 + 24 * 10 = 255; from 10 it is 15.
int SpinnerValue::up() const
{
    if (m_value < m_spec.minimum)
        return m_spec.minimum;
    // At or above the top a valid value stays; anything else falls back to the maximum.
    if (m_value >= m_spec.maximum)
        return valid(m_value) ? m_value : m_spec.maximum;
    const int steps = (m_value - m_spec.minimum) / m_spec.step + 1;
    return std::min(m_spec.maximum, m_spec.minimum + steps * m_spec.step);
}

// For 15 to 255 by 10: 40 lies off the step, two whole steps up, and goes to 35; 35 lies on the
// step and goes one step down, to 25.
int SpinnerValue::down() const
{
    if (m_value > m_spec.maximum)
        return m_spec.maximum;
    if (m_value <= m_spec.minimum)
        return valid(m_value) ? m_value : m_spec.minimum;
    const int offset = m_value - m_spec.minimum;
    const int steps = offset % m_spec.step == 0 ? offset / m_spec.step - 1 : offset / m_spec.step;
    return m_spec.minimum + steps * m_spec.step;
}

// " 45 " gives 45 for UDRepetir; "50", "abc" and an empty text give nothing.
std::optional<int> SpinnerValue::typed(const QString& text) const
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || !valid(v))
        return std::nullopt;
    return v;
}

} // namespace kelvaro::options
