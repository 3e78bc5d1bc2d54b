#pragma once
// The options dialog's controls as data: which settings field each spinner, list and check box
// edits, with each spinner's range and step and each list's position <-> value rule. The dialog,
// its tests and kelvaroctl's "options" commands all go by this table.

#include "station/TextIds.h"
#include "storage/SettingsFiles.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvaro::options {

// A whole-number field of the settings record (Single or Byte).
enum class NumberField
{
    QuickInfo,
    AuditCommercials,
    AuditMusic,
    AirDevice,
    CueDevice,
    BlockMinutes,
    MusicProgramType,
    MaxBreakMinutes,
    TimeAnnounceMinutes,
    IdentEverySongs,
    CrossFadeSeconds,
    JinglesPerIdent,
    PlayOverOnSong,
    RepeatAfterMinutes,
    CommercialScheduleType,
};

// A text field of the settings record.
enum class TextField
{
    IdentGenre,
    PlayOverGenre,
    WeekdaySchedule,
    WeekendSchedule,
};

struct Spinner
{
    const char* control;              // the control's name in the dialog
    std::optional<NumberField> field; // none: a server's MaxAudios
    int minimum, maximum, step;
    std::optional<TextId> label;
};

struct CheckBox
{
    const char* control;
    NumberField field;
    TextId caption;
};

// How a list's positions map to the stored value.
enum class ListRule
{
    Position,        // the position itself (0 = first entry)
    PositionPlusOne, // position + 1 (the output devices)
    GenreCode,       // the code of the entry's genre (type-2 genres of the main catalogue)
    ScheduleName,    // the entry's text, a schedule name of at most 8 characters
};

struct ListControl
{
    const char* control;
    ListRule rule;
    std::optional<NumberField> number; // Position rules
    std::optional<TextField> text;     // GenreCode, ScheduleName
};

const QList<Spinner>& spinners();
// The servers page's spinner of a server's MaxAudios: 0 to 1000 by 1.
const Spinner& maxAudiosSpinner();
const QList<CheckBox>& checkBoxes();
const QList<ListControl>& lists();
const Spinner* spinner(const QString& control);
const ListControl* list(const QString& control);

// The field's name as kelvaroctl and the settings dump spell it ("BlockMinutes").
QString fieldName(NumberField f);
QString fieldName(TextField f);
std::optional<NumberField> numberFieldNamed(const QString& name);
std::optional<TextField> textFieldNamed(const QString& name);

// Reading and writing a field of the settings record. Byte fields never wrap: write() refuses a
// value outside 0..255.
double read(const Settings& s, NumberField f);
bool write(Settings& s, NumberField f, int value);
QString read(const Settings& s, TextField f);               // blanks trimmed
bool write(Settings& s, TextField f, const QString& value); // padded to the field's width
int width(TextField f);

// A spinner's value as the box beside it edits it. The value shown is the stored one, also when it
// lies outside the range or off the step (it is stored back unchanged unless edited); the arrows
// and typing only give values in range and on the step.
class SpinnerValue
{
public:
    SpinnerValue(const Spinner& spec, int stored) : m_spec(spec), m_value(stored) {}
    int value() const { return m_value; }
    bool valid(int v) const;
    // The next valid value above or below the current one (the range's end when it is outside).
    int up() const;
    int down() const;
    // A typed text: the value it names when it is a whole number in range and on the step;
    // nothing otherwise (the box shows the current value again).
    std::optional<int> typed(const QString& text) const;
    void set(int v) { m_value = v; }

private:
    Spinner m_spec;
    int m_value;
};

} // namespace kelvaro::options
