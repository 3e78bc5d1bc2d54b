/*
 * Draws labelled pictures at run time. GetPicture takes the words for the language and number from
 * TextTable and draws a rounded gradient background with canvas. It then writes the words centred
 * on it with drawWords; numbers 10 and 11 also get a microphone.
 */
#include "Pictures.h"

#include "station/TextTable.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelvaro {
namespace {

void drawMicrophone(QPainter& p, const QRectF& r, const QColor& colour)
{
    const qreal w = r.width() * 0.36;
    const QRectF head(r.center().x() - w / 2, r.top() + 2, w, r.height() * 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(head, w / 2, w / 2);
    p.setPen(QPen(colour.darker(130), 2));
    p.setBrush(Qt::NoBrush);
    const QRectF cradle = head.adjusted(-4, head.height() * 0.35, 4, 4);
    // QPainter angles are in sixteenths of a degree; starting at 180 degrees and sweeping 180
    // draws the lower half of the ellipse, under the head.
    p.drawArc(cradle, 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), cradle.bottom()), QPointF(r.center().x(), r.bottom() - 2));
    p.drawLine(QPointF(r.center().x() - w / 2, r.bottom() - 2),
               QPointF(r.center().x() + w / 2, r.bottom() - 2));
}

QPixmap canvas(int w, int h, const QColor& top, const QColor& bottom)
{
    QPixmap pm(w, h);
    // Filled transparent first so the corners outside the rounded rectangle stay see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(150), 1));
    p.setBrush(g);
    // The half-pixel offset puts the one-pixel border on whole pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    return pm;
}

void drawWords(QPixmap& pm, const QRectF& r, const QString& words, const QColor& colour, int pointSize)
{
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = p.font();
    f.setBold(true);
    // The size given is set in pixels.
    f.setPixelSize(pointSize);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, words);
}

} // namespace

QPixmap GetPicture(int languageBase, int n)
{
    const QString words = TextTable::pictureWords(languageBase, n);
    // Any number without words for the language gives a null pixmap, whichever case below it would
    // reach.
    if (words.isEmpty())
        return {};
    switch (n) {
    case 10:
    case 11: { // talk button, idle (blue) and active (red)
        const QColor mic = n == 10 ? QColor(60, 120, 220) : QColor(220, 50, 45);
        QPixmap pm = canvas(72, 64, QColor(48, 52, 60), QColor(24, 26, 30));
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            drawMicrophone(p, QRectF(18, 4, 36, 40), mic);
        }
        drawWords(pm, QRectF(0, 44, 72, 18), words, Qt::white, 11);
        return pm;
    }
    case 12:
    case 13:
    case 14: { // column headers of the music list
        // Number 14 is 96 wide; 12 and 13 are 140 wide.
        QPixmap pm = canvas(n == 14 ? 96 : 140, 18, QColor(70, 74, 84), QColor(44, 47, 54));
        drawWords(pm, QRectF(0, 0, pm.width(), 18), words, QColor(230, 230, 230), 11);
        return pm;
    }
    default: { // 15..19: main-window buttons; even numbers 16 and 18 are the greyed looks
        const bool greyed = n == 16 || n == 18;
        QPixmap pm = greyed ? canvas(96, 30, QColor(80, 80, 80), QColor(60, 60, 60))
                            : canvas(96, 30, QColor(40, 110, 190), QColor(20, 60, 120));
        drawWords(pm, QRectF(0, 0, 96, 30), words, greyed ? QColor(150, 150, 150) : Qt::white, 12);
        return pm;
    }
    }
}

} // namespace kelvaro
