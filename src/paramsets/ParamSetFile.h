#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <variant>

// A parameter set as a spreadsheet keeps it: UTF-8 with a BOM, comment lines beginning "#"
// (application, port, time of the reading), then a header row page,caption,addr,value and one
// row per parameter row. Comments stand only above the header: below it every line but a blank
// one is a row, whatever it begins with. Addresses are plain decimal, values the device's text as it was sent.

struct ParamSetRow
{
    QString page;
    QString caption;
    qint32 addr = 0;
    QString value;
    int line = 0; // where it stood in the file; 0 for rows not read from one
};

struct ParamSetInfo
{
    QString appName;
    QString port;
    QDateTime time;
};

QByteArray writeParamSet(const ParamSetInfo &info, const QList<ParamSetRow> &rows);

// Writes through a temporary file and a rename, so a failed save leaves the old file as it was.
// On failure returns false with the reason in error.
bool saveParamSet(const QString &path, const QByteArray &data, QString *error);

struct ParamSetFile
{
    // One entry per address, in file order: rows sharing an address are one parameter.
    QList<ParamSetRow> rows;
};

// Refuses, with the line where it can: CSV faults, a missing or wrong header, a row without four
// fields, an address that is not an integer, and two rows of one address with different values
// (both named). An empty value is kept: the device may hold one; writing it is refused later.
// Rows of the pages in ownPages (MODBUS pages: their addresses are registers of one device) are one
// parameter only with a row of the same page and address; all other rows share an address.
std::variant<ParamSetFile, QString> parseParamSet(const QByteArray &data, const QSet<QString> &ownPages = {});

// A set holds one line per parameter row of a config: even 20,000 rows with 100-byte captions and
// values make 2 MiB. 4 MiB leaves room for that and refuses at once what is no parameter set (a
// log, a recording, a disk image) before reading it takes seconds and memory many times its size.
constexpr qint64 kMaxParamSetFileSize = 4 * 1024 * 1024;

// Refuses a file larger than kMaxParamSetFileSize without reading it.
std::variant<ParamSetFile, QString> readParamSetFile(const QString &path, const QSet<QString> &ownPages = {});

// What makes two rows one parameter: the address, and on the pages of ownPages the page as well.
QString paramSetRowKey(const QString &page, qint32 addr, const QSet<QString> &ownPages);

struct ParamSetMatch
{
    QList<ParamSetRow> matched; // rows whose address the config has
    QList<ParamSetRow> skipped; // rows for addresses it does not have
};

ParamSetMatch matchAddresses(const QList<ParamSetRow> &rows, const QSet<qint32> &known);

// "第 3 行 温度上限 (20)" style name of a file row for messages.
QString describeRow(const ParamSetRow &row);

// Two rows of one address with different values leave no one value for the device: the message
// naming the first such pair, as parseParamSet gives it; empty when there is none.
QString valueConflict(const QList<ParamSetRow> &rows);
