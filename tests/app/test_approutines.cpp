#include "AppRoutines.h"
#include "ElfBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <utility>

namespace {

// The reader must match this type together with the owner "FDO"; rows that change either one
// expect 0.0.0.0.
constexpr quint32 kPackageNoteType = 0xcafe1a7e;

QString fourPartVersion(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.join(QLatin1Char('.'));
}

// The result expected from GetFileDateTime for a missing file or an unknown kind of time, in local
// time like its other results.
QDateTime dateTimeEpoch()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

class TestAppRoutines : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so an unusable
    // temporary directory fails the test at once.
    void init();

    // Qt Test runs slots in the order they are declared, so the zone test comes before those that
    // work with local times.
    void pinnedZoneKeepsWhatTheUserSet_data();
    void pinnedZoneKeepsWhatTheUserSet();

    void delayHandlesEventsWhileWaiting_data();
    void delayHandlesEventsWhileWaiting();
    void delayZeroFlushesPendingEvents();

    void versionOfOwnExecutable();
    void versionOfFilesWithoutNote_data();
    void versionOfFilesWithoutNote();
    void versionOfTruncatedExecutable();
    void versionOfDamagedExecutableNeverCrashes();
    void versionOfRandomBytes();
    void versionFromNote_data();
    void versionFromNote();

    void dateTimeOfMissingFileIsEpoch_data();
    void dateTimeOfMissingFileIsEpoch();
    void dateTimeRoundsToEvenSeconds_data();
    void dateTimeRoundsToEvenSeconds();
    void creationTimeOfNewFile();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QByteArray ownExecutable();

    QTemporaryDir m_dir;
    // Never reset, so file names stay unique across tests and data rows.
    int m_files = 0;
};

void TestAppRoutines::init()
{
    QVERIFY(m_dir.isValid());
}

// Creates the file and returns its path. The QFile is destroyed on return, which flushes and
// closes it before the caller hands the path on. Failure aborts through qFatal, as QVERIFY's bare
// return does not compile in a function with a result.
QString TestAppRoutines::writeFile(const QString &name, const QByteArray &bytes)
{
    // A fresh name each time: truncating a file that was just written can stall for milliseconds.
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++m_files).arg(name));
    QFile file(path);
    // NewOnly refuses an existing file, so a repeated name would stop the run instead of reusing
    // old content.
    if (!file.open(QIODevice::NewOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestAppRoutines::ownExecutable()
{
    QFile self(QCoreApplication::applicationFilePath());
    if (!self.open(QIODevice::ReadOnly))
        qFatal("cannot read own executable");
    return self.readAll();
}

void TestAppRoutines::delayHandlesEventsWhileWaiting_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("1 ms") << 1;
    QTest::newRow("40 ms") << 40;
    QTest::newRow("150 ms") << 150;
}

void TestAppRoutines::delayHandlesEventsWhileWaiting()
{
    QFETCH(int, ms);
    bool queuedCallRan = false;
    bool timerFired = false;
    // Queued, so it can run only once Delay handles events, not during this statement.
    QMetaObject::invokeMethod(this, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    // A timer due halfway through only fires if the wait keeps the event loop running.
    QTimer::singleShot(ms / 2, this, [&] { timerFired = true; });

    QElapsedTimer clock;
    clock.start();
    Delay(ms);
    // Read before the checks so that their cost is not counted. The wait has a lower bound only,
    // which lets a busy machine overshoot without failing.
    const qint64 waited = clock.elapsed();

    QVERIFY(queuedCallRan);
    QVERIFY(timerFired);
    QVERIFY2(waited >= ms, qPrintable(QStringLiteral("returned after %1 ms").arg(waited)));
}

void TestAppRoutines::delayZeroFlushesPendingEvents()
{
    int calls = 0;
    QMetaObject::invokeMethod(this, [&] { ++calls; }, Qt::QueuedConnection);
    // A zero wait must still handle what is already queued.
    Delay(0);
    QCOMPARE(calls, 1);
    // A negative wait must return too, and the count staying at 1 shows that the queued call was
    // not delivered twice.
    Delay(-5);
    QCOMPARE(calls, 1);
}

void TestAppRoutines::versionOfOwnExecutable()
{
    // Reads a note placed by the real linker, where the other version tests with a positive result
    // mostly use built images.
    QCOMPARE(GetFileVersionText(QCoreApplication::applicationFilePath()), fourPartVersion(QStringLiteral(SD_PROJECT_VERSION)));
}

void TestAppRoutines::versionOfFilesWithoutNote_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("does-not-exist"));
    QTest::newRow("directory") << m_dir.path();
    QTest::newRow("empty") << writeFile(QStringLiteral("empty"), QByteArray());
    // Contains the version both as text and as JSON, so a reader that merely searches the bytes
    // would wrongly report 1.2.3.4.
    QTest::newRow("text") << writeFile(QStringLiteral("text.txt"), "version 1.2.3.4\n{\"version\":\"1.2.3.4\"}\n");
    QTest::newRow("magic only") << writeFile(QStringLiteral("magic"), QByteArray(ELFMAG, SELFMAG));
    // The default layout has both tables, but they point to a note region of zero length.
    QTest::newRow("elf without notes") << writeFile(QStringLiteral("bare.elf"), ElfBuilder::build(ElfLayout()));
}

void TestAppRoutines::versionOfFilesWithoutNote()
{
    QFETCH(QString, path);
    QCOMPARE(GetFileVersionText(path), QStringLiteral("0.0.0.0"));
}

void TestAppRoutines::versionOfTruncatedExecutable()
{
    const QByteArray image = ownExecutable();
    // The search text is also a literal in this executable, so the test relies on the note's copy
    // coming first in the file.
    const qsizetype payloadAt = image.indexOf("\"version\":\"" SD_PROJECT_VERSION "\"");
    QVERIFY(payloadAt > 0);
    // One past the closing brace, so a cut at noteEnd - 1 loses just the brace and leaves the JSON
    // incomplete.
    const qsizetype noteEnd = image.indexOf('}', payloadAt) + 1;

    // The cuts go from the bare magic through the identification bytes (16), one byte short of the
    // header (63), the exact header (64) and 20 bytes beyond it, up to the start and the last byte
    // of the version text.
    for (qsizetype length : {qsizetype(4), qsizetype(EI_NIDENT), qsizetype(sizeof(Elf64_Ehdr)) - 1,
                             qsizetype(sizeof(Elf64_Ehdr)), qsizetype(sizeof(Elf64_Ehdr)) + 20, payloadAt, noteEnd - 1}) {
        const QString path = writeFile(QStringLiteral("cut-%1").arg(length), image.left(length));
        QVERIFY2(GetFileVersionText(path) == QStringLiteral("0.0.0.0"), qPrintable(QStringLiteral("cut at %1").arg(length)));
    }
    // Cut off after the note: the section headers at the end are gone, the loader's note segment is not.
    const QString path = writeFile(QStringLiteral("cut-after-note"), image.left(noteEnd + 4));
    QCOMPARE(GetFileVersionText(path), fourPartVersion(QStringLiteral(SD_PROJECT_VERSION)));
}

void TestAppRoutines::versionOfDamagedExecutableNeverCrashes()
{
    const QByteArray image = ownExecutable();
    // A fixed seed repeats the same damage on each run with the same executable, so a failure can
    // be reproduced.
    QRandomGenerator random(20240611);
    const QRegularExpression versionShape(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    for (int round = 0; round < 200; ++round) {
        // Keeps the first 8192 to 16383 bytes, or the whole image if it is shorter, which keeps
        // 200 rounds cheap.
        QByteArray damaged = image.left(std::min<qsizetype>(image.size(), 8192 + random.bounded(8192)));
        damaged += image.right(4096); // keeps the section header table, whose entries get damaged too
        for (int flips = 0; flips < 8; ++flips) {
            const qsizetype at = random.bounded(int(damaged.size()));
            damaged[at] = char(random.bounded(256));
        }
        const QString version = GetFileVersionText(writeFile(QStringLiteral("damaged"), damaged));
        QVERIFY2(versionShape.match(version).hasMatch(), qPrintable(version));
    }
}

void TestAppRoutines::versionOfRandomBytes()
{
    QRandomGenerator random(77);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(random.bounded(1, 4096), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        // Most rounds pass the identification check, so the header fields themselves are garbage.
        if (round % 4 != 0 && bytes.size() >= EI_NIDENT) {
            // Replaces four bytes with four, so the size stays the same.
            bytes.replace(0, SELFMAG, ELFMAG);
            // The upper bound is exclusive: 1 or 2, the valid values for 32- and 64-bit class, and
            // likewise for the two byte orders below.
            bytes[EI_CLASS] = char(random.bounded(1, 3));
            bytes[EI_DATA] = char(random.bounded(1, 3));
        }
        QCOMPARE(GetFileVersionText(writeFile(QStringLiteral("random"), bytes)), QStringLiteral("0.0.0.0"));
    }
}

void TestAppRoutines::versionFromNote_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    // Wraps a version in one package note of a default 64-bit little-endian file, so these rows
    // differ in the version text alone.
    const auto withVersion = [](const QByteArray &version) {
        ElfLayout layout;
        layout.notes = {{"FDO", kPackageNoteType, ElfBuilder::packageJson(version)}};
        return ElfBuilder::build(layout);
    };
    QTest::newRow("four parts") << withVersion("1.2.0.15") << "1.2.0.15";
    QTest::newRow("one part") << withVersion("7") << "7.0.0.0";
    QTest::newRow("two parts") << withVersion("3.14") << "3.14.0.0";
    QTest::newRow("three parts") << withVersion("1.2.3") << "1.2.3.0";
    // 65535 is the largest part accepted. One more, as in "1.65536", rejects the whole version
    // instead of clamping or dropping that part.
    QTest::newRow("largest parts") << withVersion("65535.65535.0.65535") << "65535.65535.0.65535";
    // Parts are read as decimal numbers, so "01.002" loses its leading zeros.
    QTest::newRow("leading zeros") << withVersion("01.002.0.0") << "1.2.0.0";
    QTest::newRow("five parts") << withVersion("1.2.3.4.5") << "0.0.0.0";
    QTest::newRow("part too large") << withVersion("1.65536") << "0.0.0.0";
    QTest::newRow("huge part") << withVersion("99999999999999999999") << "0.0.0.0";
    QTest::newRow("debian revision") << withVersion("1.0.0-1") << "0.0.0.0";
    QTest::newRow("letters") << withVersion("1.a") << "0.0.0.0";
    QTest::newRow("empty part") << withVersion("1..2") << "0.0.0.0";
    QTest::newRow("trailing dot") << withVersion("1.2.") << "0.0.0.0";
    QTest::newRow("empty") << withVersion("") << "0.0.0.0";
    QTest::newRow("sign") << withVersion("+1.2") << "0.0.0.0";
    QTest::newRow("space") << withVersion(" 1.2") << "0.0.0.0";

    // Takes the layout by value, so setting the notes leaves the named layouts below unchanged for
    // later rows.
    const auto build = [](ElfLayout layout, const QList<ElfNote> &notes) {
        layout.notes = notes;
        return ElfBuilder::build(layout);
    };
    const ElfNote package{"FDO", kPackageNoteType, ElfBuilder::packageJson("4.3.2.1")};
    // With the terminator ElfBuilder adds, the 19 bytes make a 20-byte desc. The whole note is
    // then 12 + 4 + 20 = 36 bytes, a multiple of 4 but not of 8.
    const ElfNote buildId{"GNU", NT_GNU_BUILD_ID, QByteArray(19, '\x5a')};
    ElfLayout elf32;
    elf32.is64 = false;
    ElfLayout bigEndian64;
    bigEndian64.bigEndian = true;
    ElfLayout bigEndian32 = elf32;
    bigEndian32.bigEndian = true;
    ElfLayout sectionsOnly;
    sectionsOnly.withSegments = false;
    ElfLayout segmentsOnly;
    segmentsOnly.withSections = false;
    ElfLayout aligned8;
    aligned8.noteAlign = 8;

    QTest::newRow("elf32") << build(elf32, {package}) << "4.3.2.1";
    QTest::newRow("big-endian elf64") << build(bigEndian64, {package}) << "4.3.2.1";
    QTest::newRow("big-endian elf32") << build(bigEndian32, {buildId, package}) << "4.3.2.1";
    QTest::newRow("sections only") << build(sectionsOnly, {package}) << "4.3.2.1";
    QTest::newRow("segments only") << build(segmentsOnly, {package}) << "4.3.2.1";
    QTest::newRow("after another note") << build(ElfLayout(), {buildId, package}) << "4.3.2.1";
    // The first note takes 36 bytes, so the package note starts at 40 here, not at 36. A reader
    // that steps by 4-byte alignment would miss it.
    QTest::newRow("8-aligned notes") << build(aligned8, {buildId, package}) << "4.3.2.1";
    // "GNU" is as long as "FDO", so comparing the name size alone would accept this note.
    QTest::newRow("other owner") << build(ElfLayout(), {{"GNU", kPackageNoteType, package.desc}}) << "0.0.0.0";
    // The stored name size is 3 instead of 4; a comparison limited to the stored length would take
    // "FD" for a match.
    QTest::newRow("owner prefix") << build(ElfLayout(), {{"FD", kPackageNoteType, package.desc}}) << "0.0.0.0";
    QTest::newRow("other type") << build(ElfLayout(), {{"FDO", NT_GNU_BUILD_ID, package.desc}}) << "0.0.0.0";
    QTest::newRow("no version key") << build(ElfLayout(), {{"FDO", kPackageNoteType, "{\"name\":\"serialdesk\"}"}}) << "0.0.0.0";
    // The version must be a JSON string; a number does not count, although "1" as text would be
    // valid.
    QTest::newRow("numeric version") << build(ElfLayout(), {{"FDO", kPackageNoteType, "{\"version\":1}"}}) << "0.0.0.0";
    QTest::newRow("not json") << build(ElfLayout(), {{"FDO", kPackageNoteType, "version=1.2.3.4"}}) << "0.0.0.0";
}

void TestAppRoutines::versionFromNote()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QCOMPARE(GetFileVersionText(writeFile(QStringLiteral("built.elf"), file)), expected);

    // Any cut of the file must be rejected or read, never read past its end.
    for (qsizetype length = 0; length < file.size(); length += 7)
        GetFileVersionText(writeFile(QStringLiteral("built-cut.elf"), file.left(length)));
}

void TestAppRoutines::dateTimeOfMissingFileIsEpoch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("which");
    // Never created, so the path is valid but names no file.
    const QString missing = m_dir.filePath(QStringLiteral("missing"));
    const QString present = writeFile(QStringLiteral("present"), "x");
    QTest::newRow("missing, creation") << missing << 0;
    QTest::newRow("missing, last write") << missing << 1;
    QTest::newRow("missing, last access") << missing << 2;
    // The file exists, so here the epoch can come only from the kind lying outside 0 to 2.
    QTest::newRow("present, unknown kind") << present << 3;
    QTest::newRow("present, negative kind") << present << -1;
}

void TestAppRoutines::dateTimeOfMissingFileIsEpoch()
{
    QFETCH(QString, path);
    QFETCH(int, which);
    QCOMPARE(GetFileDateTime(path, which), dateTimeEpoch());
}

// In each row, which is the kind passed to GetFileDateTime and fileTime is Qt's name for the same
// stamp, held as an int and cast back in the test.
void TestAppRoutines::dateTimeRoundsToEvenSeconds_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("fileTime");
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QDateTime>("expected");

    const QDate day(2021, 6, 15);
    const int write = QFileDevice::FileModificationTime;
    const int access = QFileDevice::FileAccessTime;
    QTest::newRow("write, odd second") << 1 << write << QDateTime(day, QTime(10, 20, 31, 450)) << QDateTime(day, QTime(10, 20, 30));
    // 30.999 s must give 30, not 32 or 31: times are cut down to the even second, never rounded to
    // the nearest.
    QTest::newRow("write, even second") << 1 << write << QDateTime(day, QTime(10, 20, 30, 999)) << QDateTime(day, QTime(10, 20, 30));
    QTest::newRow("write, exact") << 1 << write << QDateTime(day, QTime(23, 59, 58)) << QDateTime(day, QTime(23, 59, 58));
    // Cutting 00:00:01.001 down reaches midnight exactly and must stay on the same day.
    QTest::newRow("write, midnight") << 1 << write << QDateTime(day, QTime(0, 0, 1, 1)) << QDateTime(day, QTime(0, 0));
    // A January date, so zones with summer time are also tested at their other UTC offset.
    QTest::newRow("write, winter") << 1 << write << QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5)) << QDateTime(QDate(2019, 1, 2), QTime(3, 4, 4));
    QTest::newRow("access, odd second") << 2 << access << QDateTime(day, QTime(8, 0, 59, 10)) << QDateTime(day, QTime(8, 0, 58));
}

void TestAppRoutines::dateTimeRoundsToEvenSeconds()
{
    QFETCH(int, which);
    QFETCH(int, fileTime);
    QFETCH(QDateTime, stamp);
    QFETCH(QDateTime, expected);

    const QString path = writeFile(QStringLiteral("stamped"), "data");
    QFile file(path);
    // setFileTime needs an open file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileTime(fileTime)));
    file.close();

    const QDateTime result = GetFileDateTime(path, which);
    // QDateTime compares moments, so a result in UTC would pass the next check; the time spec
    // needs a check of its own.
    QCOMPARE(result.timeSpec(), Qt::LocalTime);
    QCOMPARE(result, expected);
    QCOMPARE(result.time().msec(), 0);
}

void TestAppRoutines::creationTimeOfNewFile()
{
    // The margin must exceed the two-second rounding: a file made at 10:20:31.9 is reported as
    // 10:20:30, 1.9 s before it was written.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3);
    const QString path = writeFile(QStringLiteral("fresh"), "new");
    const QDateTime after = QDateTime::currentDateTime().addSecs(3);

    const QDateTime created = GetFileDateTime(path, 0);
    // The epoch would mean that no creation time was obtained.
    QVERIFY(created != dateTimeEpoch());
    QCOMPARE(created.time().second() % 2, 0);
    QCOMPARE(created.time().msec(), 0);
    QVERIFY2(created >= before && created <= after, qPrintable(created.toString(Qt::ISODateWithMs)));
}

void TestAppRoutines::pinnedZoneKeepsWhatTheUserSet_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("unset: the system's zone file") << false << QByteArray() << QByteArray(":/etc/localtime");
    QTest::newRow("a named zone") << true << QByteArray("Asia/Shanghai") << QByteArray("Asia/Shanghai");
    // Set but empty differs from unset: pinning must leave it alone and not fill in the system's
    // zone file.
    QTest::newRow("empty: UTC, as the user asked") << true << QByteArray() << QByteArray();
}

void TestAppRoutines::pinnedZoneKeepsWhatTheUserSet()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    // Kept apart from the value, because qgetenv returns an empty array for both an unset and an
    // empty variable.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray was = qgetenv("TZ");
    if (set)
        qputenv("TZ", value);
    else
        qunsetenv("TZ");
    // Local time read the way the stamps read it, before and after: pinning must not move it.
    // Midday UTC on 2026-07-01 and 2026-01-01, so a zone with summer time shows both offsets.
    const auto offsets = [] {
        return std::make_pair(QDateTime::fromMSecsSinceEpoch(1782907200000).offsetFromUtc(),
                              QDateTime::fromMSecsSinceEpoch(1767268800000).offsetFromUtc());
    };
    // Taken after the row's TZ is in place and before pinning, so any difference comes from
    // pinLocalTimeZone() alone.
    const auto before = offsets();

    pinLocalTimeZone();
    const bool isSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray now = qgetenv("TZ");
    const auto after = offsets();
    // Restored before the checks, since a failing check returns at once and would leave the row's
    // zone set for later tests.
    if (wasSet)
        qputenv("TZ", was);
    else
        qunsetenv("TZ");

    // Needed beside the value check, which alone could not tell an empty TZ from one that was
    // removed.
    QVERIFY(isSet);
    QCOMPARE(now, expected);
    QCOMPARE(after, before);
}

// Creates a QCoreApplication without a GUI: the Delay tests get an event loop and
// applicationFilePath() works, with no display needed.
QTEST_GUILESS_MAIN(TestAppRoutines)
#include "test_approutines.moc"
