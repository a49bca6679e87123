#include "WindowPlacement.h"

#include <algorithm>

namespace {

// Along one axis: inside the area when the frame fits, else at its start, showing what fits.
int placeAlong(int designed, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(designed, areaStart, areaStart + areaLength - length);
}

} // namespace

QPoint placeWindowFrame(const QPoint &designed, const QSize &frame, const QRect &available)
{
    if (!available.isValid() || available.contains(QRect(designed, frame)))
        return designed;
    return {placeAlong(designed.x(), frame.width(), available.x(), available.width()),
            placeAlong(designed.y(), frame.height(), available.y(), available.height())};
}
