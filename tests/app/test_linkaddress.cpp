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
    QTest::addColumn<QString>("opened");  // empty: nothing is opened
    QTest::newRow("https") << "https://example.com/support" << "https://example.com/support";
    // Schemes and host names do not depend on case, and QUrl stores them in lower case.
    QTest::newRow("http, upper-case scheme") << "HTTP://example.com" << "http://example.com";
    QTest::newRow("mailto") << "mailto:service@example.com" << "mailto:service@example.com";
    QTest::newRow("surrounding blanks") << "  https://example.com  " << "https://example.com";
    QTest::newRow("host without scheme") << "www.example.com" << "http://www.example.com";
    QTest::newRow("host and path without scheme") << "example.com/support" << "http://example.com/support";
    // Dots are legal in a scheme, so a plain URL parse could take "example.com" for the scheme and
    // the port for its path.
    QTest::newRow("host and port without scheme") << "example.com:8080/a?b=1" << "http://example.com:8080/a?b=1";
    QTest::newRow("IDN without scheme") << "例子.中国" << "http://例子.中国";
    QTest::newRow("IDN with path") << "https://例子.中国/联系" << "https://例子.中国/联系";
    // Accepted without a dot in the name, whereas the single word "support" below is refused.
    QTest::newRow("localhost and port") << "localhost:8080" << "http://localhost:8080";
    QTest::newRow("localhost, port and path") << "LOCALHOST:8080/status" << "http://localhost:8080/status";
    // A blank in the path is encoded as %20; one in the host, as in the last two rows, makes the
    // address invalid.
    QTest::newRow("upper-case scheme, blank in the path") << "HTTPS://Example.com/a b" << "https://example.com/a%20b";
    QTest::newRow("upper-case mailto") << "MAILTO:service@example.com" << "mailto:service@example.com";
    QTest::newRow("host and port without scheme, IP") << "192.168.1.10:8080" << "http://192.168.1.10:8080";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("single word") << "support" << "";
    QTest::newRow("local file") << "file:///usr/bin/xterm" << "";
    QTest::newRow("bare path") << "/usr/bin/xterm" << "";
    QTest::newRow("relative path") << "./run.sh" << "";
    QTest::newRow("home path") << "~/run.desktop" << "";
    // Has the shape of localhost:8080, a word, a colon and more, but must not be taken for a host
    // with a port.
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("smb share") << "smb://host/share/run.desktop" << "";
    QTest::newRow("ftp") << "ftp://example.com/file" << "";
    // Three slashes leave the host empty, so an allowed scheme alone is not enough.
    QTest::newRow("https without host") << "https:///etc/passwd" << "";
    QTest::newRow("mailto without address") << "mailto:" << "";
    QTest::newRow("invalid") << "http://exa mple.com" << "";
    QTest::newRow("host with blank") << "www.exa mple.com" << "";
}

void TestLinkAddress::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, opened);
    const auto url = openableLinkAddress(text);
    // Both sides are decoded before comparing, so "a%20b" in the row and in the result both become
    // "a b". This cannot show whether the blank was encoded, which the check below does.
    QCOMPARE(url ? url->toString(QUrl::FullyDecoded) : QString(), QUrl::fromPercentEncoding(opened.toUtf8()));
    // What the desktop is handed: host names in ACE, blanks encoded.
    if (url)
        QVERIFY2(!url->toEncoded().contains(' '), url->toEncoded().constData());
}

QTEST_APPLESS_MAIN(TestLinkAddress)
#include "test_linkaddress.moc"
