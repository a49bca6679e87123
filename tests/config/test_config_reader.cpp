/*
 * Checks how a device configuration in XML is read, which faults and warnings it raises, and what
 * is then polled. Many tables start from a sound base document, apply a few textual edits, and
 * compare a compact summary of what was read with the line and wording of the fault. Expected line
 * numbers are counted in the base documents, so adding or removing a line there shifts them.
 * Further tests hand the configuration to a poller and compare its request frames, or run xmllint
 * to hold the schema against the reader's verdict. Data files are found through the
 * SERIALDESK_TESTDATA environment variable.
 */
#include "ConfigReader.h"
#include "ConfigXml.h"
#include "ModbusPoller.h"

#include <QtTest>

#include <initializer_list>
#include <utility>

namespace {

// Line numbers in the table below refer to this document.
const char kBase[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="温控仪调试" web="https://example.com">
  <COMM Port="COM3" Baud="9600"/>
  <NODE node1="第一步" node2="第二步" node3="第三步"/>
  <GROUP_DYNC>
    <PAGE caption="运行参数">
      <ROW caption="设定温度" hint="0~400" addr="16"/>
      <ROW caption="回差" hint="0.1~5.0" addr="$11"/>
    </PAGE>
    <TAB caption="报警">
      <ITEM caption="上限" hint="" addr="-5"/>
    </TAB>
  </GROUP_DYNC>
  <GROUP_FIX>
    <PAGE caption="命令">
      <ROW caption="启动" hint="开始加热" cmdStr="$RUN#"/>
    </PAGE>
  </GROUP_FIX>
  <GROUP_AUTO>
    <PAGE caption="实时" protocol="MODBUS" equAddr="1" startReg="0" regLen="4">
      <ROW caption="温度" hint="PV" addr="0" constA="-400" constM="0.1" unit="℃"/>
      <ROW caption="功率" hint="" addr="1" constA="0" constM="1" unit="%"/>
    </PAGE>
    <PAGE caption="状态" protocol="RTU" equAddr="2" startReg="$10" regLen="0x2">
      <ROW caption="状态字" hint="" addr="0x10" constA="" constM="" unit=""/>
    </PAGE>
  </GROUP_AUTO>
</KAVREL>
)";

// All five header parts, two parameter pages with 2 and 1 rows, one fixed page with 1 row, two
// polled pages with 2 and 1 rows, then one entry per polled page as
// protocol/equAddr/startReg/regLen. Numbers appear converted: startReg "$10" shows as 16 and
// regLen "0x2" as 2.
const QString kBaseRead = QStringLiteral("AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/4;RTU/2/16/2");

using Edit = std::pair<const char *, const char *>;

// kBase with each `from` (which must occur exactly once) replaced by `to`.
QByteArray edited(std::initializer_list<Edit> edits)
{
    // A fresh copy for each call, so edits made for one row do not reach the next.
    QByteArray xml(kBase);
    // Edits are applied in order, and each is matched against the text the earlier ones left
    // behind. A replacement can therefore make or remove a match for a later edit.
    for (const Edit &edit : edits) {
        // Ends the whole run rather than failing one row: an edit that matches nothing, or matches
        // twice, would leave a document that no longer tests what its row says. Matching is
        // case-sensitive, so addr="1" does not hit equAddr="1".
        if (xml.count(edit.first) != 1)
            qFatal("fixture edit \"%s\" does not match exactly once", edit.first);
        xml.replace(edit.first, edit.second);
    }
    return xml;
}

// What was read, compactly: header fields present (A appName, W web, P port, B baud,
// N nodes), row counts per page of each group, and each polling entry.
QString readSummary(const DeviceConfig &config)
{
    // The letters show presence, not content: an appName written as empty text still gives A, as
    // the row "empty text attributes are fine" relies on.
    QString header;
    header += config.appName ? u'A' : u'-';
    header += config.web ? u'W' : u'-';
    header += config.port ? u'P' : u'-';
    header += config.baud ? u'B' : u'-';
    header += config.nodes ? u'N' : u'-';
    // Generic because the three groups have different page types. A page without rows adds a 0,
    // while a group without pages gives an empty string, so "dync 2,0" and "dync " are different
    // outcomes.
    const auto rowCounts = [](const auto &pages) {
        QStringList counts;
        for (const auto &page : pages)
            counts << QString::number(page.rows.size());
        return counts.join(u',');
    };
    QStringList reads;
    // The function code is shown when it is not 3, for example "MODBUS/1/0/4/f4". An entry that
    // was not filled in reads "/0/0/0", which is how the tables recognise a page that will not be
    // polled.
    for (const TAutoRead &read : config.autoReads)
        reads << QStringLiteral("%1/%2/%3/%4").arg(read.protocol).arg(read.equAddr).arg(read.startReg).arg(read.regLen)
                     + (read.funcCode != 3 ? QStringLiteral("/f%1").arg(read.funcCode) : QString());
    // The multi-argument form fills the placeholders in one pass, so a percent sign in an inserted
    // part is not taken for another placeholder.
    return QStringLiteral("%1|dync %2|fix %3|auto %4|reads %5")
        .arg(header, rowCounts(config.paramPages), rowCounts(config.fixedPages), rowCounts(config.autoPages),
             reads.join(u';'));
}

// A MODBUS parameter page beside an ASCII one; line numbers in its tables refer to this document.
const char kModbusBase[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="变频器" web="">
  <COMM Port="COM3" Baud="9600"/>
  <NODE node1="" node2="" node3=""/>
  <GROUP_DYNC>
    <PAGE caption="驱动" protocol="MODBUS" equAddr="3">
      <ROW caption="频率" hint="Hz" addr="100" constM="0.01" unit="Hz"/>
      <ROW caption="加速时间" hint="s" addr="102" dataType="float32" byteOrder="CDAB" unit="s"/>
      <ROW caption="计数" hint="" addr="104" dataType="int32"/>
      <ROW caption="模式" hint="" addr="106" writeFunc="16" options="0:自动|1:手动"/>
    </PAGE>
    <PAGE caption="面板">
      <ROW caption="亮度" hint="" addr="16"/>
    </PAGE>
  </GROUP_DYNC>
  <GROUP_FIX/>
  <GROUP_AUTO/>
</KAVREL>
)";

// Device 3 with its four register rows, then the ASCII page, which has no device and so shows "-".
// Addresses appear as written, not as converted numbers.
const QString kModbusBaseRead = QStringLiteral("3:100,102,104,106|-:16");

// The same rule as for the other base: each text to be replaced must occur exactly once when its
// turn comes, or the run ends. Here addr="16" and writeFunc="16" are separate matches because the
// attribute name is part of the text.
QByteArray modbusEdited(std::initializer_list<Edit> edits)
{
    QByteArray xml(kModbusBase);
    for (const Edit &edit : edits) {
        if (xml.count(edit.first) != 1)
            qFatal("fixture edit \"%s\" does not match exactly once", edit.first);
        xml.replace(edit.first, edit.second);
    }
    return xml;
}

// Each parameter page read, as its device ("-" for an ASCII page) and the addr of each row taken.
QString paramPagesSummary(const DeviceConfig &config)
{
    // A page whose rows were all refused still appears, as "3:", while a page refused for its own
    // attributes is absent. The fault tables depend on that difference.
    QStringList pages;
    for (const ParamPage &page : config.paramPages) {
        QStringList rows;
        for (const ParamRow &row : page.rows)
            rows << row.addrText;
        pages << (page.modbusDevice ? QString::number(*page.modbusDevice) : QStringLiteral("-")) + u':' + rows.join(u',');
    }
    return pages.join(u'|');
}

// xmllint's verdict on a document against docs/config.xsd, and what it said.
std::pair<bool, QString> validates(const QByteArray &xml);

// Resolved against the directory named by the environment variable, so the tests do not depend on
// where they are started from as long as it is set.
QString testData(const QString &relative)
{
    return QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(relative);
}

} // namespace

// Qt Test runs a slot once per row of the table its _data partner fills, and once if there is no
// partner. The schema test borrows the table of faults(), so a row added there is checked against
// the schema as well when it expects no fault. Rows are independent: each reads its own document,
// and nothing is kept in the class between them.
class TestConfigReader : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void modbusPageFaults_data();
    void modbusPageFaults();
    void modbusRowsRead();
    void modbusPageFaultsAllListed();
    void completeConfigReadsEveryField();
    void firstElementOfANameCountsAndOrderIsFree();
    void faultMessageNamesElementAttributeValueAndLine();
    void partialPagesKeepRowsReadBeforeFault();
    void notWellFormed_data();
    void notWellFormed();
    void declaredEncodingIsHonoured();
    void unreadableFileIsAFault_data();
    void unreadableFileIsAFault();
    void shippedExampleReads();
    void faultyAutoPageIsNeverPolled_data();
    void faultyAutoPageIsNeverPolled();
    void pollTargetBeyondTheFrame_data();
    void pollTargetBeyondTheFrame();
    void unusedNamesAreWarnings_data();
    void unusedNamesAreWarnings();
    void typedValuesRead();
    void integerSyntax_data();
    void integerSyntax();
    void limitsAndOptionsRead();
    void allFaultsGoesOnPastEachFault();
    void allFaultsStopsAtMalformedXml();
    void schemaTakesWhatTheReaderTakes_data();
    void schemaTakesWhatTheReaderTakes();
    void shippedFilesValidate_data();
    void shippedFilesValidate();
    void schemaRefuses_data();
    void schemaRefuses();
    void schemaAndCheckerVerdicts_data();
    void schemaAndCheckerVerdicts();
};

// Each row holds a document, the summary of what is read up to the first fault, the fault's line
// and fragments of its message. Parts are read in a fixed order, namely root attributes, COMM,
// NODE, then the parameter, fixed and polled groups. A fault therefore leaves everything after it
// in that order empty in the summary.
void TestConfigReader::faults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("line"); // 0: no fault expected
    QTest::addColumn<QStringList>("messageParts");

    // The tail of the summary when the header is at fault: no group has been looked at yet.
    const QString noGroups = QStringLiteral("|dync |fix |auto |reads ");

    QTest::newRow("complete") << edited({}) << kBaseRead << 0 << QStringList();

    // Header
    QTest::newRow("root name is case-sensitive")
        << edited({{"<KAVREL app", "<kavrel app"}, {"</KAVREL>", "</kavrel>"}}) << "-----" + noGroups << 2
        << QStringList{"<KAVREL>", "<kavrel>"};
    QTest::newRow("root appName missing")
        << edited({{" appName=\"温控仪调试\"", ""}}) << "-----" + noGroups << 2 << QStringList{"<KAVREL>", "appName"};
    // The appName read before the fault is kept, hence "A----". A missing attribute is reported on
    // the line of the element that should carry it.
    QTest::newRow("root web missing")
        << edited({{" web=\"https://example.com\"", ""}}) << "A----" + noGroups << 2 << QStringList{"<KAVREL>", "web"};
    QTest::newRow("COMM missing")
        << edited({{"<COMM Port=\"COM3\" Baud=\"9600\"/>", "<!-- <COMM Port=\"COM3\" Baud=\"9600\"/> -->"}})
        << "AW---" + noGroups << 2 << QStringList{"<KAVREL>", "<COMM>"};
    QTest::newRow("COMM name is case-sensitive")
        << edited({{"<COMM ", "<Comm "}}) << "AW---" + noGroups << 2 << QStringList{"<COMM>"};
    QTest::newRow("COMM Port missing")
        << edited({{" Port=\"COM3\"", ""}}) << "AW---" + noGroups << 3 << QStringList{"<COMM>", "Port"};
    QTest::newRow("COMM Baud missing")
        << edited({{" Baud=\"9600\"", ""}}) << "AWP--" + noGroups << 3 << QStringList{"<COMM>", "Baud"};
    QTest::newRow("attribute name is case-sensitive")
        << edited({{" Baud=\"9600\"", " baud=\"9600\""}}) << "AWP--" + noGroups << 3 << QStringList{"Baud"};
    // An element with a similar name does not stand in for the wanted one. COMM has been read by
    // then, so its port and baud rate are in the summary.
    QTest::newRow("NODE missing")
        << edited({{"<NODE ", "<NODES "}}) << "AWPB-" + noGroups << 2 << QStringList{"<KAVREL>", "<NODE>"};
    QTest::newRow("NODE node2 missing")
        << edited({{" node2=\"第二步\"", ""}}) << "AWPB-" + noGroups << 4 << QStringList{"<NODE>", "node2"};
    QTest::newRow("empty text attributes are fine")
        << edited({{"appName=\"温控仪调试\"", "appName=\"\""}, {"node3=\"第三步\"", "node3=\"\""}}) << kBaseRead << 0
        << QStringList();

    // GROUP_DYNC
    QTest::newRow("GROUP_DYNC missing")
        << edited({{"<GROUP_DYNC>", "<GROUP_DYN>"}, {"</GROUP_DYNC>", "</GROUP_DYN>"}})
        << "AWPBN|dync |fix |auto |reads " << 2 << QStringList{"<KAVREL>", "<GROUP_DYNC>"};
    // A page without a caption is not added, so the summary shows the first page alone. A page
    // counts by its position in the group whatever its element is called: this TAB is page 2.
    QTest::newRow("param page caption missing")
        << edited({{"<TAB caption=\"报警\">", "<TAB>"}}) << "AWPBN|dync 2|fix |auto |reads " << 10
        << QStringList{"<TAB>", "GROUP_DYNC 第 2 页", "caption"};
    // Unlike a page with a faulty caption, a page with a faulty row is kept with the rows read
    // before it: none when the first row fails, one when the second does.
    QTest::newRow("param row hint missing")
        << edited({{" hint=\"0~400\"", ""}}) << "AWPBN|dync 0|fix |auto |reads " << 7
        << QStringList{"<ROW>", "GROUP_DYNC 第 1 页第 1 项", "hint"};
    QTest::newRow("param row addr missing")
        << edited({{" addr=\"$11\"", ""}}) << "AWPBN|dync 1|fix |auto |reads " << 8
        << QStringList{"GROUP_DYNC 第 1 页第 2 项", "addr"};
    // The second text tells the two kinds of refusal apart: not an integer at all, or an integer
    // that does not fit. 2147483648 is one more than a signed 32-bit value can hold.
    const std::pair<const char *, const char *> badIntegers[] = {
        {"12a", "不是整数"},  {"", "不是整数"},         {"0x", "不是整数"},
        {"12 ", "不是整数"},  {"99999999999", "超出"}, {"2147483648", "超出"},
    };
    for (const auto &[value, why] : badIntegers) {
        // Needs a name of its own because an Edit holds bare pointers; the bytes must live until
        // the edit has been applied.
        const QByteArray replacement = QByteArray("addr=\"") + value + '"';
        QTest::addRow("param row addr \"%s\"", value)
            << edited({{"addr=\"$11\"", replacement.constData()}}) << "AWPBN|dync 1|fix |auto |reads " << 8
            << QStringList{"addr", QLatin1Char('"') + QString::fromLatin1(value) + QLatin1Char('"'), why};
    }
    // What a parameter row may hold: min, max, options, readOnly (all on row 1, line 7)
    const char *const row1Refused = "AWPBN|dync 0|fix |auto |reads ";
    const auto limits = [](const char *attributes) {
        const QByteArray to = QByteArray("addr=\"16\" ") + attributes;
        return edited({{"addr=\"16\"", to.constData()}});
    };
    // The bounds are inclusive: max "2e1" is 20 and min is -1.5, and both values appear as
    // options. Blanks around an option's value are dropped.
    QTest::newRow("limits, options and readOnly that are sound")
        << limits("min=\"-1.5\" max=\"2e1\" options=\" 0 : 无校验|1:奇校验|20:偶|-1.5:负\" readOnly=\"0\"")
        << kBaseRead << 0 << QStringList();
    // Bounds are compared as numbers, so "3" and "3.0" are equal, and equal bounds are allowed.
    QTest::newRow("min equal to max") << limits("min=\"3\" max=\"3.0\"") << kBaseRead << 0 << QStringList();
    QTest::newRow("min above max") << limits("min=\"5\" max=\"1\"") << row1Refused << 7
                                   << QStringList{"GROUP_DYNC 第 1 页第 1 项", "min", "\"5\"", "max", "\"1\""};
    // A limit must be a finite decimal number and nothing else: a comma, a trailing blank, a
    // hexadecimal form, an empty text and "inf" are refused. So is 1e999, which is larger than a
    // double can hold.
    const std::pair<const char *, const char *> badNumbers[] = {
        {"min=\"1,5\"", "\"1,5\""}, {"max=\"8 \"", "\"8 \""}, {"min=\"0x10\"", "\"0x10\""},
        {"max=\"\"", "\"\""},       {"min=\"inf\"", "\"inf\""}, {"max=\"1e999\"", "\"1e999\""},
    };
    // Cuts the attribute's name from before the equals sign, so the message is checked for the
    // name and the quoted value separately.
    for (const auto &[attribute, shown] : badNumbers)
        QTest::addRow("%s is not a number", attribute)
            << limits(attribute) << row1Refused << 7
            << QStringList{QString::fromLatin1(attribute).section(u'=', 0, 0), QString::fromLatin1(shown), "不是数字"};
    // Each option is a value, a colon and a text. Messages count the options from 1, so the second
    // one is named here.
    QTest::newRow("option without text") << limits("options=\"0:无校验|1\"") << row1Refused << 7
                                         << QStringList{"options", "第 2 项", "\"1\"", "数值:文字"};
    QTest::newRow("option with blank text") << limits("options=\"0: \"") << row1Refused << 7
                                            << QStringList{"options", "第 1 项", "\"0: \""};
    QTest::newRow("option value not a number") << limits("options=\"a:自动\"") << row1Refused << 7
                                               << QStringList{"options", "\"a:自动\""};
    // Written but empty is a fault of the first option; leaving the attribute out is the way to
    // have no options.
    QTest::newRow("empty options") << limits("options=\"\"") << row1Refused << 7 << QStringList{"options", "第 1 项"};
    // Option values are compared as numbers: "1.0" in third place repeats the "1" in first place,
    // and the message names both.
    QTest::newRow("repeated option values") << limits("options=\"1:开|0:关|1.0:也开\"") << row1Refused << 7
                                            << QStringList{"第 3 项", "第 1 项", "\"1.0:也开\"", "相同"};
    // Options must lie within the row's own limits. The message shows the allowed range as 1～8, or
    // as ≤ 2 when only one bound is written, as in the next row.
    QTest::newRow("option below min") << limits("min=\"1\" max=\"8\" options=\"0:关|1:暗\"") << row1Refused << 7
                                      << QStringList{"第 1 项", "\"0\"", "1～8"};
    QTest::newRow("option above max alone") << limits("max=\"2\" options=\"2:偶|3:标记\"") << row1Refused << 7
                                            << QStringList{"第 2 项", "\"3\"", "≤ 2"};
    // Stricter than for integers: the text must be exactly 0 or 1, so even the leading blank that
    // an addr may have is refused.
    const char *const badFlags[] = {"yes", "2", "", " 1", "true"};
    for (const char *flag : badFlags)
        QTest::addRow("readOnly \"%s\"", flag)
            << limits((QByteArray("readOnly=\"") + flag + '"').constData()) << row1Refused << 7
            << QStringList{"readOnly", QLatin1Char('"') + QString::fromLatin1(flag) + QLatin1Char('"'), "0 或 1"};
    // A leading blank and a 0x prefix are accepted here, in contrast to the trailing blank in the
    // refused list above.
    QTest::newRow("param row addr in other accepted forms")
        << edited({{"addr=\"16\"", "addr=\" 12\""}, {"addr=\"$11\"", "addr=\"0x1f\""}}) << kBaseRead << 0
        << QStringList();
    QTest::newRow("text between param pages")
        << edited({{"</PAGE>\n    <TAB", "</PAGE>\n    stray\n\n    <TAB"}}) << "AWPBN|dync 2|fix |auto |reads "
        << 10 << QStringList{"<GROUP_DYNC>", "\"stray\""};
    QTest::newRow("text between param rows")
        << edited({{"<ROW caption=\"回差\"", "oops <ROW caption=\"回差\""}}) << "AWPBN|dync 1|fix |auto |reads " << 8
        << QStringList{"<PAGE>", "GROUP_DYNC 第 1 页", "\"oops\""};
    // Text in a CDATA section counts as text like any other.
    QTest::newRow("CDATA text between param rows")
        << edited({{"<ROW caption=\"回差\"", "<![CDATA[x]]><ROW caption=\"回差\""}})
        << "AWPBN|dync 1|fix |auto |reads " << 8 << QStringList{"\"x\""};
    // None of these is a fault, and the row after them is read as usual. Blank CDATA does earn a
    // warning, which this table does not look at.
    QTest::newRow("comments, instructions and blank CDATA are skipped")
        << edited({{"<ROW caption=\"回差\"", "<!-- addr 10 --><?editor keep?><![CDATA[  ]]><ROW caption=\"回差\""},
                   {"<TAB caption", "<!-- alarms -->\n    <TAB caption"}})
        << kBaseRead << 0 << QStringList();
    QTest::newRow("text inside a row is unused")
        << edited({{"<ITEM caption=\"上限\" hint=\"\" addr=\"-5\"/>", "<ITEM caption=\"上限\" hint=\"\" addr=\"-5\">note</ITEM>"}})
        << kBaseRead << 0 << QStringList();
    // An empty page is valid and keeps its place, so the count reads "2,0" rather than "2".
    QTest::newRow("empty param page")
        << edited({{"<ITEM caption=\"上限\" hint=\"\" addr=\"-5\"/>", ""}})
        << "AWPBN|dync 2,0|fix 1|auto 2,1|reads MODBUS/1/0/4;RTU/2/16/2" << 0 << QStringList();
    // The group becomes an empty element, and its former pages move into an unknown element, which
    // is ignored with all its content. An empty group is sound; a missing one, as in "GROUP_DYNC
    // missing", is a fault.
    QTest::newRow("empty param group")
        << edited({{"<GROUP_DYNC>", "<GROUP_DYNC/><OLD>"}, {"</GROUP_DYNC>", "</OLD>"}})
        << "AWPBN|dync |fix 1|auto 2,1|reads MODBUS/1/0/4;RTU/2/16/2" << 0 << QStringList();

    // GROUP_FIX
    QTest::newRow("GROUP_FIX missing")
        << edited({{"<GROUP_FIX>", "<GROUP_FIXED>"}, {"</GROUP_FIX>", "</GROUP_FIXED>"}})
        << "AWPBN|dync 2,1|fix |auto |reads " << 2 << QStringList{"<KAVREL>", "<GROUP_FIX>"};
    QTest::newRow("fixed page caption missing")
        << edited({{"<PAGE caption=\"命令\">", "<PAGE>"}}) << "AWPBN|dync 2,1|fix |auto |reads " << 15
        << QStringList{"GROUP_FIX 第 1 页", "caption"};
    QTest::newRow("fixed row cmdStr missing")
        << edited({{" cmdStr=\"$RUN#\"", ""}}) << "AWPBN|dync 2,1|fix 0|auto |reads " << 16
        << QStringList{"GROUP_FIX 第 1 页第 1 项", "cmdStr"};
    QTest::newRow("text between fixed pages")
        << edited({{"<GROUP_FIX>", "<GROUP_FIX>!"}}) << "AWPBN|dync 2,1|fix |auto |reads " << 14
        << QStringList{"<GROUP_FIX>", "\"!\""};

    // GROUP_AUTO
    QTest::newRow("GROUP_AUTO missing")
        << edited({{"<GROUP_AUTO>", "<AUTO>"}, {"</GROUP_AUTO>", "</AUTO>"}})
        << "AWPBN|dync 2,1|fix 1|auto |reads " << 2 << QStringList{"<KAVREL>", "<GROUP_AUTO>"};
    QTest::newRow("empty auto group")
        << edited({{"<GROUP_AUTO>", "<GROUP_AUTO/><OLD>"}, {"</GROUP_AUTO>", "</OLD>"}})
        << "AWPBN|dync 2,1|fix 1|auto |reads " << 0 << QStringList();
    // The list of polling entries has a place for each page even when a page fails: the first
    // page's entry is filled and the second stays blank.
    QTest::newRow("auto page caption missing")
        << edited({{"<PAGE caption=\"状态\" ", "<PAGE "}}) << "AWPBN|dync 2,1|fix 1|auto 2|reads MODBUS/1/0/4;/0/0/0"
        << 24 << QStringList{"GROUP_AUTO 第 2 页", "caption"};
    // The first page fails, so neither entry is filled, although the second page is sound: reading
    // stopped before it.
    QTest::newRow("auto row constA missing")
        << edited({{" constA=\"-400\"", ""}}) << "AWPBN|dync 2,1|fix 1|auto 0|reads /0/0/0;/0/0/0" << 21
        << QStringList{"GROUP_AUTO 第 1 页第 1 项", "constA"};
    QTest::newRow("auto row unit missing")
        << edited({{" unit=\"%\"", ""}}) << "AWPBN|dync 2,1|fix 1|auto 1|reads /0/0/0;/0/0/0" << 22
        << QStringList{"GROUP_AUTO 第 1 页第 2 项", "unit"};
    QTest::newRow("auto row addr not an integer")
        << edited({{"addr=\"1\"", "addr=\"1x\""}}) << "AWPBN|dync 2,1|fix 1|auto 1|reads /0/0/0;/0/0/0" << 22
        << QStringList{"addr", "\"1x\"", "不是整数"};
    QTest::newRow("auto page protocol missing after its rows")
        << edited({{" protocol=\"MODBUS\"", ""}}) << "AWPBN|dync 2,1|fix 1|auto 2|reads /0/0/0;/0/0/0" << 20
        << QStringList{"GROUP_AUTO 第 1 页", "protocol"};
    QTest::newRow("auto page equAddr missing")
        << edited({{" equAddr=\"1\"", ""}}) << "AWPBN|dync 2,1|fix 1|auto 2|reads /0/0/0;/0/0/0" << 20
        << QStringList{"equAddr"};
    // One more than 32 bits can hold: the hexadecimal form is limited to eight significant digits.
    QTest::newRow("auto page startReg out of range")
        << edited({{"startReg=\"$10\"", "startReg=\"$100000000\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/4;/0/0/0" << 24
        << QStringList{"startReg", "\"$100000000\"", "超出"};
    QTest::newRow("auto page regLen not an integer")
        << edited({{"regLen=\"0x2\"", "regLen=\"two\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/4;/0/0/0" << 24 << QStringList{"regLen", "\"two\""};
    QTest::newRow("text between auto pages")
        << edited({{"</PAGE>\n    <PAGE caption=\"状态\"", "</PAGE>\n    junk <PAGE caption=\"状态\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2|reads MODBUS/1/0/4;/0/0/0" << 24 << QStringList{"<GROUP_AUTO>", "\"junk\""};

    // Value-label names: "V" + addr as written
    QTest::newRow("label from $ address is not an identifier")
        << edited({{"addr=\"0\"", "addr=\"$0\""}}) << "AWPBN|dync 2,1|fix 1|auto 0|reads /0/0/0;/0/0/0" << 21
        << QStringList{"\"$0\"", "\"V$0\"", "标识符"};
    QTest::newRow("label from negative address is not an identifier")
        << edited({{"addr=\"0\"", "addr=\"-1\""}}) << "AWPBN|dync 2,1|fix 1|auto 0|reads /0/0/0;/0/0/0" << 21
        << QStringList{"\"V-1\""};
    QTest::newRow("label from blank-led address is not an identifier")
        << edited({{"addr=\"0\"", "addr=\" 0\""}}) << "AWPBN|dync 2,1|fix 1|auto 0|reads /0/0/0;/0/0/0" << 21
        << QStringList{"\"V 0\""};
    QTest::newRow("duplicate label in a page")
        << edited({{"addr=\"1\"", "addr=\"0\""}}) << "AWPBN|dync 2,1|fix 1|auto 1|reads /0/0/0;/0/0/0" << 22
        << QStringList{"\"V0\"", "第 21 行", "重复"};
    // Names differing only in letter case clash, here "V0x10" and "V0X10" on different pages. The
    // first page's regLen is raised to 17 so that register 16 lies within its range 0 to 16 and
    // the clash is the first fault met.
    QTest::newRow("duplicate label across pages ignoring case")
        << edited({{"addr=\"1\"", "addr=\"0X10\""}, {"regLen=\"4\"", "regLen=\"17\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,0|reads MODBUS/1/0/17;/0/0/0" << 25
        << QStringList{"\"V0x10\"", "\"V0X10\"", "第 22 行", "重复"};
    // Names are compared as text, not as numbers: "016" and "0x10" both mean 16, yet V016 and
    // V0x10 are two labels.
    QTest::newRow("same number written differently is a different label")
        << edited({{"addr=\"1\"", "addr=\"016\""}, {"regLen=\"4\"", "regLen=\"17\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/17;RTU/2/16/2" << 0 << QStringList();
    // This address equals one in the polled group, which is no clash because parameter rows are
    // given no such labels.
    QTest::newRow("param rows take no label names")
        << edited({{"addr=\"16\"", "addr=\"0\""}}) << kBaseRead << 0 << QStringList();

    // Typed values and what a page reads
    const char *const noneRead = "AWPBN|dync 2,1|fix 1|auto 1|reads /0/0/0;/0/0/0";
    QTest::newRow("unknown dataType")
        << edited({{" unit=\"%\"", " unit=\"%\" dataType=\"float\""}}) << noneRead << 22
        << QStringList{"第 1 页第 2 项", "dataType", "\"float\"", "uint16, int16, uint32, int32, float32"};
    QTest::newRow("dataType is case-sensitive")
        << edited({{" unit=\"%\"", " unit=\"%\" dataType=\"INT16\""}}) << noneRead << 22
        << QStringList{"dataType", "\"INT16\""};
    QTest::newRow("unknown byteOrder")
        << edited({{" unit=\"%\"", " unit=\"%\" dataType=\"float32\" byteOrder=\"ABDC\""}}) << noneRead << 22
        << QStringList{"byteOrder", "\"ABDC\"", "ABCD, CDAB, BADC, DCBA"};
    // A byte order makes sense for 32-bit types alone, so it is refused on a 16-bit row even when
    // it names the default ABCD.
    QTest::newRow("byteOrder on an int16")
        << edited({{" unit=\"%\"", " unit=\"%\" dataType=\"int16\" byteOrder=\"ABCD\""}}) << noneRead << 22
        << QStringList{"byteOrder", "\"ABCD\"", "int16"};
    // Without a dataType the row is a uint16, and the message names that type although the
    // document does not.
    QTest::newRow("byteOrder without dataType")
        << edited({{" unit=\"%\"", " unit=\"%\" byteOrder=\"CDAB\""}}) << noneRead << 22
        << QStringList{"byteOrder", "\"CDAB\"", "uint16"};
    // A float32 takes two registers: from address 3 it needs 3 and 4, while a start of 0 and a
    // length of 4 give the page 0 to 3.
    QTest::newRow("32-bit row past the page's last register")
        << edited({{"addr=\"1\"", "addr=\"3\" dataType=\"float32\""}}) << noneRead << 22
        << QStringList{"addr", "\"3\"", "3～4", "0～3"};
    // From address 2 it needs 2 and 3, which just fits, and it leaves register 0 to the first row.
    QTest::newRow("32-bit row ending on the page's last register")
        << edited({{"addr=\"1\"", "addr=\"2\" dataType=\"int32\" byteOrder=\"DCBA\""}})
        << kBaseRead << 0 << QStringList();
    // The second page of the base is not MODBUS and so is not judged by its registers. Rows that
    // test register ranges on that page switch it to MODBUS first.
    const Edit secondPolled{"protocol=\"RTU\"", "protocol=\"MODBUS\""};
    // "$11" is 17, so with a length of 2 the page reads 17 and 18, and the row at 0x10, which is
    // 16, lies just before them.
    QTest::newRow("row before the page's first register")
        << edited({secondPolled, {"startReg=\"$10\"", "startReg=\"$11\""}}) << "AWPBN|dync 2,1|fix 1|auto 2,0|reads MODBUS/1/0/4;/0/0/0"
        << 25 << QStringList{"addr", "\"0x10\"", "17～18"};
    QTest::newRow("row on a page that reads nothing")
        << edited({secondPolled, {"regLen=\"0x2\"", "regLen=\"0\""}}) << "AWPBN|dync 2,1|fix 1|auto 2,0|reads MODBUS/1/0/4;/0/0/0"
        << 25 << QStringList{"\"0x10\"", "regLen 为 0"};
    // As a uint32, the first row takes registers 0 and 1, so the second row at 1 shares a register
    // with it. The message names that register and the line of the first row.
    QTest::newRow("two rows share a register")
        << edited({{" unit=\"℃\"", " unit=\"℃\" dataType=\"uint32\""}}) << noneRead << 22
        << QStringList{"addr", "\"1\"", "寄存器 1", "第 21 行"};
    // Modbus allows at most 125 registers in one read. The length is judged after the rows, so the
    // page keeps both of them.
    QTest::newRow("regLen over 125")
        << edited({{"regLen=\"4\"", "regLen=\"126\""}}) << "AWPBN|dync 2,1|fix 1|auto 2|reads /0/0/0;/0/0/0" << 20
        << QStringList{"GROUP_AUTO 第 1 页", "regLen", "\"126\"", "0～125"};
    QTest::newRow("regLen 125")
        << edited({{"regLen=\"4\"", "regLen=\"125\""}}) << "AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/125;RTU/2/16/2"
        << 0 << QStringList();
    // The page's row is taken out as well, so the fault can only be about the length itself.
    QTest::newRow("negative regLen")
        << edited({secondPolled, {"regLen=\"0x2\"", "regLen=\"-1\""}, {"<ROW caption=\"状态字\" hint=\"\" addr=\"0x10\" constA=\"\" constM=\"\" unit=\"\"/>", ""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,0|reads MODBUS/1/0/4;/0/0/0" << 24 << QStringList{"regLen", "\"-1\""};
    // On a page that is not MODBUS the values go into the entry as they stand, even a length of
    // 500 and a row outside the range.
    QTest::newRow("a page that is not polled reads no registers")
        << edited({{"startReg=\"$10\"", "startReg=\"$11\""}, {"regLen=\"0x2\"", "regLen=\"500\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/4;RTU/2/17/500" << 0 << QStringList();
    // Reading registers uses function 3 or 4; any other number is refused with both named.
    QTest::newRow("unknown funcCode")
        << edited({{"equAddr=\"1\"", "equAddr=\"1\" funcCode=\"6\""}}) << "AWPBN|dync 2,1|fix 1|auto 2|reads /0/0/0;/0/0/0"
        << 20 << QStringList{"funcCode", "\"6\"", "3", "4"};
    QTest::newRow("funcCode not an integer")
        << edited({{"equAddr=\"1\"", "equAddr=\"1\" funcCode=\"four\""}})
        << "AWPBN|dync 2,1|fix 1|auto 2|reads /0/0/0;/0/0/0" << 20 << QStringList{"funcCode", "\"four\"", "不是整数"};
}

// Reads in the default mode, which stops at the first fault, and first compares what was kept
// before it. A fault in the content still leaves the document well-formed, which separates these
// rows from those of notWellFormed().
void TestConfigReader::faults()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, read);
    QFETCH(int, line);
    QFETCH(QStringList, messageParts);

    const ConfigReadResult result = readConfig(xml);
    QVERIFY(result.wellFormed);
    QCOMPARE(readSummary(result.config), read);
    if (line == 0) {
        // The conditional keeps an absent fault from being dereferenced when the message text is
        // built.
        QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
        return;
    }
    QVERIFY(result.fault);
    const ConfigFault &fault = *result.fault;
    QCOMPARE(fault.line, line);
    // The message itself must carry the line, in agreement with the separate line field.
    QVERIFY2(fault.message.startsWith(QStringLiteral("配置文件第 %1 行：").arg(line)), qPrintable(fault.message));
    for (const QString &part : messageParts)
        QVERIFY2(fault.message.contains(part), qPrintable(QStringLiteral("\"%1\" not in: %2").arg(part, fault.message)));
}

// The columns are those of faults_data(), but the summary comes from paramPagesSummary(), which
// shows the device and the addresses taken instead of row counts.
void TestConfigReader::modbusPageFaults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("line"); // 0: no fault expected
    QTest::addColumn<QStringList>("messageParts");

    QTest::newRow("complete") << modbusEdited({}) << kModbusBaseRead << 0 << QStringList();

    // The page
    const Edit page{"protocol=\"MODBUS\" equAddr=\"3\"", nullptr};
    const auto pageAs = [&](const char *to) { return modbusEdited({{page.first, to}}); };
    QTest::newRow("protocol other than MODBUS") << pageAs("protocol=\"RTU\" equAddr=\"3\"") << "" << 6
                                                << QStringList{"GROUP_DYNC 第 1 页", "protocol", "\"RTU\""};
    QTest::newRow("protocol is case-sensitive") << pageAs("protocol=\"modbus\" equAddr=\"3\"") << "" << 6
                                                << QStringList{"protocol", "\"modbus\""};
    // The two attributes belong together: a page with one and not the other is a fault of the
    // missing one, while a page with neither is an ASCII page.
    QTest::newRow("equAddr missing") << pageAs("protocol=\"MODBUS\"") << "" << 6 << QStringList{"缺少属性 equAddr"};
    QTest::newRow("protocol missing") << pageAs("equAddr=\"3\"") << "" << 6 << QStringList{"缺少属性 protocol"};
    // Device 0 addresses all devices at once in Modbus and cannot answer a read, so the range
    // begins at 1. It ends at 247, the last address for a single device.
    QTest::newRow("broadcast equAddr") << pageAs("protocol=\"MODBUS\" equAddr=\"0\"") << "" << 6
                                       << QStringList{"equAddr", "\"0\"", "1～247"};
    QTest::newRow("equAddr 248") << pageAs("protocol=\"MODBUS\" equAddr=\"248\"") << "" << 6
                                 << QStringList{"equAddr", "\"248\"", "1～247"};
    QTest::newRow("equAddr not an integer") << pageAs("protocol=\"MODBUS\" equAddr=\"3a\"") << "" << 6
                                            << QStringList{"equAddr", "\"3a\"", "不是整数"};
    // The device may be written in hexadecimal, $F7 being 247, unlike the register addresses
    // below.
    QTest::newRow("equAddr 247 in hexadecimal") << pageAs("protocol=\"MODBUS\" equAddr=\"$F7\"")
                                                << "247:100,102,104,106|-:16" << 0 << QStringList();

    // Registers
    const auto firstRow = [&](const char *to) { return modbusEdited({{"addr=\"100\"", to}}); };
    // A register is plain decimal from 0 to 65535. Forms that an ASCII row's address may have,
    // such as a prefix, a sign, a leading blank or leading zeros, are refused here even when the
    // number itself would fit. The temporary text lives to the end of the statement, by when
    // firstRow has made its copy.
    for (const char *addr : {"65536", "0x64", "$64", "0100", " 100", "+100", "-1", "", "1e2"})
        QTest::addRow("register \"%s\"", addr) << firstRow(qPrintable(QStringLiteral("addr=\"%1\"").arg(addr))) << "3:" << 7
                                               << QStringList{"第 1 页第 1 项", "addr", QStringLiteral("\"%1\"").arg(addr), "0～65535"};
    QTest::newRow("register 0") << firstRow("addr=\"0\"") << "3:0,102,104,106|-:16" << 0 << QStringList();
    QTest::newRow("register 65535") << firstRow("addr=\"65535\"") << "3:65535,102,104,106|-:16" << 0 << QStringList();
    // A float32 from 65535 would need register 65536, which does not exist; from 65534, as in the
    // next row, it ends on the last one.
    QTest::newRow("32-bit row past register 65535")
        << modbusEdited({{"addr=\"102\"", "addr=\"65535\""}}) << "3:100" << 8 << QStringList{"\"65535\"", "float32", "65535～65536"};
    QTest::newRow("32-bit row ending on register 65535")
        << modbusEdited({{"addr=\"102\"", "addr=\"65534\""}}) << "3:100,65534,104,106|-:16" << 0 << QStringList();

    // Type, order, function, scaling
    QTest::newRow("unknown dataType") << modbusEdited({{"dataType=\"int32\"", "dataType=\"int64\""}}) << "3:100,102" << 9
                                      << QStringList{"dataType", "\"int64\"", "uint16, int16, uint32, int32, float32"};
    QTest::newRow("unknown byteOrder") << modbusEdited({{"byteOrder=\"CDAB\"", "byteOrder=\"DACB\""}}) << "3:100" << 8
                                       << QStringList{"byteOrder", "\"DACB\"", "ABCD, CDAB, BADC, DCBA"};
    QTest::newRow("byteOrder on a 16-bit row") << firstRow("addr=\"100\" byteOrder=\"ABCD\"") << "3:" << 7
                                               << QStringList{"byteOrder", "\"ABCD\"", "uint16"};
    QTest::newRow("byteOrder on an int16 row") << firstRow("addr=\"100\" dataType=\"int16\" byteOrder=\"DCBA\"") << "3:" << 7
                                               << QStringList{"byteOrder", "\"DCBA\"", "int16"};
    // Function 6 writes a single register, so a type of two registers can be written with 16
    // alone. The message names the type and the function to use.
    QTest::newRow("writeFunc 6 on a 32-bit row") << modbusEdited({{"dataType=\"int32\"", "dataType=\"int32\" writeFunc=\"6\""}})
                                                 << "3:100,102" << 9 << QStringList{"writeFunc", "\"6\"", "int32", "16"};
    QTest::newRow("writeFunc 6 on a float32 row") << modbusEdited({{"byteOrder=\"CDAB\"", "byteOrder=\"CDAB\" writeFunc=\"6\""}})
                                                  << "3:100" << 8 << QStringList{"writeFunc", "\"6\"", "float32"};
    // The text must be exactly 6 or 16: "06", " 6" and "0x10" are refused although they name the
    // same numbers.
    for (const char *function : {"3", "5", "15", "0x10", "06", " 6", ""})
        QTest::addRow("writeFunc \"%s\"", function)
            << firstRow(qPrintable(QStringLiteral("addr=\"100\" writeFunc=\"%1\"").arg(function))) << "3:" << 7
            << QStringList{"writeFunc", QStringLiteral("\"%1\"").arg(function), "6", "16"};
    QTest::newRow("writeFunc 6 on a 16-bit row") << firstRow("addr=\"100\" writeFunc=\"6\"") << kModbusBaseRead << 0 << QStringList();
    QTest::newRow("writeFunc 16 on a 32-bit row") << modbusEdited({{"dataType=\"int32\"", "dataType=\"int32\" writeFunc=\"16\""}})
                                                  << kModbusBaseRead << 0 << QStringList();
    QTest::newRow("constA not a number") << firstRow("addr=\"100\" constA=\"-40℃\"") << "3:" << 7
                                         << QStringList{"constA", "\"-40℃\"", "不是数字"};
    QTest::newRow("constM with a comma") << modbusEdited({{"constM=\"0.01\"", "constM=\"0,01\""}}) << "3:" << 7
                                         << QStringList{"constM", "\"0,01\"", "不是数字"};
    // Compared as a number, so "0.0" is refused like "0". A negative scale, in the next row, is
    // allowed.
    QTest::newRow("constM 0") << modbusEdited({{"constM=\"0.01\"", "constM=\"0.0\""}}) << "3:" << 7
                              << QStringList{"constM", "\"0.0\"", "不能为 0"};
    QTest::newRow("negative constM and empty unit") << modbusEdited({{"constM=\"0.01\" unit=\"Hz\"", "constM=\"-1e-2\" constA=\"-5\" unit=\"\""}})
                                                    << kModbusBaseRead << 0 << QStringList();

    // Rows sharing registers
    QTest::newRow("uint16 on the second register of an int32")
        << modbusEdited({{"addr=\"106\"", "addr=\"105\""}}) << "3:100,102,104" << 10
        << QStringList{"\"105\"", "寄存器 105", "第 9 行", "int32 ABCD（寄存器 104～105）"};
    // Here the later row reaches into the earlier one: 103 to 104 against 102 to 103, so the
    // register named is 103.
    QTest::newRow("int32 over the second register of a float32")
        << modbusEdited({{"addr=\"104\"", "addr=\"103\""}}) << "3:100,102" << 9
        << QStringList{"\"103\"", "寄存器 103", "第 8 行", "float32 CDAB"};
    QTest::newRow("float32 one register on from another float32")
        << modbusEdited({{"addr=\"104\" dataType=\"int32\"", "addr=\"103\" dataType=\"float32\" byteOrder=\"CDAB\""}}) << "3:100,102" << 9
        << QStringList{"寄存器 103", "第 8 行"};
    // Covering exactly the same registers does not help when the byte order differs, since the
    // same bytes would then mean two different values.
    QTest::newRow("same registers, another byte order")
        << modbusEdited({{"addr=\"104\" dataType=\"int32\"", "addr=\"102\" dataType=\"float32\""}}) << "3:100,102" << 9
        << QStringList{"寄存器 102", "第 8 行", "float32 CDAB"};
    QTest::newRow("same registers, another type")
        << modbusEdited({{"addr=\"104\" dataType=\"int32\"", "addr=\"102\" dataType=\"uint32\" byteOrder=\"CDAB\""}}) << "3:100,102" << 9
        << QStringList{"寄存器 102", "第 8 行"};
    // Two 16-bit types on one register clash as well, because one is signed and the other is not.
    QTest::newRow("uint16 where an int16 is")
        << modbusEdited({{"addr=\"106\"", "addr=\"100\" dataType=\"int16\""}}) << "3:100,102,104" << 10
        << QStringList{"寄存器 100", "第 7 行", "uint16（寄存器 100）"};
    // Rows may share registers when address, type and byte order agree. The scale may differ: the
    // same float32 is shown here once as it is and once times 60.
    QTest::newRow("same registers read alike twice")
        << modbusEdited({{"addr=\"104\" dataType=\"int32\"", "addr=\"102\" dataType=\"float32\" byteOrder=\"CDAB\" constM=\"60\""},
                         {"addr=\"106\"", "addr=\"100\""}})
        << "3:100,102,102,100|-:16" << 0 << QStringList();
    QTest::newRow("pages keep their registers apart")
        << modbusEdited({{"<PAGE caption=\"面板\">", "<PAGE caption=\"面板\" protocol=\"MODBUS\" equAddr=\"3\">"},
                         {"addr=\"16\"", "addr=\"101\" dataType=\"int16\""}})
        << "3:100,102,104,106|3:101" << 0 << QStringList();

    // Attributes an ASCII page has no use for
    for (const char *attribute : {"dataType=\"uint16\"", "byteOrder=\"ABCD\"", "constA=\"0\"", "constM=\"1\"", "unit=\"%\"", "writeFunc=\"6\""}) {
        // Presence alone is the fault, even where the value is what such a row has anyway, for
        // instance dataType uint16. The row is refused and its page remains, hence "-:" at the
        // end.
        const QString name = QString::fromLatin1(attribute).section(u'=', 0, 0);
        QTest::addRow("%s on an ASCII row", qPrintable(name))
            << modbusEdited({{"addr=\"16\"", qPrintable(QStringLiteral("addr=\"16\" %1").arg(QLatin1String(attribute)))}})
            << "3:100,102,104,106|-:" << 13 << QStringList{"第 2 页第 1 项", name, "MODBUS 参数页", "$GETP/$SETP"};
    }
}

// Works like faults() with one step more: a document the reader takes must satisfy the schema too.
// That step needs xmllint, and without it the rows that expect no fault fail.
void TestConfigReader::modbusPageFaults()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, read);
    QFETCH(int, line);
    QFETCH(QStringList, messageParts);

    const ConfigReadResult result = readConfig(xml);
    QVERIFY(result.wellFormed);
    QCOMPARE(paramPagesSummary(result.config), read);
    if (line == 0) {
        QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
        const auto [valid, said] = validates(xml);
        QVERIFY2(valid, qPrintable(said));
        return;
    }
    QVERIFY(result.fault);
    QCOMPARE(result.fault->line, line);
    QVERIFY2(result.fault->message.startsWith(QStringLiteral("配置文件第 %1 行：").arg(line)), qPrintable(result.fault->message));
    for (const QString &part : messageParts)
        QVERIFY2(result.fault->message.contains(part),
                 qPrintable(QStringLiteral("\"%1\" not in: %2").arg(part, result.fault->message)));
}

// Checks the register rows field by field, with the values a row gets when an attribute is left
// out. The edit adds a limit and readOnly to the fourth row, to show that these are read there as
// well.
void TestConfigReader::modbusRowsRead()
{
    const ConfigReadResult result = readConfig(modbusEdited({{"options=\"0:自动|1:手动\"", "options=\"0:自动|1:手动\" min=\"0\" readOnly=\"1\""}}));
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    const QVector<ParamPage> &pages = result.config.paramPages;
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].modbusDevice, std::optional<quint8>(3));
    QCOMPARE(pages[1].modbusDevice, std::nullopt);

    // Holds what one register row should have been read as. The three constants are text because
    // the reader keeps them as written.
    struct Expected
    {
        qint32 addr;
        ModbusDataType type;
        ModbusByteOrder order;
        int writeFunc;
        const char *constA, *constM, *unit;
    };
    // The first row writes no function and gets 6, since it is 16-bit; the two 32-bit rows get 16.
    // The fourth is 16-bit but asks for 16 and keeps it. Unwritten constants read as "0" and "1",
    // an unwritten unit as empty.
    const Expected expected[] = {
        {100, ModbusDataType::UInt16, ModbusByteOrder::ABCD, 6, "0", "0.01", "Hz"},
        {102, ModbusDataType::Float32, ModbusByteOrder::CDAB, 16, "0", "1", "s"},
        {104, ModbusDataType::Int32, ModbusByteOrder::ABCD, 16, "0", "1", ""},
        {106, ModbusDataType::UInt16, ModbusByteOrder::ABCD, 16, "0", "1", ""},
    };
    // The sizes must agree before the loop, which uses one index for both lists.
    QCOMPARE(pages[0].rows.size(), int(std::size(expected)));
    for (int i = 0; i < pages[0].rows.size(); ++i) {
        const ParamRow &row = pages[0].rows[i];
        const Expected &want = expected[i];
        QCOMPARE(row.addr, want.addr);
        QCOMPARE(row.dataType, want.type);
        QCOMPARE(row.byteOrder, want.order);
        QCOMPARE(row.writeFunc, want.writeFunc);
        QCOMPARE(row.constA, QLatin1String(want.constA));
        QCOMPARE(row.constM, QLatin1String(want.constM));
        QCOMPARE(row.unit, QString::fromUtf8(want.unit));
    }
    // Limits read on a register row as on any parameter row.
    QCOMPARE(pages[0].rows[3].options.size(), 2);
    QCOMPARE(pages[0].rows[3].min, std::optional<double>(0));
    QVERIFY(pages[0].rows[3].readOnly);
    // An ASCII row keeps what it always had.
    const ParamRow &ascii = pages[1].rows[0];
    // 0 marks a row that has no Modbus write function.
    QCOMPARE(ascii.writeFunc, 0);
    QCOMPARE(ascii.dataType, ModbusDataType::UInt16);
}

// Reads in the mode that goes on after a fault. The page is refused for its protocol, yet its rows
// are still judged by the register rules, so "0x64" is reported although an ASCII row could have
// it.
void TestConfigReader::modbusPageFaultsAllListed()
{
    // A faulty page still has its rows looked at as register rows; the sound ASCII page is read.
    const QByteArray xml = modbusEdited({
        {"protocol=\"MODBUS\"", "protocol=\"RTU\""},
        {"addr=\"100\"", "addr=\"0x64\""},
        {"writeFunc=\"16\"", "writeFunc=\"6\" dataType=\"float32\""},
        {"addr=\"16\"", "addr=\"16\" unit=\"%\" constM=\"2\""},
    });
    const ConfigReadResult all = readConfig(xml, ConfigReadMode::AllFaults);
    QStringList found;
    // Reduces each fault to its line and attribute: the name is the word that follows the phrase
    // for "attribute" in the text.
    for (const ConfigFault &fault : all.faults)
        found << QStringLiteral("%1 %2").arg(fault.line).arg(fault.what.section(QStringLiteral("的属性 "), 1).section(u' ', 0, 0));
    QCOMPARE(found, (QStringList{"6 protocol", "7 addr", "10 writeFunc", "13 constM", "13 unit"}));
    // The refused MODBUS page is absent; the ASCII page is there without its only row.
    QCOMPARE(paramPagesSummary(all.config), QStringLiteral("-:"));
}

// Compares each field of the unedited base, where the tables look at counts and polling entries. A
// field added to the reader is noticed here only once a comparison is added for it.
void TestConfigReader::completeConfigReadsEveryField()
{
    const ConfigReadResult result = readConfig(QByteArray(kBase));
    QVERIFY(result.wellFormed);
    QVERIFY(!result.fault);
    const DeviceConfig &c = result.config;

    QCOMPARE(c.appName, QStringLiteral("温控仪调试"));
    QCOMPARE(c.web, QStringLiteral("https://example.com"));
    QCOMPARE(c.port, QStringLiteral("COM3"));
    QCOMPARE(c.baud, QStringLiteral("9600"));
    QVERIFY(c.nodes);
    QCOMPARE(c.nodes->at(0), QStringLiteral("第一步"));
    QCOMPARE(c.nodes->at(1), QStringLiteral("第二步"));
    QCOMPARE(c.nodes->at(2), QStringLiteral("第三步"));

    QCOMPARE(c.paramPages.size(), 2);
    QCOMPARE(c.paramPages[0].caption, QStringLiteral("运行参数"));
    QCOMPARE(c.paramPages[0].rows.size(), 2);
    const ParamRow &p0 = c.paramPages[0].rows[0];
    QCOMPARE(p0.caption, QStringLiteral("设定温度"));
    QCOMPARE(p0.hint, QStringLiteral("0~400"));
    QCOMPARE(p0.addrText, QStringLiteral("16"));
    QCOMPARE(p0.addr, 16);
    const ParamRow &p1 = c.paramPages[0].rows[1];
    QCOMPARE(p1.caption, QStringLiteral("回差"));
    QCOMPARE(p1.hint, QStringLiteral("0.1~5.0"));
    // The address is kept twice, as written and as a number: "$11" is 17.
    QCOMPARE(p1.addrText, QStringLiteral("$11"));
    QCOMPARE(p1.addr, 0x11);
    QCOMPARE(c.paramPages[1].caption, QStringLiteral("报警"));
    QCOMPARE(c.paramPages[1].rows.size(), 1);
    const ParamRow &p2 = c.paramPages[1].rows[0];
    QCOMPARE(p2.caption, QStringLiteral("上限"));
    // QString compares a null and an empty text as equal, so this checks that the hint has no
    // content.
    QCOMPARE(p2.hint, QString());
    QCOMPARE(p2.addrText, QStringLiteral("-5"));
    QCOMPARE(p2.addr, -5);

    QCOMPARE(c.fixedPages.size(), 1);
    QCOMPARE(c.fixedPages[0].caption, QStringLiteral("命令"));
    QCOMPARE(c.fixedPages[0].rows.size(), 1);
    QCOMPARE(c.fixedPages[0].rows[0].caption, QStringLiteral("启动"));
    QCOMPARE(c.fixedPages[0].rows[0].hint, QStringLiteral("开始加热"));
    QCOMPARE(c.fixedPages[0].rows[0].cmdStr, QStringLiteral("$RUN#"));

    QCOMPARE(c.autoPages.size(), 2);
    QCOMPARE(c.autoPages[0].caption, QStringLiteral("实时"));
    QCOMPARE(c.autoPages[0].rows.size(), 2);
    const AutoRow &a0 = c.autoPages[0].rows[0];
    QCOMPARE(a0.caption, QStringLiteral("温度"));
    QCOMPARE(a0.hint, QStringLiteral("PV"));
    QCOMPARE(a0.addrText, QStringLiteral("0"));
    QCOMPARE(a0.addr, 0);
    QCOMPARE(a0.constA, QStringLiteral("-400"));
    QCOMPARE(a0.constM, QStringLiteral("0.1"));
    QCOMPARE(a0.unit, QStringLiteral("℃"));
    const AutoRow &a1 = c.autoPages[0].rows[1];
    QCOMPARE(a1.caption, QStringLiteral("功率"));
    QCOMPARE(a1.addr, 1);
    QCOMPARE(a1.constA, QStringLiteral("0"));
    QCOMPARE(a1.constM, QStringLiteral("1"));
    QCOMPARE(a1.unit, QStringLiteral("%"));
    QCOMPARE(c.autoPages[1].caption, QStringLiteral("状态"));
    QCOMPARE(c.autoPages[1].rows.size(), 1);
    const AutoRow &a2 = c.autoPages[1].rows[0];
    QCOMPARE(a2.caption, QStringLiteral("状态字"));
    QCOMPARE(a2.addrText, QStringLiteral("0x10"));
    QCOMPARE(a2.addr, 16);
    // Empty constants are kept as empty text on this page; they are not turned into "0" and "1".
    QCOMPARE(a2.constA, QString());
    QCOMPARE(a2.constM, QString());
    QCOMPARE(a2.unit, QString());

    QCOMPARE(c.autoReads.size(), 2);
    QCOMPARE(c.autoReads[0].protocol, QStringLiteral("MODBUS"));
    QCOMPARE(c.autoReads[0].equAddr, 1);
    QCOMPARE(c.autoReads[0].startReg, 0);
    QCOMPARE(c.autoReads[0].regLen, 4);
    // A page that is not MODBUS has an entry too, with its protocol as written; leaving it out of
    // the polling is the poller's part.
    QCOMPARE(c.autoReads[1].protocol, QStringLiteral("RTU"));
    QCOMPARE(c.autoReads[1].equAddr, 2);
    QCOMPARE(c.autoReads[1].startReg, 16);
    QCOMPARE(c.autoReads[1].regLen, 2);
}

void TestConfigReader::firstElementOfANameCountsAndOrderIsFree()
{
    // Moves COMM behind the fixed group, followed by a second COMM without a Baud. That one is not
    // read, so its missing attribute is no fault. The removal must come first: after the insertion
    // the old text would occur twice and the edit would end the run.
    const QByteArray xml = edited({
        {"  <COMM Port=\"COM3\" Baud=\"9600\"/>\n", ""},
        {"  <GROUP_AUTO>", "  <COMM Port=\"COM3\" Baud=\"9600\"/>\n  <COMM Port=\"COM9\"/>\n  <GROUP_AUTO>"},
        {"<KAVREL ", "<!-- before the root -->\n<?app note?>\n<KAVREL "},
    });
    const ConfigReadResult result = readConfig(xml);
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    QCOMPARE(result.config.port, QStringLiteral("COM3"));
    QCOMPARE(result.config.baud, QStringLiteral("9600"));
    QCOMPARE(readSummary(result.config), kBaseRead);
}

// Pins the full wording of one message, where the tables look for fragments. It is made of the
// line, the element with its place in the document, the attribute, the value and the reason.
void TestConfigReader::faultMessageNamesElementAttributeValueAndLine()
{
    const ConfigReadResult result = readConfig(edited({{"addr=\"$11\"", "addr=\"12a\""}}));
    QVERIFY(result.fault);
    QCOMPARE(result.fault->message,
             QStringLiteral("配置文件第 8 行：元素 <ROW>（GROUP_DYNC 第 1 页第 2 项） 的属性 addr 的值 \"12a\" 不是整数"));
    QCOMPARE(result.fault->line, 8);
    // The column is checked for being set, not for its exact value.
    QVERIFY(result.fault->column > 0);
}

// The fault sits in the last attribute of the last page, so everything before it must survive,
// including that page's own caption and row.
void TestConfigReader::partialPagesKeepRowsReadBeforeFault()
{
    const ConfigReadResult result = readConfig(edited({{"regLen=\"0x2\"", "regLen=\"\""}}));
    QVERIFY(result.fault);
    const DeviceConfig &c = result.config;
    QCOMPARE(c.paramPages.last().rows.last().caption, QStringLiteral("上限"));
    QCOMPARE(c.autoPages.size(), 2);
    QCOMPARE(c.autoPages[1].caption, QStringLiteral("状态"));
    QCOMPARE(c.autoPages[1].rows.size(), 1);
    QCOMPARE(c.autoPages[1].rows[0].addrText, QStringLiteral("0x10"));
    // The failing page's polling entry stays empty, so the page is never polled.
    QCOMPARE(c.autoReads.size(), 2);
    QCOMPARE(c.autoReads[1].protocol, QString());
    QCOMPARE(c.autoReads[1].startReg, 0);
}

void TestConfigReader::notWellFormed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("mismatched end tag") << edited({{"</TAB>", "</TABLE>"}}) << "mismatch" << 12 << 12;
    QTest::newRow("empty file") << QByteArray() << "end of document" << 1 << 0;
    // The declaration is 48 characters long, and the parser gives up at its end.
    QTest::newRow("unsupported encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"no-such-charset\"?>\n<KAVREL/>") << "no-such-charset" << 1
        << 48;
    // A repeated attribute breaks the rules of XML itself, so it is reported by the parser and not
    // as a fault in the content. Column 45 is the end of the whole COMM tag.
    QTest::newRow("attribute twice") << edited({{" Baud=\"9600\"", " Baud=\"9600\" Baud=\"4800\""}}) << "Baud" << 3
                                     << 45;
}

void TestConfigReader::notWellFormed()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, messagePart);
    QFETCH(int, line);
    QFETCH(int, column);

    const ConfigReadResult result = readConfig(xml);
    QVERIFY(!result.wellFormed);
    QVERIFY(result.fault);
    // Letter case is ignored because this part of the wording comes from the XML parser.
    QVERIFY2(result.fault->message.contains(messagePart, Qt::CaseInsensitive), qPrintable(result.fault->message));
    QCOMPARE(result.fault->line, line);
    QCOMPARE(result.fault->column, column);
    // Nothing is read from a document that did not parse.
    QCOMPARE(readSummary(result.config), QStringLiteral("-----|dync |fix |auto |reads "));
}

// Reads a file in another encoding than UTF-8 and compares Chinese text from each part of it, so a
// wrong decoding shows up in the header, the pages and the units alike.
void TestConfigReader::declaredEncodingIsHonoured()
{
    const QString path = testData(QStringLiteral("config/gb2312.xml"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The fixture really is GB2312: its Chinese bytes are not valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(raw.readAll()));
    // Guards the fixture: were the file saved again as UTF-8, the comparisons below would pass
    // without testing the declared encoding.
    QVERIFY(utf8.hasError());

    const ConfigReadResult result = readConfigFile(path);
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    const DeviceConfig &c = result.config;
    QCOMPARE(c.appName, QStringLiteral("压力变送器"));
    QCOMPARE(c.web, QStringLiteral("http://example.com/压力"));
    QCOMPARE(c.nodes->at(2), QStringLiteral("自动刷新"));
    QCOMPARE(c.paramPages[0].rows[0].hint, QStringLiteral("单位：千帕"));
    QCOMPARE(c.fixedPages[0].caption, QStringLiteral("维护"));
    QCOMPARE(c.autoPages[0].rows[0].unit, QStringLiteral("千帕"));
    QCOMPARE(c.autoReads[0].equAddr, 3);
}

// The directory exists but cannot be read as a file, so the test covers a failure to open besides
// a plain missing path.
void TestConfigReader::unreadableFileIsAFault_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << testData(QStringLiteral("config/no-such-config.xml"));
    QTest::newRow("directory") << testData(QStringLiteral("config"));
}

void TestConfigReader::unreadableFileIsAFault()
{
    QFETCH(QString, path);
    const ConfigReadResult result = readConfigFile(path);
    // Kept apart from being malformed, so a caller can tell a file that could not be read from one
    // that could not be parsed. Both flags are false here.
    QVERIFY(!result.readable);
    QVERIFY(!result.wellFormed);
    QVERIFY(result.fault);
    // The path is shown with the platform's own separators, so the expected text is converted
    // likewise.
    QVERIFY2(result.fault->message.contains(QDir::toNativeSeparators(path)), qPrintable(result.fault->message));
    QCOMPARE(result.fault->line, 0);
    QVERIFY(!result.config.appName);
}

void TestConfigReader::faultyAutoPageIsNeverPolled_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QList<QByteArray>>("frames");  // over two full rotations
    // The frames for the two pages of the base: device 1 from register 0 for 4, and device 2 from
    // register 16 for 2.
    const QByteArray first = buildReadHoldingRequest(1, 0, 4);
    const QByteArray second = buildReadHoldingRequest(2, 16, 2);
    const Edit secondPolled {"protocol=\"RTU\"", "protocol=\"MODBUS\""};
    QTest::newRow("both pages sound") << edited({secondPolled}) << QList<QByteArray>{first, second, first, second};
    // The second page's turn passes in silence, so four ticks send the first request twice.
    QTest::newRow("second page startReg not an integer")
        << edited({secondPolled, {"startReg=\"$10\"", "startReg=\"oops\""}}) << QList<QByteArray>{first, first};
    QTest::newRow("second page regLen missing")
        << edited({secondPolled, {" regLen=\"0x2\"", ""}}) << QList<QByteArray>{first, first};
    QTest::newRow("second page equAddr missing")
        << edited({secondPolled, {" equAddr=\"2\"", ""}}) << QList<QByteArray>{first, first};
    // Reading stops at the first page, so the second has no filled entry either, although it is
    // sound, and nothing is sent at all.
    QTest::newRow("first page equAddr missing") << edited({secondPolled, {" equAddr=\"1\"", ""}})
                                                << QList<QByteArray>{};
}

void TestConfigReader::faultyAutoPageIsNeverPolled()
{
    QFETCH(QByteArray, xml);
    QFETCH(QList<QByteArray>, frames);
    ModbusPoller poller;
    // The entries are handed over without looking at the fault: a blank entry alone must keep a
    // faulty page from being polled.
    poller.setAutoReads(readConfig(xml).config.autoReads);
    QList<QByteArray> sent;
    // Four ticks are two rounds over two pages. A tick whose page is not polled returns no frame
    // and adds nothing.
    for (int tick = 0; tick < 4; ++tick)
        if (const auto frame = poller.tick())
            sent << *frame;
    QCOMPARE(sent, frames);
}

namespace {

QByteArray autoPage(const QByteArray &pageAttributes, const QByteArray &rowAddr)
{
    return "    <PAGE caption=\"A\" " + pageAttributes + ">\n      <ITEM caption=\"v\" hint=\"\" addr=\"" + rowAddr
           + "\" constA=\"0\" constM=\"1\" unit=\"\"/>\n    </PAGE>\n";
}

} // namespace

// A request carries 8 bits of device and 16 of register: a page whose poll would be cut to another
// device or register is a fault of the attribute that says so, and the page is never polled.
void TestConfigReader::pollTargetBeyondTheFrame_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("rowAddr");
    QTest::addColumn<QStringList>("faults");  // "attribute value" of each fault, in order
    QTest::addColumn<QByteArray>("frame");    // the page's poll when sound

    // Leaves the three values as text, so that a row can pass negative, hexadecimal and oversized
    // ones.
    const auto page = [](const char *device, const char *start, const char *length) {
        return QByteArray("protocol=\"MODBUS\" equAddr=\"") + device + "\" startReg=\"" + start + "\" regLen=\"" + length + "\"";
    };
    QTest::newRow("device 247") << page("247", "0", "1") << QByteArray("0") << QStringList()
                                << buildReadHoldingRequest(247, 0, 1);
    QTest::newRow("device 0 is broadcast") << page("0", "0", "1") << QByteArray("0") << QStringList{"equAddr \"0\""}
                                           << QByteArray();
    QTest::newRow("device 248") << page("248", "0", "1") << QByteArray("0") << QStringList{"equAddr \"248\""}
                                << QByteArray();
    // 256 is 0x100, whose low eight bits are 0.
    QTest::newRow("device 256 would go out as broadcast")
        << page("256", "0", "1") << QByteArray("0") << QStringList{"equAddr \"256\""} << QByteArray();
    // Cut to size, 257 becomes 1 and 65536 becomes 0, a request that looks perfectly ordinary.
    // Both attributes are reported, in this order.
    QTest::newRow("device 257 and register 65536 would poll device 1, register 0")
        << page("257", "65536", "1") << QByteArray("65536") << QStringList{"equAddr \"257\"", "startReg \"65536\""}
        << QByteArray();
    // The integer itself is accepted, as the bit pattern of -1; it is the range check on the
    // device that refuses it.
    QTest::newRow("device -1 as a hexadecimal pattern")
        << page("$FFFFFFFF", "0", "1") << QByteArray("0") << QStringList{"equAddr \"$FFFFFFFF\""} << QByteArray();
    QTest::newRow("last register") << page("1", "65535", "1") << QByteArray("65535") << QStringList()
                                   << buildReadHoldingRequest(1, 65535, 1);
    // The page would read -1 and 0, so the row at 0 lies inside its range and the one fault is
    // about the start.
    QTest::newRow("negative register") << page("1", "-1", "2") << QByteArray("0") << QStringList{"startReg \"-1\""}
                                       << QByteArray();
    // Ten registers from 65535 would run to 65544. The start is blamed, not the length.
    QTest::newRow("a read running past register 65535")
        << page("1", "65535", "10") << QByteArray("65535") << QStringList{"startReg \"65535\""} << QByteArray();
    // 65526 plus 10 registers ends exactly on 65535, so the page is sound.
    QTest::newRow("a read ending at register 65535")
        << page("1", "65526", "10") << QByteArray("65530") << QStringList() << buildReadHoldingRequest(1, 65526, 10);
    QTest::newRow("a page that is not polled is not judged")
        << QByteArray("protocol=\"RTU\" equAddr=\"0\" startReg=\"70000\" regLen=\"500\"") << QByteArray("0")
        << QStringList() << QByteArray();
}

// Looks at the same document twice: first all faults by name and value, then the default reading,
// whose entries go to a poller to see what would be sent.
void TestConfigReader::pollTargetBeyondTheFrame()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, rowAddr);
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, frame);
    const QByteArray xml = configXml({}, autoPage(page, rowAddr));
    // The line on which configXml places the first polled page when there is no parameter page;
    // the comparisons below depend on it.
    const int pageLine = 9;

    QStringList found;
    for (const ConfigFault &fault : readConfig(xml, ConfigReadMode::AllFaults).faults) {
        QCOMPARE(fault.line, pageLine);
        // After the phrase for "attribute" come the name, the words for "value", and the value in
        // quotes, so words 0 and 2 are wanted. value() gives an empty text for a word that is not
        // there, so an unexpected message fails the comparison instead of crashing.
        const QStringList words = fault.what.section(QStringLiteral("的属性 "), 1).split(u' ');
        found << words.value(0) + u' ' + words.value(2);
    }
    QCOMPARE(found, faults);

    // The window's reading: the first fault told with its line; the page keeps its row, unpolled.
    const ConfigReadResult window = readConfig(xml);
    QCOMPARE(window.fault ? window.fault->line : 0, faults.isEmpty() ? 0 : pageLine);
    // The page and its row are still there to be shown; only the polling is withheld.
    QCOMPARE(window.config.autoPages.size(), 1);
    QCOMPARE(window.config.autoPages[0].rows.size(), 1);
    ModbusPoller poller;
    poller.setAutoReads(window.config.autoReads);
    QList<QByteArray> sent;
    // With a single page each tick has the same page to serve, so a sound one sends its frame
    // twice.
    for (int tick = 0; tick < 2; ++tick)
        if (const auto request = poller.tick())
            sent << *request;
    const QList<QByteArray> expected = frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame, frame};
    QCOMPARE(sent, expected);
}

// What the window takes but does not use is a warning with its line, and the nearest known name;
// the window's reading is the same as without it.
void TestConfigReader::unusedNamesAreWarnings_data()
{
    QTest::addColumn<QByteArray>("dync");
    QTest::addColumn<QByteArray>("autoPages");
    QTest::addColumn<QStringList>("warnings");  // "line: what" fragments, in the reader's order

    const QByteArray ascii = "    <PAGE caption=\"P\">\n      <ITEM caption=\"r\" hint=\"\" addr=\"1\" %1/>\n    </PAGE>\n";
    // Works on a copy, which leaves the pattern intact for the next row.
    const auto asciiRow = [&](const char *attributes) { return QByteArray(ascii).replace("%1", attributes); };
    const QByteArray polled = "protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"1\"";

    // The name of this row is used in the test itself: it is the one document whose readOnly is
    // spelt right and must take effect.
    QTest::newRow("none") << asciiRow("readOnly=\"1\"") << autoPage(polled, "0") << QStringList();
    QTest::newRow("another letter case") << asciiRow("readonly=\"1\"") << QByteArray()
                                         << QStringList{"7: 属性 readonly 未知，已被忽略；是否应为 readOnly？"};
    QTest::newRow("all capitals") << asciiRow("READONLY=\"1\"") << QByteArray()
                                  << QStringList{"7: 属性 READONLY 未知，已被忽略；是否应为 readOnly？"};
    // The right name is written beside the misspelt one, because a missing equAddr would be a
    // fault and not a warning.
    QTest::newRow("a letter left out") << QByteArray() << autoPage("protocol=\"MODBUS\" equAdr=\"1\" equAddr=\"1\" startReg=\"0\" regLen=\"1\"", "0")
                                       << QStringList{"9: 属性 equAdr 未知，已被忽略；是否应为 equAddr？"};
    QTest::newRow("two letters swapped") << asciiRow("mni=\"1\"") << QByteArray()
                                         << QStringList{"7: 属性 mni 未知，已被忽略；是否应为 min？"};
    // When no known name is close enough, the warning lists the names that can be used at that
    // place.
    QTest::newRow("nothing near: the names that are") << QByteArray() << autoPage(polled + " interval=\"5\"", "0")
        << QStringList{"9: 属性 interval 未知，已被忽略（这里可用的属性：caption, protocol, equAddr, startReg, regLen, funcCode）"};
    // A name is judged by where it stands: readOnly is known on a parameter row and unknown on a
    // polled one.
    QTest::newRow("a parameter row's attribute on a polled row")
        << QByteArray() << QByteArray(autoPage(polled, "0")).replace("unit=\"\"", "unit=\"\" readOnly=\"1\"")
        << QStringList{"10: 属性 readOnly 未知"};
    // Warnings for one element come in the order of the names, not as written: Hint2 stands behind
    // zz in the document.
    QTest::newRow("unknown attributes in name order")
        << asciiRow("zz=\"1\" Hint2=\"\"") << QByteArray()
        << QStringList{"7: 属性 Hint2 未知，已被忽略；是否应为 hint？", "7: 属性 zz 未知"};
    QTest::newRow("an element under a row") << QByteArray(asciiRow("")).replace("/>", "><OPTION/></ITEM>")
                                            << QByteArray() << QStringList{"7: 下的元素 <OPTION> 未知，已被忽略（该元素不用子元素）"};
    // A wrong letter case earns a suggestion; a different protocol, as in the next row, is simply
    // said not to be polled. On a parameter page the same value is a fault.
    QTest::newRow("protocol in another case: never polled")
        << QByteArray() << autoPage("protocol=\"modbus\" equAddr=\"1\" startReg=\"0\" regLen=\"1\"", "0")
        << QStringList{"9: 属性 protocol 的值 \"modbus\" 不是 \"MODBUS\"（区分大小写，不带空格），本页不会轮询；是否应为 \"MODBUS\"？"};
    QTest::newRow("another protocol: never polled")
        << QByteArray() << autoPage("protocol=\"RTU\" equAddr=\"1\" startReg=\"0\" regLen=\"1\"", "0")
        << QStringList{"9: 属性 protocol 的值 \"RTU\" 不是 \"MODBUS\"，本页不会轮询"};
    // On a polled row unusable constants are warnings, while on a register row of a parameter page
    // they are faults. The row still counts as read.
    QTest::newRow("auto-read constants the window cannot apply")
        << QByteArray() << QByteArray(autoPage(polled, "0")).replace("constA=\"0\" constM=\"1\"", "constA=\"\" constM=\"0.0\"")
        << QStringList{"10: 属性 constA 的值 \"\" 不是数字", "10: 属性 constM 的值 \"0.0\" 为 0，该项总显示 0"};
    // The warning goes to the page's line, 6, not to the line of the section itself.
    QTest::newRow("blank CDATA between rows")
        << QByteArray(asciiRow("")).replace("    </PAGE>", "<![CDATA[  ]]>\n    </PAGE>") << QByteArray()
        << QStringList{"6: 元素 <PAGE>（GROUP_DYNC 第 1 页） 的子元素之间有空白的 CDATA 段"};
}

void TestConfigReader::unusedNamesAreWarnings()
{
    QFETCH(QByteArray, dync);
    QFETCH(QByteArray, autoPages);
    QFETCH(QStringList, warnings);
    const QByteArray xml = configXml(dync, autoPages);
    // Warnings do not depend on the mode: both must yield the same ones in the same order, and no
    // fault.
    for (const ConfigReadMode mode : {ConfigReadMode::FirstFault, ConfigReadMode::AllFaults}) {
        const ConfigReadResult read = readConfig(xml, mode);
        QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
        // Checked before the loop, which takes its index from the expected list and uses it on the
        // read one.
        QCOMPARE(read.warnings.size(), warnings.size());
        for (qsizetype i = 0; i < warnings.size(); ++i) {
            const QString said = QStringLiteral("%1: %2").arg(read.warnings[i].line).arg(read.warnings[i].what);
            // The part before the first ": " is the line number, which must match from the start;
            // the rest may be any fragment of the warning.
            const QString line = warnings[i].section(QStringLiteral(": "), 0, 0);
            const QString part = warnings[i].section(QStringLiteral(": "), 1);
            QVERIFY2(said.startsWith(line + QStringLiteral(": ")) && said.contains(part), qPrintable(said));
        }
        // Read as if the unused names were not there: a misspelt readOnly leaves the row writable.
        for (const ParamPage &page : read.config.paramPages)
            for (const ParamRow &row : page.rows)
                QCOMPARE(row.readOnly, QTest::currentDataTag() == QByteArray("none"));
    }
}

// Reads types, a byte order and a function code that are written, and the defaults where they are
// not. funcCode takes a hexadecimal form, "0x4", and the order of attributes in a tag does not
// matter, byteOrder standing before dataType here. The float32 takes registers 1 and 2, clear of
// the int16 at 0.
void TestConfigReader::typedValuesRead()
{
    const ConfigReadResult result = readConfig(edited({
        {"equAddr=\"1\"", "equAddr=\"1\" funcCode=\"0x4\""},
        {" unit=\"℃\"", " unit=\"℃\" dataType=\"int16\""},
        {"addr=\"1\"", "addr=\"1\" byteOrder=\"BADC\" dataType=\"float32\""},
    }));
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    QCOMPARE(readSummary(result.config), QStringLiteral("AWPBN|dync 2,1|fix 1|auto 2,1|reads MODBUS/1/0/4/f4;RTU/2/16/2"));
    // The entry carries the address, type and byte order of its page's rows, so what is polled can
    // be decoded from the entry alone.
    const QVector<TAutoValue> values = result.config.autoReads.at(0).values;
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0].addr, 0);
    QCOMPARE(values[0].dataType, ModbusDataType::Int16);
    QCOMPARE(values[1].addr, 1);
    QCOMPARE(values[1].dataType, ModbusDataType::Float32);
    QCOMPARE(values[1].byteOrder, ModbusByteOrder::BADC);
    // Unwritten: uint16 on a function 3 page.
    const TAutoRead &second = result.config.autoReads.at(1);
    QCOMPARE(second.funcCode, 3);
    QCOMPARE(second.values.size(), 1);
    QCOMPARE(second.values[0].dataType, ModbusDataType::UInt16);
    // The type is kept on the page's row as well as in the polling entry, and the two must agree.
    QCOMPARE(result.config.autoPages.at(0).rows.at(1).dataType, ModbusDataType::Float32);
}

void TestConfigReader::shippedExampleReads()
{
    const QString path = testData(QStringLiteral("../../examples/config.xml"));
    // Skips rather than fails when the tree has no examples folder.
    if (!QFileInfo::exists(path))
        QSKIP("no examples/config.xml in this tree");
    const ConfigReadResult result = readConfigFile(path);
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    QVERIFY(result.config.nodes);
    QVERIFY(!result.config.paramPages.isEmpty());
    QVERIFY(!result.config.fixedPages.isEmpty());
    // One entry per page is the rule that lets an entry be matched to its page by index.
    QCOMPARE(result.config.autoReads.size(), result.config.autoPages.size());
}

void TestConfigReader::integerSyntax_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    // Two helpers fill the table. For text that must be refused the value is a filler, since the
    // test does not look at it.
    const auto ok = [](const char *name, const QString &text, int value) {
        QTest::newRow(name) << text << true << value;
    };
    const auto bad = [](const char *name, const QString &text) { QTest::newRow(name) << text << false << 0; };

    ok("leading blanks", " 12", 12);
    ok("leading tab", "\t8", 8);
    ok("negative", "-5", -5);
    // Leading zeros do not mean octal: 007 is 7, and further down a run of zeros before 12 gives
    // 12.
    ok("plus", "+7", 7);
    ok("leading zeros", "007", 7);
    ok("dollar hex", "$1F", 31);
    ok("0x hex lower", "0x1f", 31);
    ok("0X hex upper", "0X1F", 31);
    ok("signed dollar hex", "-$1F", -31);
    ok("signed 0x hex", "-0x10", -16);
    ok("max", "2147483647", 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // written as one negated literal.
    ok("min", "-2147483648", -2147483647 - 1);
    // Hexadecimal without a sign is taken as a 32-bit pattern, so $FFFFFFFF is -1 and 0x80000000
    // the minimum.
    ok("hex pattern all ones", "$FFFFFFFF", -1);
    ok("hex pattern sign bit", "0x80000000", -2147483647 - 1);
    // With a sign, the digits are a magnitude instead: -$80000000 is just the minimum, while
    // +$FFFFFFFF and -$80000001, among the refused ones, are out of range.
    ok("signed hex min", "-$80000000", -2147483647 - 1);
    ok("many leading zeros", "000000000000000012", 12);

    bad("trailing letter", "12a");
    bad("empty", "");
    bad("only blanks", "  ");
    bad("prefix only", "0x");
    bad("dollar only", "$");
    bad("sign only", "-");
    // Blanks are allowed in front alone, not behind, inside or after the sign.
    bad("trailing blank", "12 ");
    bad("inner blank", "1 2");
    bad("blank after sign", "- 5");
    bad("two signs", "--5");
    bad("too large", "99999999999");
    bad("one above max", "2147483648");
    bad("one below min", "-2147483649");
    bad("hex above 32 bits", "$100000000");
    bad("signed hex above max", "+$FFFFFFFF");
    bad("signed hex below min", "-$80000001");
    bad("two prefixes", "$0x1F");
    bad("hex digit in decimal", "1F");
    bad("exponent", "1e3");
    // These are digits to Unicode, but the syntax takes ASCII digits alone.
    bad("fullwidth digits", QStringLiteral("１２"));
}

void TestConfigReader::integerSyntax()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    const std::optional<qint32> parsed = parseConfigInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // The value is compared only where there is one; a refused text yields an empty optional.
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestConfigReader::limitsAndOptionsRead()
{
    // The first row has blanks around an option and a second colon inside one; the second row has
    // an upper bound and no lower one.
    const ConfigReadResult result = readConfig(edited({
        {"addr=\"16\"", "addr=\"16\" min=\"-1.5\" max=\"20\" options=\" 0 : 无校验 |1:奇:校验\" readOnly=\"1\""},
        {"addr=\"$11\"", "addr=\"$11\" readOnly=\"0\" max=\"5\""},
    }));
    QVERIFY2(!result.fault, qPrintable(result.fault ? result.fault->message : QString()));
    const ParamRow &row = result.config.paramPages[0].rows[0];
    QCOMPARE(row.min, std::optional<double>(-1.5));
    QCOMPARE(row.max, std::optional<double>(20));
    // The limit is also kept as written, besides its numeric form.
    QCOMPARE(row.minText, QStringLiteral("-1.5"));
    QCOMPARE(row.options.size(), 2);
    QCOMPARE(row.options[0].value, QStringLiteral("0"));
    QCOMPARE(row.options[0].number, 0.0);
    // Blanks around the text are dropped, as they are around the value.
    QCOMPARE(row.options[0].text, QStringLiteral("无校验"));
    QCOMPARE(row.options[1].value, QStringLiteral("1"));
    // An option is split at its first colon, so a later one belongs to the text.
    QCOMPARE(row.options[1].text, QStringLiteral("奇:校验"));
    QVERIFY(row.readOnly);
    const ParamRow &second = result.config.paramPages[0].rows[1];
    QCOMPARE(second.min, std::nullopt);
    QCOMPARE(second.max, std::optional<double>(5));
    QVERIFY(second.options.isEmpty());
    QVERIFY(!second.readOnly);
    // Unwritten, a row is as free as ever.
    const ParamRow &plain = result.config.paramPages[1].rows[0];
    QVERIFY(!plain.min && !plain.max && plain.options.isEmpty() && !plain.readOnly);
}

void TestConfigReader::allFaultsGoesOnPastEachFault()
{
    // Faults in the header, two in one row, a faulty page caption whose rows are still looked at,
    // one in each group: every one is listed, the window's mode still stops at the first.
    const QByteArray xml = edited({
        {" web=\"https://example.com\"", ""},
        {"addr=\"16\"", "addr=\"16x\" readOnly=\"2\""},
        {"<TAB caption=\"报警\">", "<TAB>"},
        {"addr=\"-5\"", "addr=\"-5\" min=\"3\" max=\"1\""},
        {" cmdStr=\"$RUN#\"", ""},
        {"addr=\"1\"", "addr=\"0\""},
        {"regLen=\"0x2\"", "regLen=\"two\""},
    });
    const ConfigReadResult first = readConfig(xml);
    QVERIFY(first.fault);
    QCOMPARE(first.fault->line, 2);
    QCOMPARE(first.faults.size(), 1);

    const ConfigReadResult all = readConfig(xml, ConfigReadMode::AllFaults);
    QVERIFY(all.wellFormed);
    QStringList found;
    for (const ConfigFault &fault : all.faults) {
        // The message is the description with the line put before it, so the two cannot drift
        // apart.
        QVERIFY2(fault.message == QStringLiteral("配置文件第 %1 行：%2").arg(fault.line).arg(fault.what),
                 qPrintable(fault.message));
        found << QStringLiteral("%1 %2").arg(fault.line).arg(fault.what.section(QStringLiteral("的属性 "), 1).section(u' ', 0, 0));
    }
    QCOMPARE(found, (QStringList{"2 ", "7 addr", "7 readOnly", "10 ", "11 min", "16 ", "22 addr", "24 regLen"}));
    QVERIFY(all.faults[0].what.contains(QStringLiteral("web")));
    QVERIFY(all.faults[3].what.contains(QStringLiteral("caption")));
    QVERIFY(all.faults[5].what.contains(QStringLiteral("cmdStr")));
    // With a well-formed document the single fault is the first of the list.
    QCOMPARE(all.fault->message, all.faults.first().message);
    // Sound parts are still read; faulty rows and pages are left out.
    QCOMPARE(readSummary(all.config), QStringLiteral("A-PBN|dync 1|fix 0|auto 1,1|reads /0/0/0;/0/0/0"));
}

void TestConfigReader::allFaultsStopsAtMalformedXml()
{
    // A fault before the malformed point is listed, then the malformed point; what lies beyond it
    // (the rest of the groups) is not taken for missing.
    const QByteArray xml = edited({{"addr=\"16\"", "addr=\"16\" max=\"x\""}, {"</TAB>", "</TABLE>"}});
    const ConfigReadResult all = readConfig(xml, ConfigReadMode::AllFaults);
    QVERIFY(!all.wellFormed);
    QCOMPARE(all.faults.size(), 2);
    QCOMPARE(all.faults[0].line, 7);
    QVERIFY(all.faults[0].what.contains(QStringLiteral("max")));
    QCOMPARE(all.faults[1].line, 12);
    // Here the single fault is the malformed point, the last of the list, unlike in a well-formed
    // document.
    QCOMPARE(all.fault->message, all.faults[1].message);
    // What was read before the malformed point is dropped as well.
    QCOMPARE(readSummary(all.config), QStringLiteral("-----|dync |fix |auto |reads "));
}

namespace {

// Counts on the test data lying two levels below the top of the tree, and so reaches the docs and
// examples folders.
QString sourceFile(const QString &relative)
{
    return QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("../../") + relative);
}

// xmllint's verdict on a document against docs/config.xsd, and what it said.
std::pair<bool, QString> validates(const QByteArray &xml)
{
    // A missing tool is returned as a refusal with its reason, so a test that needs a valid
    // document fails and says why.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return {false, QStringLiteral("no xmllint (scripts/setup.sh installs libxml2-utils)")};
    QProcess lint;
    // The final "-" makes xmllint read the document from standard input, and that is also the name
    // it uses in its complaints.
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), sourceFile(QStringLiteral("docs/config.xsd")),
                         QStringLiteral("-")});
    lint.write(xml);
    // xmllint reads to the end of its input; with the channel left open it would go on waiting
    // until the time limit below.
    lint.closeWriteChannel();
    // Covers a tool that did not start, that took longer than 30 seconds, and that crashed.
    if (!lint.waitForFinished(30000) || lint.exitStatus() != QProcess::NormalExit)
        return {false, QStringLiteral("xmllint did not finish")};
    const QString said = QString::fromUtf8(lint.readAllStandardError());
    // 3: the document is invalid; anything else but 0 is the schema or the tool failing.
    if (lint.exitCode() != 0 && lint.exitCode() != 3)
        return {false, QStringLiteral("xmllint failed (%1): %2").arg(lint.exitCode()).arg(said)};
    return {lint.exitCode() == 0, said};
}

// The lines xmllint's complaints name ("-:35: element PAGE: Schemas validity error : ...").
QSet<int> complaintLines(const QString &said)
{
    // The multiline option lets the anchor match at the start of each line of the output, not just
    // at the very beginning.
    static const QRegularExpression at(QStringLiteral("^-:(\\d+):"), QRegularExpression::MultilineOption);
    QSet<int> lines;
    // A set, because one line of the document can draw several complaints.
    for (auto match = at.globalMatch(said); match.hasNext();)
        lines.insert(match.next().captured(1).toInt());
    return lines;
}

} // namespace

void TestConfigReader::schemaTakesWhatTheReaderTakes_data()
{
    // Uses the whole fault table, so the columns are the same four, of which the test fetches the
    // document and the line.
    faults_data();
}

void TestConfigReader::schemaTakesWhatTheReaderTakes()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, line);
    // Rows for which a fault is expected are skipped, leaving the documents the reader accepts.
    if (line != 0)
        QSKIP("refused by the reader; schemaRefuses has the faults a schema can see");
    // What the schema refuses in a file the reader takes, the reader warns about on the same line
    // (the base's page that is not MODBUS, with constants that are no numbers); an element the
    // reader ignores whole is one warning at its start, whatever the schema finds inside it.
    QSet<int> warned;
    bool ignoredElement = false;
    for (const ConfigFault &warning : readConfig(xml, ConfigReadMode::AllFaults).warnings) {
        warned.insert(warning.line);
        // This phrase marks a warning about an ignored child element, as opposed to one about an
        // attribute.
        ignoredElement = ignoredElement || warning.what.contains(QStringLiteral("下的元素"));
    }
    const auto [valid, said] = validates(xml);
    const QSet<int> refused = complaintLines(said);
    // The verdict and the parsed lines must agree, or the complaints were not understood and the
    // next check would compare nothing.
    QVERIFY2(valid == refused.isEmpty(), qPrintable(said));
    // Each line the schema refuses must be among the warned ones; further warnings are allowed.
    // With an ignored element one warning is enough, since the lines inside it have none of their
    // own.
    QVERIFY2(ignoredElement ? !warned.isEmpty() : warned.contains(refused), qPrintable(said));
}

void TestConfigReader::shippedFilesValidate_data()
{
    QTest::addColumn<QString>("path");
    // The files are collected when the test runs, so a new XML file in either folder is covered
    // without a change here. An empty folder is a failure, which keeps a wrong path from passing
    // as nothing to do.
    for (const QString &folder : {QStringLiteral("examples"), QStringLiteral("tests/data/config")}) {
        const QDir dir(sourceFile(folder));
        const QStringList files = dir.entryList({QStringLiteral("*.xml")}, QDir::Files);
        QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::addRow("%s/%s", qPrintable(folder), qPrintable(file)) << dir.filePath(file);
    }
}

// Asks more of these files than of others: no fault, no warning either, and a valid verdict from
// the schema.
void TestConfigReader::shippedFilesValidate()
{
    QFETCH(QString, path);
    const ConfigReadResult read = readConfigFile(path, ConfigReadMode::AllFaults);
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    // value(0) gives a default entry when there are no warnings, so the text can be built in
    // either case.
    QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.value(0).message));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto [valid, said] = validates(file.readAll());
    QVERIFY2(valid, qPrintable(said));
}

void TestConfigReader::schemaRefuses_data()
{
    // Faults the reader refuses and a schema can see too.
    QTest::addColumn<QByteArray>("xml");
    // A fragment of the schema's complaint, for the most part the attribute's name in quotes, so a
    // refusal for some other reason does not pass.
    QTest::addColumn<QString>("said");
    const Edit onRow{"addr=\"16\"", nullptr};
    const auto row = [&](const char *to) { return edited({{onRow.first, to}}); };
    QTest::newRow("addr not an integer") << row("addr=\"12a\"") << "'addr'";
    QTest::newRow("min not a number") << row("addr=\"16\" min=\"1,5\"") << "'min'";
    QTest::newRow("option without text") << row("addr=\"16\" options=\"0:关|1\"") << "'options'";
    QTest::newRow("option value not a number") << row("addr=\"16\" options=\"a:自动\"") << "'options'";
    QTest::newRow("readOnly yes") << row("addr=\"16\" readOnly=\"yes\"") << "'readOnly'";
    QTest::newRow("row without hint") << edited({{" hint=\"0~400\"", ""}}) << "'hint'";
    QTest::newRow("unknown dataType") << edited({{" unit=\"%\"", " unit=\"%\" dataType=\"float\""}}) << "'dataType'";
    QTest::newRow("writeFunc 5") << modbusEdited({{"writeFunc=\"16\"", "writeFunc=\"5\""}}) << "'writeFunc'";
    QTest::newRow("funcCode 6") << edited({{"equAddr=\"1\"", "equAddr=\"1\" funcCode=\"6\""}}) << "'funcCode'";
    QTest::newRow("COMM without Baud") << edited({{" Baud=\"9600\"", ""}}) << "'Baud'";
    QTest::newRow("text between pages") << edited({{"<GROUP_FIX>", "<GROUP_FIX>!"}}) << "GROUP_FIX";
}

void TestConfigReader::schemaRefuses()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, said);
    // The reader has to refuse the document first; the table is for faults that both can see.
    QVERIFY(readConfig(xml).fault);
    const auto [valid, lint] = validates(xml);
    // A missing or failing xmllint counts as not valid too, and it is the search for the expected
    // name that tells it from a real refusal.
    QVERIFY2(!valid && lint.contains(said), qPrintable(lint));
}

// Both verdicts over one table of small configs: whatever the schema refuses, the checker refuses
// too (a fault, or a warning where the window takes the file but cannot use the name or value);
// rows the schema takes and the checker refuses are what only the checker can tell.
void TestConfigReader::schemaAndCheckerVerdicts_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("schemaRefuses");
    QTest::addColumn<QString>("checker");  // "sound", "warning" or "fault"

    // One parameter page with a single row at address 1; the caller adds the row's other
    // attributes.
    const auto ascii = [](const char *row) {
        return configXml(QByteArray("    <PAGE caption=\"P\">\n      <ITEM caption=\"r\" hint=\"\" addr=\"1\" ") + row
                         + "/>\n    </PAGE>\n");
    };
    // The same for a MODBUS page. Here the caller gives the page's device and the whole address,
    // so both can be wrong.
    const auto registers = [](const char *page, const char *row) {
        return configXml(QByteArray("    <PAGE caption=\"M\" protocol=\"MODBUS\" ") + page
                         + ">\n      <ITEM caption=\"r\" hint=\"\" " + row + "/>\n    </PAGE>\n");
    };
    const auto register10 = [&](const char *row) { return registers("equAddr=\"3\"", (QByteArray("addr=\"10\" ") + row).constData()); };
    const auto polled = [](const char *page, const char *row) {
        return configXml({}, QByteArray("    <PAGE caption=\"A\" ") + page + ">\n      <ITEM caption=\"v\" hint=\"\" " + row
                                 + "/>\n    </PAGE>\n");
    };
    // This page reads registers 0 and 1, which is why the row at address 2 further down lies
    // outside it.
    const char *const modbusPage = "protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\"";
    const auto polledRow = [&](const char *row) { return polled(modbusPage, row); };
    const char *const plainRow = "addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"";

    QTest::newRow("sound ASCII row") << ascii("min=\"-40\" max=\"1e3\" options=\"0:关|5:开\"") << false << "sound";
    QTest::newRow("sound register row") << register10("dataType=\"float32\" byteOrder=\"CDAB\" constM=\"0.01\"") << false << "sound";
    QTest::newRow("sound polled row") << polledRow(plainRow) << false << "sound";
    QTest::newRow("register device 247 in hexadecimal") << registers("equAddr=\"$F7\"", "addr=\"10\"") << false << "sound";
    // constM: a number other than 0
    QTest::newRow("constM abc on a register row") << register10("constM=\"abc\"") << true << "fault";
    QTest::newRow("constM 0 on a register row") << register10("constM=\"0\"") << true << "fault";
    // A zero in disguise, with a sign, decimals and an exponent: both sides must see through the
    // spelling.
    QTest::newRow("constM 0.000 on a register row") << register10("constM=\"-0.000e5\"") << true << "fault";
    // The same value is a fault on a register row and a warning on a polled one, because the
    // window takes the file in the second case.
    QTest::newRow("constM abc on a polled row") << polledRow("addr=\"0\" constA=\"0\" constM=\"abc\" unit=\"\"") << true << "warning";
    QTest::newRow("constM 0 on a polled row") << polledRow("addr=\"0\" constA=\"0\" constM=\"0\" unit=\"\"") << true << "warning";
    QTest::newRow("constA 1e400 on a polled row") << polledRow("addr=\"0\" constA=\"1e400\" constM=\"1\" unit=\"\"") << true << "warning";
    // min and max: finite numbers
    QTest::newRow("min 1e400") << ascii("min=\"1e400\"") << true << "fault";
    QTest::newRow("max -1e400") << ascii("max=\"-1e400\"") << true << "fault";
    // Large, but still within a double, whereas 1e400 is not.
    QTest::newRow("min 1e308") << ascii("min=\"1e308\"") << false << "sound";
    // A schema strips blanks around a number before judging it, so the stricter reader alone
    // refuses this.
    QTest::newRow("min with a blank before it") << ascii("min=\" 1\"") << false << "fault";
    // Comparing two attributes with each other is beyond the schema, so the checker alone tells.
    QTest::newRow("min above max") << ascii("min=\"5\" max=\"1\"") << false << "fault";
    // addr
    QTest::newRow("addr x2 on an ASCII row") << configXml("    <PAGE caption=\"P\">\n      <ITEM caption=\"r\" hint=\"\" addr=\"x2\"/>\n    </PAGE>\n") << true << "fault";
    QTest::newRow("addr x2 on a register row") << registers("equAddr=\"3\"", "addr=\"x2\"") << true << "fault";
    // The schema accepts the hexadecimal form on any row; that a register must be plain decimal is
    // the reader's rule.
    QTest::newRow("addr 0x10 on a register row") << registers("equAddr=\"3\"", "addr=\"0x10\"") << false << "fault";
    // The reader takes any element in a page as a row, whatever its name, and judges its addr; the
    // schema lets this name pass.
    QTest::newRow("addr x2 on a row of another element name")
        << configXml("    <PAGE caption=\"P\">\n      <P caption=\"r\" hint=\"\" addr=\"x2\"/>\n    </PAGE>\n") << false << "fault";
    // protocol and device
    QTest::newRow("protocol modbus on a parameter page") << configXml("    <PAGE caption=\"M\" protocol=\"modbus\" equAddr=\"3\">\n      <ITEM caption=\"r\" hint=\"\" addr=\"10\"/>\n    </PAGE>\n") << true << "fault";
    QTest::newRow("protocol modbus on a polled page") << polled("protocol=\"modbus\" equAddr=\"1\" startReg=\"0\" regLen=\"2\"", plainRow) << true << "warning";
    QTest::newRow("protocol RTU on a polled page") << polled("protocol=\"RTU\" equAddr=\"1\" startReg=\"0\" regLen=\"2\"", plainRow) << true << "warning";
    QTest::newRow("equAddr 0 on a parameter page") << registers("equAddr=\"0\"", "addr=\"10\"") << true << "fault";
    QTest::newRow("equAddr 248 on a parameter page") << registers("equAddr=\"248\"", "addr=\"10\"") << true << "fault";
    QTest::newRow("equAddr 257 and startReg 65536 on a polled page")
        << polled("protocol=\"MODBUS\" equAddr=\"257\" startReg=\"65536\" regLen=\"1\"", "addr=\"65536\" constA=\"0\" constM=\"1\" unit=\"\"")
        << true << "fault";
    // Each value is allowed by itself, and only their sum goes past register 65535, so the schema
    // sees nothing wrong.
    QTest::newRow("startReg 65535 regLen 10") << polled("protocol=\"MODBUS\" equAddr=\"1\" startReg=\"65535\" regLen=\"10\"", "addr=\"65535\" constA=\"0\" constM=\"1\" unit=\"\"") << false << "fault";
    QTest::newRow("regLen 126") << polled("protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"126\"", plainRow) << true << "fault";
    QTest::newRow("funcCode 5") << polled("protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\" funcCode=\"5\"", plainRow) << true << "fault";
    QTest::newRow("row outside its page's registers") << polledRow("addr=\"2\" constA=\"0\" constM=\"1\" unit=\"\"") << false << "fault";
    // Types
    QTest::newRow("byteOrder on an int16 register row") << register10("dataType=\"int16\" byteOrder=\"CDAB\"") << false << "fault";
    QTest::newRow("byteOrder on a uint16 polled row") << polledRow("addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\" byteOrder=\"DCBA\"") << false << "fault";
    QTest::newRow("writeFunc 6 on a float row") << register10("dataType=\"float32\" writeFunc=\"6\"") << false << "fault";
    QTest::newRow("dataType float") << register10("dataType=\"float\"") << true << "fault";
    // What only a MODBUS parameter page takes
    QTest::newRow("unit on an ASCII row") << ascii("unit=\"Hz\"") << false << "fault";
    QTest::newRow("dataType on an ASCII row") << ascii("dataType=\"int16\"") << false << "fault";
    // Options
    QTest::newRow("duplicate option values") << ascii("options=\"1:低|1.0:也是低\"") << false << "fault";
    QTest::newRow("option without text") << ascii("options=\"0:关|1\"") << true << "fault";
    // Names
    QTest::newRow("readonly misspelt") << ascii("readonly=\"1\"") << true << "warning";
    QTest::newRow("readOnly yes") << ascii("readOnly=\"yes\"") << true << "fault";
    // The reverse of the misspelt attribute: the schema lets an unknown element under the root
    // pass and the checker warns.
    QTest::newRow("unknown element under the root")
        << QByteArray(configXml({})).replace("  <GROUP_FIX/>", "  <GROUP_FIX/>\n  <GROUP_FIXED/>") << false << "warning";
}

void TestConfigReader::schemaAndCheckerVerdicts()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, schemaRefuses);
    QFETCH(QString, checker);
    const ConfigReadResult read = readConfig(xml, ConfigReadMode::AllFaults);
    // The heavier verdict wins: a document with both faults and warnings counts as a fault.
    const QString found = !read.faults.isEmpty() ? QStringLiteral("fault")
                          : !read.warnings.isEmpty() ? QStringLiteral("warning")
                                                     : QStringLiteral("sound");
    QCOMPARE(found, checker);
    const auto [valid, said] = validates(xml);
    QVERIFY2(valid != schemaRefuses, qPrintable(said.isEmpty() ? QStringLiteral("valid") : said));
    // Ties the two columns together whatever the table says: a document the schema refuses may not
    // come out as sound.
    if (!valid)
        QVERIFY(found != QLatin1String("sound"));
}

// Gives the tests an application object without a GUI, so they run without a display.
QTEST_GUILESS_MAIN(TestConfigReader)
#include "test_config_reader.moc"
