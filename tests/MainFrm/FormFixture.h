#pragma once

#include "PeerProcess.h"
#include "TForm_Main.h"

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
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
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
        return form->findChild<T *>(QLatin1String(name));
    }
    QStringList messages() const
    {
        QStringList texts;
        for (QMessageBox *box : form->findChildren<QMessageBox *>())
            if (box->isVisible())
                texts << box->text();
        return texts;
    }
    // Types the port into the box and presses the connect button, as a user would.
    bool connectTo(const QString &port)
    {
        child<QComboBox>("cbb_Port")->setEditText(port);
        QTest::mouseClick(child<QPushButton>("btn_Connect"), Qt::LeftButton);
        return child<QPushButton>("btn_Connect")->text() == QStringLiteral("断开端口");
    }
    void closeMessages()
    {
        for (QMessageBox *box : form->findChildren<QMessageBox *>())
            box->close();
    }
};

// The example window connected to a peer process on a pty.
struct PeerForm : FormFixture
{
    PeerProcess peer;

    void open()
    {
        copyExample(QStringLiteral("config.xml"));
        start();
        QVERIFY2(peer.start(), qPrintable(peer.errorString()));
        QVERIFY(connectTo(peer.slavePath()));
    }
};
