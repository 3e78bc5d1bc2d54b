/*
 * Builds the spinner from a right-aligned text box of at most six characters and two
 * auto-repeating arrow buttons stacked beside it, around one SpinnerValue. The arrows go through
 * stepBy and finished typing goes through typed. Both end in take, which shows the value and emits
 * changed only when it differs from the one held. show alone updates the box and the value without
 * a signal.
 */
#include "UpDownField.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

UpDownField::UpDownField(const options::Spinner& spec, int stored, QWidget* parent)
    : QWidget(parent), m_value(spec, stored)
{
    setObjectName(QLatin1String(spec.control));
    m_box = new QLineEdit(QString::number(stored), this);
    m_box->setObjectName(QLatin1String(spec.control) + QStringLiteral("Text"));
    m_box->setMaxLength(6);
    m_box->setFixedWidth(56);
    m_box->setAlignment(Qt::AlignRight);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFixedSize(18, 12);
        b->setAutoRepeat(true);
    }
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(m_box);
    l->addLayout(arrows);
    l->addStretch();
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_box, &QLineEdit::editingFinished, this, &UpDownField::typed);
}

void UpDownField::show(int value)
{
    m_value.set(value);
    m_box->setText(QString::number(value));
}

void UpDownField::stepBy(int steps)
{
    int v = m_value.value();
    // Each step sets a copy of the held value to v and asks it for the next value up or down, so
    // SpinnerValue's range and step rules apply to every single step; a step count of 0 leaves v
    // as it is.
    for (int i = 0; i < qAbs(steps); ++i) {
        options::SpinnerValue at = m_value;
        at.set(v);
        v = steps > 0 ? at.up() : at.down();
    }
    take(v);
}

void UpDownField::take(int v)
{
    const bool differs = v != m_value.value();
    show(v);
    if (differs)
        Q_EMIT changed(v);
}

void UpDownField::typed()
{
    if (m_box->text().trimmed() == QString::number(m_value.value()))
        return;
    const std::optional<int> v = m_value.typed(m_box->text());
    if (v)
        take(*v);
    else
        show(m_value.value()); // not a value this spinner takes: the value again
}

} // namespace kelvaro::ui
