#include "ConfigReader.h"

#include "ConfigInteger.h"
#include "Modbus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Fault texts speak the window's language; their English is filed under "ConfigReader".
struct ConfigText
{
    Q_DECLARE_TR_FUNCTIONS(ConfigReader)
};

const QString kRootName = QStringLiteral("KAVREL");
const QString kModbus = QStringLiteral("MODBUS");
constexpr qint32 kMaxModbusDevice = 247;
constexpr qint64 kLastRegister = 65535;

// The names each part of the file is read by; anything else there is unused.
const QStringList kRootChildren{QStringLiteral("COMM"), QStringLiteral("NODE"), QStringLiteral("GROUP_DYNC"),
                                QStringLiteral("GROUP_FIX"), QStringLiteral("GROUP_AUTO")};
const QStringList kRootAttributes{QStringLiteral("appName"), QStringLiteral("web")};
const QStringList kCommAttributes{QStringLiteral("Port"), QStringLiteral("Baud")};
const QStringList kNodeAttributes{QStringLiteral("node1"), QStringLiteral("node2"), QStringLiteral("node3")};
const QStringList kParamPageAttributes{QStringLiteral("caption"), QStringLiteral("protocol"), QStringLiteral("equAddr")};
// The register attributes are known on ASCII rows too: there they are faults of their own.
const QStringList kParamRowAttributes{
    QStringLiteral("caption"),  QStringLiteral("hint"),     QStringLiteral("addr"),      QStringLiteral("min"),
    QStringLiteral("max"),      QStringLiteral("options"),  QStringLiteral("readOnly"),  QStringLiteral("dataType"),
    QStringLiteral("byteOrder"), QStringLiteral("constA"),  QStringLiteral("constM"),    QStringLiteral("unit"),
    QStringLiteral("writeFunc")};
const QStringList kFixedPageAttributes{QStringLiteral("caption")};
const QStringList kFixedRowAttributes{QStringLiteral("caption"), QStringLiteral("hint"), QStringLiteral("cmdStr")};
const QStringList kAutoPageAttributes{QStringLiteral("caption"),  QStringLiteral("protocol"), QStringLiteral("equAddr"),
                                      QStringLiteral("startReg"), QStringLiteral("regLen"),   QStringLiteral("funcCode")};
const QStringList kAutoRowAttributes{QStringLiteral("caption"), QStringLiteral("hint"),     QStringLiteral("addr"),
                                     QStringLiteral("constA"),  QStringLiteral("constM"),   QStringLiteral("unit"),
                                     QStringLiteral("dataType"), QStringLiteral("byteOrder")};

// Edits between two names: a letter put in, left out, changed, or two neighbours swapped.
int editDistance(const QString &a, const QString &b)
{
    const qsizetype n = b.size();
    QVector<int> before(n + 1), previous(n + 1), current(n + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= n; ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[n];
}

// The known name a misspelt one most likely meant: the same letters in another case first (no
// edits once case is set aside), then the closest within two edits that change at most a third of
// the name; none when nothing is close.
QString nearestName(const QString &name, const QStringList &known)
{
    QString nearest;
    int nearestDistance = 3;
    for (const QString &candidate : known) {
        const int distance = editDistance(name.toLower(), candidate.toLower());
        if (distance < nearestDistance && 3 * distance <= name.size()) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The registers a page reads, when its startReg and regLen can be read.
struct RegisterWindow
{
    qint64 first = 0;
    qint64 last = -1;
    qint32 regLen = 0;
};

// Only a MODBUS page reads registers; another page's rows and regLen are never used on the line.
std::optional<RegisterWindow> pageWindow(const QDomElement &page)
{
    if (page.attribute(QStringLiteral("protocol")) != QLatin1String("MODBUS"))
        return std::nullopt;
    const ConfigIntegerResult start = parseConfigIntegerDetailed(page.attribute(QStringLiteral("startReg")));
    const ConfigIntegerResult length = parseConfigIntegerDetailed(page.attribute(QStringLiteral("regLen")));
    if (start.status != ConfigIntegerStatus::Ok || length.status != ConfigIntegerStatus::Ok)
        return std::nullopt;
    return RegisterWindow{start.value, qint64(start.value) + length.value - 1, length.value};
}

// "<ROW>（GROUP_AUTO 第 2 页第 3 项）": element names in these files are free, so the
// message also says where in the group the element sits.
QString describe(const QDomElement &element, const QString &place = QString())
{
    QString text = QLatin1Char('<') + element.tagName() + QLatin1Char('>');
    if (!place.isEmpty())
        text += ConfigText::tr("（%1）").arg(place);
    return text;
}

QString pagePlace(const QString &group, int page)
{
    return ConfigText::tr("%1 第 %2 页").arg(group).arg(page + 1);
}

QString rowPlace(const QString &group, int page, int row)
{
    return ConfigText::tr("%1 第 %2 页第 %3 项").arg(group).arg(page + 1).arg(row + 1);
}

// Values are shown as written (a trailing blank is often the fault); only overlong ones are cut.
QString quoteForMessage(const QString &text)
{
    constexpr int maxShown = 40;
    QString shown = text;
    if (shown.size() > maxShown)
        shown = shown.left(maxShown) + QStringLiteral("…");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isIdentifier(const QString &name)
{
    if (name.isEmpty() || !(isAsciiLetter(name[0]) || name[0] == u'_'))
        return false;
    for (const QChar c : name) {
        if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

// The parser stamps a text node with the position where the text ends; the technician
// needs the line where the stray text itself begins.
void locateTextStart(const QDomNode &node, int &line, int &column)
{
    const QString text = node.nodeValue();
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace())
        ++first;
    line = node.lineNumber() - int(text.mid(first).count(u'\n'));
    column = node.columnNumber();
    const qsizetype lastBreak = text.lastIndexOf(u'\n', first);
    if (lastBreak >= 0)
        column = int(first - lastBreak);
}

// Each check below returns whether its part was sound, after recording a fault when not. The
// reading is written to go on past a fault; in FirstFault mode every check after the first fault
// simply fails without a word, so nothing more is taken into the result and the window sees the
// single fault it always saw.
class ConfigWalker
{
    Q_DECLARE_TR_FUNCTIONS(ConfigReader)

public:
    // cut: the document is what the parser built before XML that was not well-formed; an element
    // missing from it may just lie beyond the cut, so that is no fault.
    ConfigWalker(ConfigReadResult &result, ConfigReadMode mode, bool cut = false)
        : m_result(result)
        , m_config(result.config)
        , m_mode(mode)
        , m_cut(cut)
    {
    }

    void walk(const QDomDocument &document)
    {
        QDomElement root;
        if (!findRoot(document, root))
            return;
        const QString rootWho = describe(root);
        unknownAttributes(root, rootWho, kRootAttributes);
        unknownChildren(root, rootWho, kRootChildren);
        readHeader(root);
        QDomElement group;
        if (child(root, rootWho, QStringLiteral("GROUP_DYNC"), group))
            readParamGroup(group);
        if (child(root, rootWho, QStringLiteral("GROUP_FIX"), group))
            readFixedGroup(group);
        if (child(root, rootWho, QStringLiteral("GROUP_AUTO"), group))
            readAutoGroup(group);
    }

private:
    // How a row of a MODBUS parameter page reads its registers, and the line that says so.
    struct RegisterUse
    {
        qint64 first = 0;
        ModbusDataType type = ModbusDataType::UInt16;
        ModbusByteOrder order = ModbusByteOrder::ABCD;
        int line = 0;
    };

    struct LabelOwner
    {
        QString name;
        int line = 0;
    };

    bool stopped() const
    {
        return m_mode == ConfigReadMode::FirstFault && m_result.fault;
    }

    bool fail(int line, int column, const QString &what)
    {
        if (stopped())
            return false;
        ConfigFault fault;
        fault.message = line > 0 ? tr("配置文件第 %1 行：%2").arg(line).arg(what) : what;
        fault.what = what;
        fault.line = line;
        fault.column = column;
        if (!m_result.fault)
            m_result.fault = fault;
        m_result.faults.append(fault);
        return false;
    }

    bool failAt(const QDomNode &node, const QString &what)
    {
        return fail(node.lineNumber(), node.columnNumber(), what);
    }

    void warnAt(const QDomNode &node, const QString &what)
    {
        if (stopped())
            return;
        ConfigFault warning;
        warning.message = tr("配置文件第 %1 行：%2").arg(node.lineNumber()).arg(what);
        warning.what = what;
        warning.line = node.lineNumber();
        warning.column = node.columnNumber();
        m_result.warnings.append(warning);
    }

    // An attribute the element's part of the file does not read is mostly a misspelling, which
    // would leave the file meaning something else than it says without a word.
    void unknownAttributes(const QDomElement &element, const QString &who, const QStringList &known)
    {
        const QDomNamedNodeMap attributes = element.attributes();
        QStringList unknown;
        for (int i = 0; i < attributes.count(); ++i) {
            const QString name = attributes.item(i).nodeName();
            // Namespace declarations and the schema's own attributes (xsi:noNamespaceSchemaLocation).
            const bool schemaMarkup = name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"))
                                      || name.startsWith(QLatin1String("xsi:"));
            if (!known.contains(name) && !schemaMarkup)
                unknown << name;
        }
        unknown.sort();  // the parser keeps no order of attributes
        for (const QString &name : std::as_const(unknown)) {
            const QString nearest = nearestName(name, known);
            if (!nearest.isEmpty())
                warnAt(element, tr("元素 %1 的属性 %2 未知，已被忽略；是否应为 %3？").arg(who, name, nearest));
            else if (known.isEmpty())
                warnAt(element, tr("元素 %1 的属性 %2 未知，已被忽略（该元素不用属性）").arg(who, name));
            else
                warnAt(element, tr("元素 %1 的属性 %2 未知，已被忽略（这里可用的属性：%3）")
                                    .arg(who, name, known.join(QStringLiteral(", "))));
        }
    }

    // Child elements nothing reads: under the root only COMM, NODE and the groups are read;
    // under COMM, NODE and a row nothing is.
    void unknownChildren(const QDomElement &parent, const QString &who, const QStringList &known = {})
    {
        for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            const QString name = child.tagName();
            if (known.contains(name))
                continue;
            const QString nearest = nearestName(name, known);
            if (!nearest.isEmpty())
                warnAt(child, tr("元素 %1 下的元素 <%2> 未知，已被忽略；是否应为 <%3>？").arg(who, name, nearest));
            else if (known.isEmpty())
                warnAt(child, tr("元素 %1 下的元素 <%2> 未知，已被忽略（该元素不用子元素）").arg(who, name));
            else
                warnAt(child, tr("元素 %1 下的元素 <%2> 未知，已被忽略（这里可用的元素：%3）")
                                  .arg(who, name, known.join(QStringLiteral(", "))));
        }
    }

    bool findRoot(const QDomDocument &document, QDomElement &root)
    {
        for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isElement() && node.toElement().tagName() == kRootName) {
                root = node.toElement();
                return true;
            }
        }
        const QDomElement other = document.documentElement();
        if (other.isNull() && m_cut)
            return false;
        if (other.isNull())
            return fail(0, 0, tr("配置文件中没有根元素 <%1>").arg(kRootName));
        return failAt(other, tr("根元素应为 <%1>，实际是 %2").arg(kRootName, describe(other)));
    }

    bool child(const QDomElement &parent, const QString &who, const QString &name, QDomElement &out)
    {
        if (stopped())
            return false;
        out = parent.firstChildElement(name);
        if (out.isNull() && m_cut)
            return false;
        if (out.isNull())
            return failAt(parent, tr("元素 %1 下缺少元素 <%2>").arg(who, name));
        return true;
    }

    bool text(const QDomElement &element, const QString &who, const QString &name, QString &out)
    {
        if (stopped())
            return false;
        if (!element.hasAttribute(name))
            return failAt(element, tr("元素 %1 缺少属性 %2").arg(who, name));
        out = element.attribute(name);
        return true;
    }

    bool integer(const QDomElement &element, const QString &who, const QString &name, qint32 &out,
                 QString *written = nullptr)
    {
        QString raw;
        if (!text(element, who, name, raw))
            return false;
        const ConfigIntegerResult parsed = parseConfigIntegerDetailed(raw);
        switch (parsed.status) {
        case ConfigIntegerStatus::Ok:
            break;
        case ConfigIntegerStatus::NotAnInteger:
            return failAt(element, tr("元素 %1 的属性 %2 的值 %3 不是整数")
                                       .arg(who, name, quoteForMessage(raw)));
        case ConfigIntegerStatus::OutOfRange:
            return failAt(element,
                          tr("元素 %1 的属性 %2 的值 %3 超出 32 位整数范围"
                                         "（-2147483648～2147483647）")
                              .arg(who, name, quoteForMessage(raw)));
        }
        out = parsed.value;
        if (written)
            *written = raw;
        return true;
    }

    // Pages of a group and rows of a page: child elements in document order. Comments and
    // processing instructions may sit between them; text may not. A faulty child does not keep
    // its siblings from being read.
    template <typename Visit>
    bool forEachChildElement(const QDomElement &parent, const QString &who, Visit visit)
    {
        bool sound = true;
        int index = 0;
        for (QDomNode node = parent.firstChild(); !node.isNull() && !stopped(); node = node.nextSibling()) {
            if (node.isElement()) {
                sound = visit(node.toElement(), index++) && sound;
            } else if ((node.isText() || node.isCDATASection()) && !isBlank(node.nodeValue())) {
                int line = 0;
                int column = 0;
                locateTextStart(node, line, column);
                sound = fail(line, column,
                             tr("元素 %1 的子元素之间有多余的文本 %2（这里只能有元素和注释）")
                                 .arg(who, quoteForMessage(node.nodeValue().simplified())));
            } else if (node.isCDATASection()) {
                // Blank, so skipped; a schema-checking editor refuses it all the same.
                warnAt(parent, tr("元素 %1 的子元素之间有空白的 CDATA 段，已被忽略（这里只能有元素和注释）").arg(who));
            }
        }
        return sound && !stopped();
    }

    void readHeader(const QDomElement &root)
    {
        const QString rootWho = describe(root);
        QString value;
        if (text(root, rootWho, QStringLiteral("appName"), value))
            m_config.appName = value;
        if (text(root, rootWho, QStringLiteral("web"), value))
            m_config.web = value;

        QDomElement comm;
        if (child(root, rootWho, QStringLiteral("COMM"), comm)) {
            const QString commWho = describe(comm);
            unknownAttributes(comm, commWho, kCommAttributes);
            unknownChildren(comm, commWho);
            if (text(comm, commWho, QStringLiteral("Port"), value))
                m_config.port = value;
            if (text(comm, commWho, QStringLiteral("Baud"), value))
                m_config.baud = value;
        }

        QDomElement node;
        if (child(root, rootWho, QStringLiteral("NODE"), node)) {
            const QString nodeWho = describe(node);
            unknownAttributes(node, nodeWho, kNodeAttributes);
            unknownChildren(node, nodeWho);
            std::array<QString, 3> nodes;
            bool sound = true;
            for (int i = 0; i < 3; ++i)
                sound = text(node, nodeWho, QStringLiteral("node%1").arg(i + 1), nodes[i]) && sound;
            if (sound)
                m_config.nodes = nodes;
        }
    }

    void readParamGroup(const QDomElement &group)
    {
        const QString groupName = group.tagName();
        unknownAttributes(group, describe(group), {});
        forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            unknownAttributes(pageElement, pageWho, kParamPageAttributes);
            ParamPage page;
            bool pageSound = text(pageElement, pageWho, QStringLiteral("caption"), page.caption);
            // Either attribute shows a register page was meant: its rows are checked as such even
            // when the page itself is faulty, so one look lists the faults of both.
            const bool registers = pageElement.hasAttribute(QStringLiteral("protocol"))
                                   || pageElement.hasAttribute(QStringLiteral("equAddr"));
            if (registers)
                pageSound = modbusDevice(pageElement, pageWho, page.modbusDevice) && pageSound;
            if (pageSound)
                m_config.paramPages.append(page);
            const int pageIndex = pageSound ? m_config.paramPages.size() - 1 : -1;
            QHash<qint64, RegisterUse> usedBy;
            return forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
                const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
                unknownAttributes(rowElement, rowWho, kParamRowAttributes);
                unknownChildren(rowElement, rowWho);
                ParamRow row;
                bool sound = text(rowElement, rowWho, QStringLiteral("caption"), row.caption);
                sound = text(rowElement, rowWho, QStringLiteral("hint"), row.hint) && sound;
                if (registers) {
                    const bool addrRead = registerAddress(rowElement, rowWho, row);
                    const bool typeRead = valueType(rowElement, rowWho, row.dataType, row.byteOrder);
                    sound = addrRead && typeRead && sound;
                    sound = writeFunction(rowElement, rowWho, row) && sound;
                    sound = scalingConstants(rowElement, rowWho, row) && sound;
                    if (rowElement.hasAttribute(QStringLiteral("unit")))
                        row.unit = rowElement.attribute(QStringLiteral("unit"));
                    sound = addrRead && typeRead && registersShared(rowElement, rowWho, row, usedBy) && sound;
                } else {
                    sound = integer(rowElement, rowWho, QStringLiteral("addr"), row.addr, &row.addrText) && sound;
                    sound = noRegisterAttributes(rowElement, rowWho) && sound;
                }
                sound = valueLimits(rowElement, rowWho, row) && sound;
                sound = readOnlyFlag(rowElement, rowWho, row.readOnly) && sound;
                if (!sound || pageIndex < 0)
                    return false;
                m_config.paramPages[pageIndex].rows.append(row);
                return true;
            }) && pageSound;
        });
    }

    // protocol="MODBUS" and equAddr 1..247 (0 is broadcast, which never answers a read).
    bool modbusDevice(const QDomElement &page, const QString &who, std::optional<quint8> &out)
    {
        QString protocol;
        bool sound = text(page, who, QStringLiteral("protocol"), protocol);
        if (sound && protocol != QLatin1String("MODBUS"))
            sound = failAt(page, tr("元素 %1 的属性 protocol 的值 %2 不可用：参数页只能是 \"MODBUS\""
                                    "（寄存器参数页），或不写 protocol 和 equAddr（$GETP/$SETP 参数页）")
                                     .arg(who, quoteForMessage(protocol)));
        qint32 device = 0;
        if (!integer(page, who, QStringLiteral("equAddr"), device))
            return false;
        if (device < 1 || device > kMaxModbusDevice)
            return failAt(page, tr("元素 %1 的属性 equAddr 的值 %2 超出设备地址的范围（1～%3）")
                                    .arg(who, quoteForMessage(page.attribute(QStringLiteral("equAddr"))))
                                    .arg(kMaxModbusDevice));
        if (!sound)
            return false;
        out = quint8(device);
        return true;
    }

    // A holding register: plain decimal 0..65535, the way register maps print it; the whole row
    // must fit below 65536.
    bool registerAddress(const QDomElement &element, const QString &who, ParamRow &row)
    {
        if (!text(element, who, QStringLiteral("addr"), row.addrText))
            return false;
        static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,4})$"));
        const bool plain = decimal.match(row.addrText).hasMatch();
        if (!plain || row.addrText.toInt() > kLastRegister)
            return failAt(element, tr("元素 %1 的属性 addr 的值 %2 不是保持寄存器地址"
                                      "（0～%3 的十进制整数，不带前导零、符号或空格）")
                                       .arg(who, quoteForMessage(row.addrText))
                                       .arg(kLastRegister));
        row.addr = row.addrText.toInt();
        return true;
    }

    // Optional writeFunc, exactly "6" or "16"; unwritten it follows the type, and a 32-bit value
    // can only go in one request with both registers.
    bool writeFunction(const QDomElement &element, const QString &who, ParamRow &row)
    {
        const QString name = QStringLiteral("writeFunc");
        if (stopped())
            return false;
        const bool wide = modbusRegisterCount(row.dataType) > 1;
        row.writeFunc = wide ? 16 : 6;
        if (!element.hasAttribute(name))
            return true;
        const QString written = element.attribute(name);
        if (written != QLatin1String("6") && written != QLatin1String("16"))
            return failAt(element, tr("元素 %1 的属性 writeFunc 的值 %2 不是可用的写功能码"
                                      "（6：写单个寄存器，16：写多个寄存器）")
                                       .arg(who, quoteForMessage(written)));
        if (wide && written == QLatin1String("6"))
            return failAt(element, tr("元素 %1 的属性 writeFunc 的值 %2 只能写一个寄存器，"
                                      "而 dataType %3 占两个寄存器（用 16）")
                                       .arg(who, quoteForMessage(written), modbusDataTypeText(row.dataType)));
        row.writeFunc = written.toInt();
        return true;
    }

    // Optional constA and constM, numbers as min and max are; constM 0 would leave no way back
    // from a shown value to the raw one a write needs.
    bool scalingConstants(const QDomElement &element, const QString &who, ParamRow &row)
    {
        std::optional<double> a;
        std::optional<double> m;
        QString aText = row.constA;
        QString mText = row.constM;
        bool sound = number(element, who, QStringLiteral("constA"), a, aText);
        sound = number(element, who, QStringLiteral("constM"), m, mText) && sound;
        if (sound && m && *m == 0)
            sound = failAt(element, tr("元素 %1 的属性 constM 的值 %2 不能为 0（写入时要由显示值算回原始值）")
                                        .arg(who, quoteForMessage(mText)));
        if (!sound)
            return false;
        row.constA = aText;
        row.constM = mText;
        return true;
    }

    // Two rows may show the same registers (as two ASCII rows may share an address) only when
    // they read them alike; otherwise one row's write would change what the other shows as a
    // different number.
    bool registersShared(const QDomElement &element, const QString &who, const ParamRow &row,
                         QHash<qint64, RegisterUse> &usedBy)
    {
        if (stopped())
            return false;
        const qint64 first = row.addr;
        const qint64 last = first + modbusRegisterCount(row.dataType) - 1;
        if (last > kLastRegister)
            return failAt(element, tr("元素 %1 的属性 addr 的值 %2：dataType %3 占寄存器 %4～%5，超出 0～%6")
                                       .arg(who, quoteForMessage(row.addrText), modbusDataTypeText(row.dataType))
                                       .arg(first)
                                       .arg(last)
                                       .arg(kLastRegister));
        const RegisterUse use{first, row.dataType, row.byteOrder, element.lineNumber()};
        for (qint64 reg = first; reg <= last; ++reg) {
            const auto owner = usedBy.constFind(reg);
            if (owner == usedBy.constEnd())
                continue;
            if (owner->first == use.first && owner->type == use.type && owner->order == use.order)
                return true; // the same registers read the same way
            return failAt(element, tr("元素 %1 的属性 addr 的值 %2：寄存器 %3 已由第 %4 行的项以 %5 使用；"
                                      "同一页的两项只有起始寄存器、dataType 和 byteOrder 都相同时才能共用寄存器")
                                       .arg(who, quoteForMessage(row.addrText))
                                       .arg(reg)
                                       .arg(owner->line)
                                       .arg(layoutText(*owner)));
        }
        for (qint64 reg = first; reg <= last; ++reg)
            usedBy.insert(reg, use);
        return true;
    }

    static QString layoutText(const RegisterUse &use)
    {
        const QString type = modbusDataTypeText(use.type);
        if (modbusRegisterCount(use.type) < 2)
            return tr("%1（寄存器 %2）").arg(type).arg(use.first);
        const char *const orders[] = {"ABCD", "CDAB", "BADC", "DCBA"};
        return tr("%1 %2（寄存器 %3～%4）")
            .arg(type, QLatin1String(orders[int(use.order)]))
            .arg(use.first)
            .arg(use.first + 1);
    }

    // An ASCII device has no registers to type or scale: these attributes would be taken for
    // working while nothing used them.
    bool noRegisterAttributes(const QDomElement &element, const QString &who)
    {
        bool sound = true;
        for (const char *name : {"dataType", "byteOrder", "constA", "constM", "unit", "writeFunc"}) {
            if (stopped())
                return false;
            const QString attribute = QString::fromLatin1(name);
            if (element.hasAttribute(attribute))
                sound = failAt(element, tr("元素 %1 的属性 %2 的值 %3 不可用：该属性只用于 MODBUS 参数页"
                                           "（页上写 protocol=\"MODBUS\" 和 equAddr），本页是 $GETP/$SETP 参数页")
                                            .arg(who, attribute, quoteForMessage(element.attribute(attribute))))
                        && sound;
        }
        return sound;
    }

    // Optional min, max and options of a parameter row: what a value written to it may be.
    bool valueLimits(const QDomElement &element, const QString &who, ParamRow &row)
    {
        bool sound = number(element, who, QStringLiteral("min"), row.min, row.minText);
        sound = number(element, who, QStringLiteral("max"), row.max, row.maxText) && sound;
        if (sound && row.min && row.max && *row.min > *row.max)
            sound = failAt(element, tr("元素 %1 的属性 min 的值 %2 大于属性 max 的值 %3")
                                        .arg(who, quoteForMessage(row.minText), quoteForMessage(row.maxText)));
        const bool limitsSound = sound;
        sound = options(element, who, row, limitsSound) && sound;
        return sound;
    }

    bool number(const QDomElement &element, const QString &who, const QString &name, std::optional<double> &out,
                QString &written)
    {
        if (stopped())
            return false;
        if (!element.hasAttribute(name))
            return true;
        written = element.attribute(name);
        out = parseConfigNumber(written);
        if (out)
            return true;
        return failAt(element, tr("元素 %1 的属性 %2 的值 %3 不是数字（如 -40、0.5、1e3，小数点用“.”，不带空格）")
                                   .arg(who, name, quoteForMessage(written)));
    }

    // options="0:无校验|1:奇校验": value:text pairs, values distinct numbers within min and max
    // (checked only when those were sound).
    bool options(const QDomElement &element, const QString &who, ParamRow &row, bool limitsSound)
    {
        const QString name = QStringLiteral("options");
        if (stopped())
            return false;
        if (!element.hasAttribute(name))
            return true;
        const QStringList items = element.attribute(name).split(QLatin1Char('|'));
        QVector<ParamOption> read;
        QVector<int> readItem;  // the item each read option came from, for "same as item N"
        bool sound = true;
        for (int i = 0; i < items.size(); ++i) {
            const QString &item = items[i];
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            ParamOption option;
            option.value = item.left(colon).trimmed();
            option.text = item.mid(colon + 1).trimmed();
            const std::optional<double> value = colon < 0 ? std::nullopt : parseConfigNumber(option.value);
            if (!value || option.text.isEmpty()) {
                sound = failAt(element, tr("元素 %1 的属性 options 的第 %2 项 %3 不是“数值:文字”的形式"
                                           "（如 0:无校验|1:奇校验）")
                                            .arg(who)
                                            .arg(i + 1)
                                            .arg(quoteForMessage(item)));
                continue;
            }
            option.number = *value;
            const auto same = std::find_if(read.cbegin(), read.cend(),
                                           [&](const ParamOption &o) { return o.number == option.number; });
            if (same != read.cend()) {
                sound = failAt(element, tr("元素 %1 的属性 options 的第 %2 项 %3 与第 %4 项 %5 的数值相同")
                                            .arg(who)
                                            .arg(i + 1)
                                            .arg(quoteForMessage(item))
                                            .arg(readItem[same - read.cbegin()] + 1)
                                            .arg(quoteForMessage(same->value)));
                continue;
            }
            if (limitsSound && ((row.min && option.number < *row.min) || (row.max && option.number > *row.max))) {
                sound = failAt(element, tr("元素 %1 的属性 options 的第 %2 项的数值 %3 超出 min～max 的范围 %4")
                                            .arg(who)
                                            .arg(i + 1)
                                            .arg(quoteForMessage(option.value), rangeText(row)));
                continue;
            }
            read.append(option);
            readItem.append(i);
        }
        if (sound)
            row.options = read;
        return sound;
    }

    QString rangeText(const ParamRow &row) const
    {
        if (row.min && row.max)
            return tr("%1～%2").arg(row.minText, row.maxText);
        return row.min ? tr("≥ %1").arg(row.minText) : tr("≤ %1").arg(row.maxText);
    }

    bool readOnlyFlag(const QDomElement &element, const QString &who, bool &out)
    {
        const QString name = QStringLiteral("readOnly");
        if (stopped())
            return false;
        if (!element.hasAttribute(name))
            return true;
        const QString written = element.attribute(name);
        if (written != QLatin1String("0") && written != QLatin1String("1"))
            return failAt(element, tr("元素 %1 的属性 readOnly 的值 %2 只能是 0 或 1").arg(who, quoteForMessage(written)));
        out = written == QLatin1String("1");
        return true;
    }

    void readFixedGroup(const QDomElement &group)
    {
        const QString groupName = group.tagName();
        unknownAttributes(group, describe(group), {});
        forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            unknownAttributes(pageElement, pageWho, kFixedPageAttributes);
            ConfigPage<FixedRow> page;
            const bool captionRead = text(pageElement, pageWho, QStringLiteral("caption"), page.caption);
            if (captionRead)
                m_config.fixedPages.append(page);
            const int pageIndex = captionRead ? m_config.fixedPages.size() - 1 : -1;
            return forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
                const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
                unknownAttributes(rowElement, rowWho, kFixedRowAttributes);
                unknownChildren(rowElement, rowWho);
                FixedRow row;
                bool sound = text(rowElement, rowWho, QStringLiteral("caption"), row.caption);
                sound = text(rowElement, rowWho, QStringLiteral("hint"), row.hint) && sound;
                sound = text(rowElement, rowWho, QStringLiteral("cmdStr"), row.cmdStr) && sound;
                if (!sound || pageIndex < 0)
                    return false;
                m_config.fixedPages[pageIndex].rows.append(row);
                return true;
            }) && captionRead;
        });
    }

    // The window names each value label "V" + addr as written and looks labels up by that
    // name, so the name must be a usable identifier and unique regardless of case.
    bool claimValueLabel(const QDomElement &row, const QString &who, const QString &addrText)
    {
        if (stopped())
            return false;
        const QString name = QLatin1Char('V') + addrText;
        if (!isIdentifier(name)) {
            return failAt(row, tr("元素 %1 的属性 addr 的值 %2 构成的数值标签名 %3 "
                                              "不是合法的标识符（须以字母或 _ 开头，其后只能是字母、数字或 _）")
                                   .arg(who, quoteForMessage(addrText), quoteForMessage(name)));
        }
        const QString key = name.toLower();
        const auto owner = m_valueLabels.constFind(key);
        if (owner != m_valueLabels.constEnd()) {
            return failAt(row, tr("元素 %1 的属性 addr 的值 %2 构成的数值标签名 %3 "
                                              "与第 %4 行的 %5 重复（不区分大小写）")
                                   .arg(who, quoteForMessage(addrText), quoteForMessage(name))
                                   .arg(owner->line)
                                   .arg(quoteForMessage(owner->name)));
        }
        m_valueLabels.insert(key, LabelOwner{name, row.lineNumber()});
        return true;
    }

    void readAutoGroup(const QDomElement &group)
    {
        if (stopped())
            return;
        const QString groupName = group.tagName();
        unknownAttributes(group, describe(group), {});
        int pageCount = 0;
        for (QDomElement page = group.firstChildElement(); !page.isNull(); page = page.nextSiblingElement())
            ++pageCount;
        // One polling entry per page from the start; each is filled once its page is read.
        m_config.autoReads.resize(pageCount);

        forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            unknownAttributes(pageElement, pageWho, kAutoPageAttributes);
            ConfigPage<AutoRow> page;
            if (!text(pageElement, pageWho, QStringLiteral("caption"), page.caption)) {
                // A checker still looks at what the page holds; the window has stopped here.
                ConfigPage<AutoRow> unused;
                readAutoRows(pageElement, pageWho, groupName, p, unused);
                return false;
            }
            m_config.autoPages.append(page);
            const int pageIndex = m_config.autoPages.size() - 1;
            const bool rowsRead = readAutoRows(pageElement, pageWho, groupName, p, m_config.autoPages[pageIndex]);
            // Taken only whole: a page with a bad attribute keeps its empty entry and is never
            // polled, rather than polling register 0 or the broadcast address.
            TAutoRead read;
            bool sound = text(pageElement, pageWho, QStringLiteral("protocol"), read.protocol);
            if (sound)
                unpolledPage(pageElement, pageWho, read.protocol);
            const bool deviceRead = integer(pageElement, pageWho, QStringLiteral("equAddr"), read.equAddr);
            sound = deviceRead && sound;
            const bool startRead = integer(pageElement, pageWho, QStringLiteral("startReg"), read.startReg);
            const bool lengthRead = integer(pageElement, pageWho, QStringLiteral("regLen"), read.regLen);
            sound = startRead && lengthRead && sound && readLength(pageElement, pageWho, read);
            sound = pollTarget(pageElement, pageWho, read, deviceRead, startRead, lengthRead) && sound;
            sound = functionCode(pageElement, pageWho, read.funcCode) && sound;
            if (!rowsRead || !sound)
                return false;
            for (const AutoRow &row : m_config.autoPages[pageIndex].rows)
                read.values.append(TAutoValue{row.addr, row.dataType, row.byteOrder});
            m_config.autoReads[p] = read;
            return true;
        });
    }

    // Rows are checked against the page's registers as they are read; a page whose startReg or
    // regLen is unreadable reports that itself after its rows.
    bool readAutoRows(const QDomElement &pageElement, const QString &pageWho, const QString &groupName, int p,
                      ConfigPage<AutoRow> &page)
    {
        const std::optional<RegisterWindow> window = pageWindow(pageElement);
        QHash<qint64, int> usedBy;  // register -> line of the row that shows it
        return forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
            const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
            unknownAttributes(rowElement, rowWho, kAutoRowAttributes);
            unknownChildren(rowElement, rowWho);
            AutoRow row;
            bool sound = text(rowElement, rowWho, QStringLiteral("caption"), row.caption);
            sound = text(rowElement, rowWho, QStringLiteral("hint"), row.hint) && sound;
            const bool addrRead = integer(rowElement, rowWho, QStringLiteral("addr"), row.addr, &row.addrText)
                                  && claimValueLabel(rowElement, rowWho, row.addrText);
            const bool constARead = text(rowElement, rowWho, QStringLiteral("constA"), row.constA);
            const bool constMRead = text(rowElement, rowWho, QStringLiteral("constM"), row.constM);
            sound = constARead && constMRead && addrRead && sound;
            if (constARead && constMRead)
                unusableScaling(rowElement, rowWho, row);
            sound = text(rowElement, rowWho, QStringLiteral("unit"), row.unit) && sound;
            const bool typeRead = valueType(rowElement, rowWho, row.dataType, row.byteOrder);
            sound = typeRead && addrRead && registersFree(rowElement, rowWho, row, window, usedBy) && sound;
            if (!sound)
                return false;
            page.rows.append(row);
            return true;
        });
    }

    // Any protocol but MODBUS builds the page and never polls it: a misspelt "MODBUS" would leave
    // the page's values at their start without a word.
    void unpolledPage(const QDomElement &page, const QString &who, const QString &protocol)
    {
        if (protocol == kModbus)
            return;
        if (protocol.trimmed().compare(kModbus, Qt::CaseInsensitive) == 0)
            warnAt(page, tr("元素 %1 的属性 protocol 的值 %2 不是 \"MODBUS\"（区分大小写，不带空格），本页不会轮询；"
                            "是否应为 \"MODBUS\"？")
                             .arg(who, quoteForMessage(protocol)));
        else
            warnAt(page, tr("元素 %1 的属性 protocol 的值 %2 不是 \"MODBUS\"，本页不会轮询")
                             .arg(who, quoteForMessage(protocol)));
    }

    // The window applies an auto-read row's constants to each value as it arrives: one that is no
    // number shows "错误" there, and constM 0 shows 0 whatever the device sends.
    void unusableScaling(const QDomElement &element, const QString &who, const AutoRow &row)
    {
        for (const auto &[name, written] : {std::pair{QStringLiteral("constA"), row.constA},
                                            std::pair{QStringLiteral("constM"), row.constM}}) {
            const std::optional<double> value = parseConfigNumber(written);
            if (!value)
                warnAt(element, tr("元素 %1 的属性 %2 的值 %3 不是数字（如 -40、0.5、1e3，小数点用“.”，不带空格），"
                                   "收到数值时该项只显示“错误”")
                                    .arg(who, name, quoteForMessage(written)));
            else if (name == QLatin1String("constM") && *value == 0)
                warnAt(element, tr("元素 %1 的属性 constM 的值 %2 为 0，该项总显示 0")
                                    .arg(who, quoteForMessage(written)));
        }
    }

    // A request carries 8 bits of device and 16 of register: a value beyond them would be cut to
    // another device or register on the line, and 0 is broadcast, which no device answers.
    bool pollTarget(const QDomElement &page, const QString &who, const TAutoRead &read, bool deviceRead,
                    bool startRead, bool lengthRead)
    {
        if (stopped())
            return false;
        if (read.protocol != kModbus)
            return true;
        bool sound = true;
        if (deviceRead && (read.equAddr < 1 || read.equAddr > kMaxModbusDevice))
            sound = failAt(page, tr("元素 %1 的属性 equAddr 的值 %2 超出设备地址的范围（1～%3）")
                                     .arg(who, quoteForMessage(page.attribute(QStringLiteral("equAddr"))))
                                     .arg(kMaxModbusDevice));
        if (!startRead)
            return false;
        const QString start = quoteForMessage(page.attribute(QStringLiteral("startReg")));
        if (read.startReg < 0 || read.startReg > kLastRegister)
            return failAt(page, tr("元素 %1 的属性 startReg 的值 %2 超出寄存器地址的范围（0～%3）")
                                    .arg(who, start)
                                    .arg(kLastRegister));
        const qint64 last = qint64(read.startReg) + read.regLen - 1;
        if (lengthRead && read.regLen > 0 && last > kLastRegister)
            return failAt(page, tr("元素 %1 的属性 startReg 的值 %2 和 regLen 的值 %3：读取的寄存器 %4～%5 超出 0～%6")
                                    .arg(who, start, quoteForMessage(page.attribute(QStringLiteral("regLen"))))
                                    .arg(read.startReg)
                                    .arg(last)
                                    .arg(kLastRegister));
        return sound && lengthRead;
    }

    bool readLength(const QDomElement &page, const QString &who, const TAutoRead &read)
    {
        const qint32 regLen = read.regLen;
        if (read.protocol != QLatin1String("MODBUS") || (regLen >= 0 && regLen <= kMaxReadRegisters))
            return true;
        return failAt(page, tr("元素 %1 的属性 regLen 的值 %2 超出一次读取能请求的寄存器数（0～%3）")
                                .arg(who, quoteForMessage(page.attribute(QStringLiteral("regLen"))))
                                .arg(kMaxReadRegisters));
    }

    // Optional: 3 (read holding registers) unless written.
    bool functionCode(const QDomElement &page, const QString &who, qint32 &out)
    {
        const QString name = QStringLiteral("funcCode");
        if (!page.hasAttribute(name))
            return true;
        qint32 code = 0;
        if (!integer(page, who, name, code))
            return false;
        if (code != 3 && code != 4)
            return failAt(page, tr("元素 %1 的属性 funcCode 的值 %2 不是可用的功能码"
                                   "（3：读保持寄存器，4：读输入寄存器）")
                                    .arg(who, quoteForMessage(page.attribute(name))));
        out = code;
        return true;
    }

    // Optional dataType (uint16 unless written) and, for 32-bit types, byteOrder (ABCD unless written).
    bool valueType(const QDomElement &element, const QString &who, ModbusDataType &dataType, ModbusByteOrder &byteOrder)
    {
        const QString typeName = QStringLiteral("dataType");
        const QString orderName = QStringLiteral("byteOrder");
        if (element.hasAttribute(typeName)) {
            const QString written = element.attribute(typeName);
            const auto type = modbusDataTypeFromText(written);
            if (!type)
                return failAt(element, tr("元素 %1 的属性 dataType 的值 %2 不是可用的数据类型（可用：%3）")
                                           .arg(who, quoteForMessage(written), modbusDataTypeNames()));
            dataType = *type;
        }
        if (!element.hasAttribute(orderName))
            return true;
        const QString written = element.attribute(orderName);
        if (modbusRegisterCount(dataType) < 2)
            return failAt(element, tr("元素 %1 的属性 byteOrder 的值 %2 只用于 32 位的数据类型"
                                      "（uint32、int32、float32），而 dataType 是 %3")
                                       .arg(who, quoteForMessage(written), modbusDataTypeText(dataType)));
        const auto order = modbusByteOrderFromText(written);
        if (!order)
            return failAt(element, tr("元素 %1 的属性 byteOrder 的值 %2 不是可用的字节顺序（可用：%3）")
                                       .arg(who, quoteForMessage(written), modbusByteOrderNames()));
        byteOrder = *order;
        return true;
    }

    // A row shows registers its page reads, and no other row of the page shows them too.
    bool registersFree(const QDomElement &element, const QString &who, const AutoRow &row,
                       const std::optional<RegisterWindow> &window, QHash<qint64, int> &usedBy)
    {
        if (stopped())
            return false;
        const qint64 first = row.addr;
        const qint64 last = first + modbusRegisterCount(row.dataType) - 1;
        const QString registers = first == last ? QString::number(first) : tr("%1～%2").arg(first).arg(last);
        if (window && (first < window->first || last > window->last)) {
            const QString pageRegisters = window->last < window->first
                                              ? tr("本页不读取寄存器（regLen 为 %1）").arg(window->regLen)
                                              : tr("本页读取寄存器 %1～%2").arg(window->first).arg(window->last);
            return failAt(element, tr("元素 %1 的属性 addr 的值 %2：该项的寄存器 %3 不在本页读取的范围内，%4")
                                       .arg(who, quoteForMessage(row.addrText), registers, pageRegisters));
        }
        for (qint64 reg = first; reg <= last; ++reg) {
            const auto owner = usedBy.constFind(reg);
            if (owner != usedBy.constEnd())
                return failAt(element, tr("元素 %1 的属性 addr 的值 %2：寄存器 %3 已由第 %4 行的项使用，"
                                          "同一页的两项不能共用寄存器")
                                           .arg(who, quoteForMessage(row.addrText))
                                           .arg(reg)
                                           .arg(*owner));
        }
        for (qint64 reg = first; reg <= last; ++reg)
            usedBy.insert(reg, element.lineNumber());
        return true;
    }

    ConfigReadResult &m_result;
    DeviceConfig &m_config;
    const ConfigReadMode m_mode;
    const bool m_cut;
    QHash<QString, LabelOwner> m_valueLabels;
};

} // namespace

std::optional<double> parseConfigNumber(const QString &text)
{
    static const QRegularExpression syntax(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!syntax.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ConfigReadResult readConfig(const QByteArray &xml, ConfigReadMode mode)
{
    ConfigReadResult result;
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, &message, &line, &column)) {
        result.wellFormed = false;
        const ConfigFault xmlFault{message, line, column, message};
        if (mode == ConfigReadMode::AllFaults) {
            // The parser keeps what it built before the fault; a checker lists that part's
            // faults before the one that ends the list. Nothing of it is taken as read.
            ConfigWalker(result, mode, true).walk(document);
            result.config = DeviceConfig();
        }
        result.fault = xmlFault;
        result.faults.append(xmlFault);
        return result;
    }
    ConfigWalker(result, mode).walk(document);
    return result;
}

ConfigReadResult readConfigFile(const QString &path, ConfigReadMode mode)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ConfigReadResult result;
        result.readable = false;
        result.wellFormed = false;
        const QString what = ConfigText::tr("无法读取配置文件 \"%1\"：%2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString());
        result.fault = ConfigFault{what, 0, 0, what};
        result.faults.append(*result.fault);
        return result;
    }
    return readConfig(data, mode);
}
