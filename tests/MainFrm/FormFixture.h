#pragma once

#include "Files.h"
#include "PeerProcess.h"
#include "RowLookup.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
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
    QPushButton *rowButton(const QString &caption, qint32 addr) const
    {
        return paramButton(*form, caption, addr);
    }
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
