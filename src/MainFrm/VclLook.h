#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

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
void setTextColor(QWidget *w, const QColor &color);

} // namespace VclLook
