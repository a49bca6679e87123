#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

// Colours and fonts of the window's original look, in one place.
namespace VclLook {

inline const QColor clOlive{128, 128, 0};
inline const QColor clGreen{0, 128, 0};
inline const QColor clBlue{0, 0, 255};
inline const QColor clRed{255, 0, 0};
inline const QColor clYellow{255, 255, 0};
inline const QColor clBlack{0, 0, 0};
inline const QColor clGray{128, 128, 128};
inline const QColor clWhite{255, 255, 255};

// Pixel sizes keep the designed 96-dpi layout whatever the screen's scaling.
QFont defaultFont();                  // "MS Sans Serif" 8 pt
QFont yaheiFont(int pixelSize, bool bold = false);  // "微软雅黑", with CJK fallbacks

// Contrast ratio of two colours by relative luminance (1 same, 21 black on white).
double contrast(const QColor &a, const QColor &b);
// The colour itself when it stands out enough from back; otherwise the same hue made lighter on
// a dark background, darker on a light one, just enough.
QColor readableOn(const QColor &fore, const QColor &back, double minContrast = 3.0);

// A designed text colour under the desktop's palette: as designed on the usual light palette,
// lightened where a dark palette would make it unreadable; clBlack means the palette's own text
// colours. Sets the window, text and button text roles.
void setTextColor(QWidget *w, const QColor &color);
// Exactly this colour, whatever the palette: text on the banner, the red row captions.
void setFixedTextColor(QWidget *w, const QColor &color);

// The font, or a smaller one (down to 7 px), in which the widest of the texts fits in room pixels.
QFont fittedFont(QFont font, const QStringList &texts, int room);
// The label keeps its designed place and width: a text too wide for it shows whole in a smaller
// font (down to 7 px) rather than cut off, and back in the label's own font once it fits again.
void setFittedText(QLabel *label, const QString &text);
// The same for an edit box, whose text is taken back as typed: never rounded, only shrunk.
void setFittedText(QLineEdit *edit, const QString &text);

// About 7 pt at 96 dpi: below it the digits of a value no longer read apart.
constexpr int kReadablePixelSize = 9;
// For a number: setFittedText while the text fits at kReadablePixelSize or larger; otherwise the
// first of the shorter forms (most exact first) that does, or the last one, shrunk as it needs.
// Returns the text shown.
QString setFittedNumber(QLabel *label, const QString &text, const std::function<QStringList()> &shorterForms);

} // namespace VclLook
