#include "platform.h"

#include <QGuiApplication>

bool on_wayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
