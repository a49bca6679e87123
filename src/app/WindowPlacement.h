#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window's frame (title bar included) goes on a screen whose free area is available:
// at designed when the whole frame fits there; otherwise as near to designed as the frame can be
// while as much of it shows as can, its top-left corner and so its title bar on screen.
QPoint placeWindowFrame(const QPoint &designed, const QSize &frame, const QRect &available);
