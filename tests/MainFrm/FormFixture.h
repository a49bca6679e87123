#pragma once

#include "Files.h"
#include "ModbusPeers.h"
#include "PeerProcess.h"
#include "PtyPair.h"
#include "RowLookup.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A window started from a folder of the test's making (config.xml and banner.jpg as given).
struct FormFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TForm_Main> form;

    void writeFile(const QString &name, const QByteArray &data)
    {
        QVERIFY(::writeFile(dir.filePath(name), data));
    }
    void copyExample(const QString &name)
    {
        const QString src = QStringLiteral(SERIALDESK_EXAMPLES "/") + name;
        QVERIFY2(QFile::copy(src, dir.filePath(name)), qPrintable(src));
    }
    void start()
    {
        form = std::make_unique<TForm_Main>(dir.path());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    template <typename T>
    T *child(const char *name) const
    {
        return WindowDriver(form.get()).control<T>(name);
    }
    QStringList messages() const { return WindowDriver(form.get()).messages(); }
    // Types the port into the box and presses the connect button, as a user would.
    bool connectTo(const QString &port) { return WindowDriver(form.get()).connectTo(port); }
    void closeMessages() { WindowDriver(form.get()).closeMessages(); }
    QPushButton *button(const QString &caption) const { return WindowDriver(form.get()).button(caption); }
    QPushButton *rowButton(const QString &caption, qint32 addr) const
    {
        return paramButton(*form, caption, addr);
    }
    ValueHistory *history() const { return form->valueHistory(); }
};

// The example window connected to a peer process on a pty.
struct PeerForm : FormFixture
{
    PeerProcess peer;

    // With a link, the window connects through it, as through a device name that follows the
    // device when it comes back.
    void open(const QString &link = QString())
    {
        copyExample(QStringLiteral("config.xml"));
        start();
        QVERIFY2(peer.start(link), qPrintable(peer.errorString()));
        QVERIFY(connectTo(link.isEmpty() ? peer.slavePath() : link));
    }
};

// The window on one end of a socat pty pair, a libmodbus RTU slave as device 1 on the other;
// auto-read stays off. A test skips without libmodbus before it makes one, so that nothing has
// started when it skips.
struct SlaveForm : FormFixture
{
    std::unique_ptr<PtyPair> pair;
    ModbusSlave slave;

    // config is the whole config.xml; holding and input are the slave's registers. Empty once
    // connected; else what went wrong.
    QString open(const QByteArray &config, const QVector<quint16> &holding, const QVector<quint16> &input = {})
    {
        if (!ModbusPeers::available())
            return QString::fromLatin1(ModbusPeers::kMissing);
        writeFile(QStringLiteral("config.xml"), config);
        if (QTest::currentTestFailed())
            return QStringLiteral("config.xml was not written");
        start();
        if (QTest::currentTestFailed())
            return QStringLiteral("the window was not shown");
        pair = std::make_unique<PtyPair>(dir.path());
        if (!pair->start())
            return QStringLiteral("socat did not make the pty pair");
        const QString error = slave.start(pair->b, 1, holding, input);
        if (!error.isEmpty())
            return error;
        if (!connectTo(pair->a))
            return QStringLiteral("the window did not connect");
        return QString();
    }
    QLabel *label(const QString &name) const { return form->findChild<QLabel *>(name); }
};
