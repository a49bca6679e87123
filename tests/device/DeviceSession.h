#pragma once

#include "DeviceFixture.h"
#include "DeviceProcess.h"
#include "ModbusPeers.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The fixture config written into a temporary folder, for the real program to read.
class FixtureConfigFile
{
public:
    // False when the folder or the file cannot be made.
    bool write()
    {
        QFile file(path());
        return m_dir.isValid() && file.open(QIODevice::WriteOnly) && file.write(deviceFixtureXml()) > 0;
    }
    QString path() const { return m_dir.filePath(QStringLiteral("config.xml")); }
    // Another file in the same folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // serialdesk-device's arguments for this config, and extra ones.
    QStringList args(const QStringList &extra = {}) const { return QStringList{QStringLiteral("--config"), path()} + extra; }

private:
    QTemporaryDir m_dir;
};

// serialdesk-device with a raw client on its pty.
struct DeviceWithClient
{
    DeviceProcess device;
    PtyClient client;
    QString error;

    bool start(const QStringList &arguments)
    {
        if (!device.start(arguments))
            error = device.errorString();
        else if (!client.open(device.slavePath()))
            error = QStringLiteral("cannot open %1").arg(device.slavePath());
        else
            return true;
        return false;
    }
};

// serialdesk-device with libmodbus as the master on its pty, talking to one slave id.
struct DeviceWithMaster
{
    DeviceProcess device;
    ModbusMaster master;
    QString error;

    bool start(const QStringList &arguments, int slave)
    {
        if (!device.start(arguments))
            error = device.errorString();
        else
            error = master.connect(device.slavePath(), slave);
        return error.isEmpty();
    }
};
