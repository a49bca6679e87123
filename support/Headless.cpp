/*
 * Sets QT_QPA_PLATFORM only where it is unset or empty.
 */
#include "Headless.h"

#include <QByteArray>
#include <QtGlobal>

void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
