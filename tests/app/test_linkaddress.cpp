// Which configured link addresses may be handed to the desktop.
#include "LinkAddress.h"

#include <QTest>

class TestLinkAddress : public QObject
{
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
};

void TestLinkAddress::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.com/support" << true;
    QTest::newRow("http, upper-case scheme") << "HTTP://example.com" << true;
    QTest::newRow("mailto") << "mailto:service@example.com" << true;
    QTest::newRow("surrounding blanks") << "  https://example.com  " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no scheme") << "www.example.com" << false;
    QTest::newRow("local file") << "file:///usr/bin/xterm" << false;
    QTest::newRow("bare path") << "/usr/bin/xterm" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("smb share") << "smb://host/share/run.desktop" << false;
    QTest::newRow("https without host") << "https:///etc/passwd" << false;
    QTest::newRow("mailto without address") << "mailto:" << false;
    QTest::newRow("invalid") << "http://exa mple.com" << false;
}

void TestLinkAddress::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    const auto url = openableLinkAddress(text);
    QCOMPARE(url.has_value(), opens);
}

QTEST_APPLESS_MAIN(TestLinkAddress)
#include "test_linkaddress.moc"
