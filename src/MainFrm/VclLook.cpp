/*
 * Supplies fonts and text colours and adapts both so that text stays readable. A colour is mixed
 * towards black or white until it stands out from its background, and a font is shrunk pixel by
 * pixel until its text fits. setTextColor relies on readableOn and that on contrast, while the
 * fitted setters rely on fittedFont. These start from the font a widget had at its first fitting,
 * kept in a property of the widget, so repeated shrinking does not add up.
 */
#include "VclLook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <QWidget>

namespace VclLook {

QFont defaultFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(11);
    return f;
}

QFont yaheiFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),  // not a text: font names
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

namespace {

// Relative luminance as WCAG defines it: each channel is made linear first, then weighted. The
// weights add up to 1, so black gives 0 and white 1.
double luminance(const QColor &c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// t = 0 gives from and t = 1 gives to; each channel moves in a straight line between them.
QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// Starts from the widget's present palette, so the other roles keep their colours. The parameter
// window is the colour for WindowText, not for a background.
void setRoles(QWidget *w, const QColor &window, const QColor &text, const QColor &button)
{
    QPalette pal = w->palette();
    // The disabled group keeps the desktop's greyed text: a disabled 修改 must look it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, window);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::ButtonText, button);
    }
    w->setPalette(pal);
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    // The order of the two colours does not matter. The 0.05 keeps black from dividing by zero:
    // white on black is 1.05 / 0.05 = 21.
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &fore, const QColor &back, double minContrast)
{
    if (contrast(fore, back) >= minContrast)
        return fore;
    // Near a luminance of 0.18 black and white contrast equally with the background, at about 4.6.
    // The end chosen here is therefore good for at least 4.5, well above the default of 3.
    const QColor toward = luminance(back) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Steps of 5 %, stopping at the first that suffices. Pure blue on black starts at 2.44 and
    // passes at the fourth step, with 20 % white, at about 3.06.
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(fore, toward, step / 20.0);
        if (contrast(c, back) >= minContrast)
            return c.toRgb();
    }
    // Reached only when even plain black or white misses the contrast asked for.
    return toward;
}

void setTextColor(QWidget *w, const QColor &color)
{
    // The application's palette, not the widget's: that one carries its parents' designed colours.
    const QPalette desktop = QApplication::palette(w);
    if (color == clBlack) {
        setRoles(w, desktop.color(QPalette::WindowText), desktop.color(QPalette::Text),
                 desktop.color(QPalette::ButtonText));
        return;
    }
    const QColor shown = readableOn(color, desktop.color(QPalette::Window));
    setRoles(w, shown, shown, shown);
}

void setFixedTextColor(QWidget *w, const QColor &color)
{
    setRoles(w, color, color, color);
}

QFont fittedFont(QFont font, const QStringList &texts, int room)
{
    auto widest = [&texts](const QFont &f) {
        const QFontMetrics metrics(f);
        int w = 0;
        for (const QString &text : texts)
            w = std::max(w, metrics.horizontalAdvance(text));
        return w;
    };
    // Stops at 7 px even if the text is still too wide, so callers that care must measure again. A
    // text 90 wide at 11 px, 82 at 10 and 74 at 9 gets 9 px in a room of 75. A font sized in
    // points reports a pixel size of -1 and comes back unchanged.
    while (widest(font) > room && font.pixelSize() > 7)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

namespace {

// The widget's font before any shrinking.
QFont ownFont(QWidget *label)
{
    // Stored at the first call and not updated after it, so a widget must have its designed font
    // before its first fitted text.
    static const char *const kOwnFont = "fittedTextOwnFont";
    if (!label->property(kOwnFont).isValid())
        label->setProperty(kOwnFont, label->font());
    return label->property(kOwnFont).value<QFont>();
}

} // namespace

void setFittedText(QLabel *label, const QString &text)
{
    // A cut number reads as another number: 123456789 would show as 1234567.
    const QFont font = fittedFont(ownFont(label), {text}, label->contentsRect().width());
    if (font != label->font())
        label->setFont(font);
    label->setText(text);
}

void setFittedText(QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom leaves the frame width out, and the style needs it to work out the area inside the
    // frame.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps two more pixels clear on each side of its text.
    const int room = area.width() - margins.left() - margins.right() - 4;
    const QFont font = fittedFont(ownFont(edit), {text}, room);
    if (font != edit->font())
        edit->setFont(font);
    edit->setText(text);
    // setText leaves the cursor at the end, which would scroll the start of a text still too wide
    // at 7 px out of view.
    edit->setCursorPosition(0);
}

QString setFittedNumber(QLabel *label, const QString &text, const std::function<QStringList()> &shorterForms)
{
    const QFont own = ownFont(label);
    const int room = label->contentsRect().width();
    // Fits and is not shrunk below the readable size. With an own font of 11 px, fitting at 9
    // passes and at 8 fails; an own font of 8 px passes as long as it is not shrunk.
    auto readable = [&](const QString &t) {
        const QFont f = fittedFont(own, {t}, room);
        return QFontMetrics(f).horizontalAdvance(t) <= room
               && (f.pixelSize() >= kReadablePixelSize || f.pixelSize() == own.pixelSize());
    };
    QString shown = text;
    if (!readable(text)) {
        // The shorter forms are made only when the full text fails. If none of them is readable
        // the last one stays in shown, and an empty list leaves the full text.
        for (const QString &form : shorterForms()) {
            shown = form;
            if (readable(form))
                break;
        }
    }
    setFittedText(label, shown);
    return shown;
}

} // namespace VclLook
