// A device that answers every MODBUS request after the job's timeout: in the window its late
// answers must never land in the next row's box, and no request may go out while one is owed.
#include "ConfigXml.h"
#include "FormFixture.h"

#include "FlowTabWidget.h"
#include "ParamPeer.h"

#include <QLineEdit>
#include <QScrollArea>

class TestWindowLateAnswers : public QObject
{
    Q_OBJECT

private slots:
    void aPageReadNeverCreditsALateAnswerToTheNextRow();
};

void TestWindowLateAnswers::aPageReadNeverCreditsALateAnswerToTheNextRow()
{
    ParamPeer peer;
    QVERIFY(peer.isValid());
    // A set job waits 1 s for an answer; this device takes 1.1 s for each.
    peer.answerModbus(1, 1100);
    peer.setRegister(70, 700);
    peer.setRegister(80, 800);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                configXml("<PAGE caption=\"驱动\" protocol=\"MODBUS\" equAddr=\"1\">"
                          "<ROW caption=\"甲\" hint=\"\" addr=\"70\"/><ROW caption=\"乙\" hint=\"\" addr=\"80\"/>"
                          "</PAGE>")
                    .replace("Baud=\"\"", "Baud=\"9600\""));
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    auto *pages = f.child<FlowTabWidget>("pg_DYNC");
    QWidget *content = qobject_cast<QScrollArea *>(pages->page(0))->widget();
    QVERIFY(chooseFromContextMenu(f.form.get(), content, QStringLiteral("paramSetMenu"), QStringLiteral("读取本页全部")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 20000);
    const QString summary = f.messages().value(0);
    f.closeMessages();

    for (qint32 addr : {70, 80}) {
        QLineEdit *box = paramEdits(*f.form, addr).value(0);
        QVERIFY(box);
        QVERIFY2(box->text().isEmpty(), qPrintable(QStringLiteral("%1 shows %2").arg(addr).arg(box->text())));
    }
    // Each row is asked once more, after its first answer can no longer come.
    QCOMPARE(peer.modbusRequests(), 4);
    QCOMPARE(peer.overlaps(), 0);
    QVERIFY2(summary.contains(QStringLiteral("2 行失败")), qPrintable(summary));
}

QTEST_MAIN(TestWindowLateAnswers)
#include "test_window_late_answers.moc"
