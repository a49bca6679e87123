// The program reads config.xml and banner.jpg beside its real file, also when it is started
// through a symlink as /usr/bin/serialdesk is. Runs the real executable, with WindowProbe loaded
// into it to report what the window built.
#include "ConfigReader.h"
#include "Files.h"
#include "ProbeRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// moc reads this file too and loses its way in raw string literals, so plain ones.
const char kDecoyConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<KAVREL appName=\"decoy\" web=\"https://example.com/\">\n"
    "  <COMM Port=\"COM2\" Baud=\"9600\"/>\n"
    "  <NODE node1=\"a\" node2=\"b\" node3=\"c\"/>\n"
    "  <GROUP_DYNC><PAGE caption=\"decoy\"><ITEM caption=\"x\" hint=\"\" addr=\"1\"/></PAGE></GROUP_DYNC>\n"
    "  <GROUP_FIX/>\n"
    "</KAVREL>\n";

QStringList expectedPages(const DeviceConfig &config)
{
    QStringList pages;
    for (const auto &page : config.paramPages)
        pages << QStringLiteral("DYNC\t") + page.caption;
    for (const auto &page : config.fixedPages)
        pages << QStringLiteral("FIX\t") + page.caption;
    for (const auto &page : config.autoPages)
        pages << QStringLiteral("AUTO\t") + page.caption;
    return pages;
}

} // namespace

class TestProgramDir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void findsFilesBesideRealFile_data();
    void findsFilesBesideRealFile();
    void missingConfigIsLookedForBesideRealFile();

private:
    StartUp run(const QString &program);

    QString m_binDir;
    QString m_program;
    DeviceConfig m_config;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestProgramDir::initTestCase()
{
    m_binDir = QDir(qEnvironmentVariable("SERIALDESK_BIN")).canonicalPath();
    m_program = m_binDir + QStringLiteral("/serialdesk");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    const ConfigReadResult read = readConfigFile(m_binDir + QStringLiteral("/config.xml"));
    QVERIFY2(!read.fault, read.fault ? qPrintable(read.fault->message) : "");
    m_config = read.config;
    QVERIFY(!expectedPages(m_config).isEmpty());
    QVERIFY(QFileInfo::exists(QStringLiteral(SD_PROBE_DIR "/generic")));
}

void TestProgramDir::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // A folder of links with a config of its own: reading it would show the decoy page.
    QVERIFY(QDir(m_tmp->path()).mkpath(QStringLiteral("links/sub")));
    QVERIFY(QDir(m_tmp->path()).mkpath(QStringLiteral("cwd")));
    QVERIFY(writeFile(m_tmp->filePath(QStringLiteral("links/config.xml")), kDecoyConfig));
    QVERIFY(writeFile(m_tmp->filePath(QStringLiteral("links/sub/config.xml")), kDecoyConfig));
}

StartUp TestProgramDir::run(const QString &program)
{
    return runWithProbe(program, {}, {}, m_tmp->filePath(QStringLiteral("cwd")));
}

void TestProgramDir::findsFilesBesideRealFile_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");  // relative to the link's folder unless absolute; "" = the program

    QTest::newRow("program itself") << QString() << QString();
    QTest::newRow("absolute link") << QStringLiteral("links/serialdesk") << QString();
    QTest::newRow("relative link") << QStringLiteral("links/serialdesk") << QStringLiteral("relative");
    QTest::newRow("link to a link") << QStringLiteral("links/serialdesk") << QStringLiteral("sub/serialdesk");
}

void TestProgramDir::findsFilesBesideRealFile()
{
    QFETCH(QString, link);
    QFETCH(QString, target);

    QString program = m_program;
    if (!link.isEmpty()) {
        const QString linkPath = m_tmp->filePath(link);
        const QDir linkDir = QFileInfo(linkPath).absoluteDir();
        QString pointsTo = m_program;
        if (target == QLatin1String("relative")) {
            pointsTo = linkDir.relativeFilePath(m_program);
        } else if (!target.isEmpty()) {
            QVERIFY(QFile::link(m_program, linkDir.filePath(target)));
            pointsTo = target;
        }
        QVERIFY(QFile::link(pointsTo, linkPath));
        QCOMPARE(QFileInfo(linkPath).canonicalFilePath(), m_program);
        program = linkPath;
    }

    const StartUp startUp = run(program);
    QCOMPARE(startUp.messages, QStringList());
    QCOMPARE(startUp.pages, expectedPages(m_config));
    QVERIFY2(startUp.title.startsWith(*m_config.appName), qPrintable(startUp.title));
    QCOMPARE(startUp.banner, QStringLiteral("shown"));
}

void TestProgramDir::missingConfigIsLookedForBesideRealFile()
{
    // A copy of the program with nothing beside it, reached from a folder that has a config.
    const QString realDir = m_tmp->filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(realDir));
    const QString copy = realDir + QStringLiteral("/serialdesk");
    QVERIFY(QFile::copy(m_program, copy));
    const QString linkPath = m_tmp->filePath(QStringLiteral("links/serialdesk"));
    QVERIFY(QFile::link(copy, linkPath));

    const StartUp startUp = run(linkPath);
    QCOMPARE(startUp.pages, QStringList());
    QCOMPARE(startUp.messages, QStringList{QStringLiteral("未发现配置文件") + realDir + QStringLiteral("/config.xml")});
    QVERIFY2(startUp.banner.contains(realDir + QStringLiteral("/banner.jpg")), qPrintable(startUp.banner));
}

QTEST_GUILESS_MAIN(TestProgramDir)
#include "test_programdir.moc"
