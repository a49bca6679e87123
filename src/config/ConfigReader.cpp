#include "ConfigReader.h"

#include "ConfigInteger.h"
#include "Modbus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QCoreApplication>
#include <QHash>

namespace {

// Fault texts speak the window's language; their English is filed under "ConfigReader".
struct ConfigText
{
    Q_DECLARE_TR_FUNCTIONS(ConfigReader)
};

const QString kRootName = QStringLiteral("KAVREL");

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

class ConfigWalker
{
    Q_DECLARE_TR_FUNCTIONS(ConfigReader)

public:
    explicit ConfigWalker(ConfigReadResult &result)
        : m_result(result)
        , m_config(result.config)
    {
    }

    void walk(const QDomDocument &document)
    {
        QDomElement root;
        if (!findRoot(document, root) || !readHeader(root))
            return;
        const QString rootWho = describe(root);
        QDomElement group;
        if (!child(root, rootWho, QStringLiteral("GROUP_DYNC"), group) || !readParamGroup(group))
            return;
        if (!child(root, rootWho, QStringLiteral("GROUP_FIX"), group) || !readFixedGroup(group))
            return;
        if (child(root, rootWho, QStringLiteral("GROUP_AUTO"), group))
            readAutoGroup(group);
    }

private:
    struct LabelOwner
    {
        QString name;
        int line = 0;
    };

    bool fail(int line, int column, const QString &what)
    {
        ConfigFault fault;
        fault.message = line > 0 ? tr("配置文件第 %1 行：%2").arg(line).arg(what) : what;
        fault.line = line;
        fault.column = column;
        m_result.fault = fault;
        return false;
    }

    bool failAt(const QDomNode &node, const QString &what)
    {
        return fail(node.lineNumber(), node.columnNumber(), what);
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
        if (other.isNull())
            return fail(0, 0, tr("配置文件中没有根元素 <%1>").arg(kRootName));
        return failAt(other, tr("根元素应为 <%1>，实际是 %2").arg(kRootName, describe(other)));
    }

    bool child(const QDomElement &parent, const QString &who, const QString &name, QDomElement &out)
    {
        out = parent.firstChildElement(name);
        if (out.isNull())
            return failAt(parent, tr("元素 %1 下缺少元素 <%2>").arg(who, name));
        return true;
    }

    bool text(const QDomElement &element, const QString &who, const QString &name, QString &out)
    {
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
    // processing instructions may sit between them; text may not.
    template <typename Visit>
    bool forEachChildElement(const QDomElement &parent, const QString &who, Visit visit)
    {
        int index = 0;
        for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isElement()) {
                if (!visit(node.toElement(), index++))
                    return false;
            } else if ((node.isText() || node.isCDATASection()) && !isBlank(node.nodeValue())) {
                int line = 0;
                int column = 0;
                locateTextStart(node, line, column);
                return fail(line, column,
                            tr("元素 %1 的子元素之间有多余的文本 %2（这里只能有元素和注释）")
                                .arg(who, quoteForMessage(node.nodeValue().simplified())));
            }
        }
        return true;
    }

    bool readHeader(const QDomElement &root)
    {
        const QString rootWho = describe(root);
        QString value;
        if (!text(root, rootWho, QStringLiteral("appName"), value))
            return false;
        m_config.appName = value;
        if (!text(root, rootWho, QStringLiteral("web"), value))
            return false;
        m_config.web = value;

        QDomElement comm;
        if (!child(root, rootWho, QStringLiteral("COMM"), comm))
            return false;
        const QString commWho = describe(comm);
        if (!text(comm, commWho, QStringLiteral("Port"), value))
            return false;
        m_config.port = value;
        if (!text(comm, commWho, QStringLiteral("Baud"), value))
            return false;
        m_config.baud = value;

        QDomElement node;
        if (!child(root, rootWho, QStringLiteral("NODE"), node))
            return false;
        const QString nodeWho = describe(node);
        std::array<QString, 3> nodes;
        for (int i = 0; i < 3; ++i) {
            if (!text(node, nodeWho, QStringLiteral("node%1").arg(i + 1), nodes[i]))
                return false;
        }
        m_config.nodes = nodes;
        return true;
    }

    bool readParamGroup(const QDomElement &group)
    {
        const QString groupName = group.tagName();
        return forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            ConfigPage<ParamRow> page;
            if (!text(pageElement, pageWho, QStringLiteral("caption"), page.caption))
                return false;
            m_config.paramPages.append(page);
            return forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
                const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
                ParamRow row;
                if (!text(rowElement, rowWho, QStringLiteral("caption"), row.caption)
                    || !text(rowElement, rowWho, QStringLiteral("hint"), row.hint)
                    || !integer(rowElement, rowWho, QStringLiteral("addr"), row.addr, &row.addrText))
                    return false;
                m_config.paramPages.last().rows.append(row);
                return true;
            });
        });
    }

    bool readFixedGroup(const QDomElement &group)
    {
        const QString groupName = group.tagName();
        return forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            ConfigPage<FixedRow> page;
            if (!text(pageElement, pageWho, QStringLiteral("caption"), page.caption))
                return false;
            m_config.fixedPages.append(page);
            return forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
                const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
                FixedRow row;
                if (!text(rowElement, rowWho, QStringLiteral("caption"), row.caption)
                    || !text(rowElement, rowWho, QStringLiteral("hint"), row.hint)
                    || !text(rowElement, rowWho, QStringLiteral("cmdStr"), row.cmdStr))
                    return false;
                m_config.fixedPages.last().rows.append(row);
                return true;
            });
        });
    }

    // The window names each value label "V" + addr as written and looks labels up by that
    // name, so the name must be a usable identifier and unique regardless of case.
    bool claimValueLabel(const QDomElement &row, const QString &who, const QString &addrText)
    {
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

    bool readAutoGroup(const QDomElement &group)
    {
        const QString groupName = group.tagName();
        int pageCount = 0;
        for (QDomElement page = group.firstChildElement(); !page.isNull(); page = page.nextSiblingElement())
            ++pageCount;
        // One polling entry per page from the start; each is filled once its page is read.
        m_config.autoReads.resize(pageCount);

        return forEachChildElement(group, describe(group), [&](const QDomElement &pageElement, int p) {
            const QString pageWho = describe(pageElement, pagePlace(groupName, p));
            ConfigPage<AutoRow> page;
            if (!text(pageElement, pageWho, QStringLiteral("caption"), page.caption))
                return false;
            m_config.autoPages.append(page);
            // Rows are checked against the page's registers as they are read; a page whose
            // startReg or regLen is unreadable reports that itself after its rows.
            const std::optional<RegisterWindow> window = pageWindow(pageElement);
            QHash<qint64, int> usedBy;  // register -> line of the row that shows it
            const bool rowsRead =
                forEachChildElement(pageElement, pageWho, [&](const QDomElement &rowElement, int r) {
                    const QString rowWho = describe(rowElement, rowPlace(groupName, p, r));
                    AutoRow row;
                    if (!text(rowElement, rowWho, QStringLiteral("caption"), row.caption)
                        || !text(rowElement, rowWho, QStringLiteral("hint"), row.hint)
                        || !integer(rowElement, rowWho, QStringLiteral("addr"), row.addr, &row.addrText)
                        || !claimValueLabel(rowElement, rowWho, row.addrText)
                        || !text(rowElement, rowWho, QStringLiteral("constA"), row.constA)
                        || !text(rowElement, rowWho, QStringLiteral("constM"), row.constM)
                        || !text(rowElement, rowWho, QStringLiteral("unit"), row.unit)
                        || !valueType(rowElement, rowWho, row)
                        || !registersFree(rowElement, rowWho, row, window, usedBy))
                        return false;
                    m_config.autoPages.last().rows.append(row);
                    return true;
                });
            if (!rowsRead)
                return false;
            // Taken only whole: a page with a bad attribute keeps its empty entry and is never
            // polled, rather than polling register 0 or the broadcast address.
            TAutoRead read;
            if (!text(pageElement, pageWho, QStringLiteral("protocol"), read.protocol)
                || !integer(pageElement, pageWho, QStringLiteral("equAddr"), read.equAddr)
                || !integer(pageElement, pageWho, QStringLiteral("startReg"), read.startReg)
                || !integer(pageElement, pageWho, QStringLiteral("regLen"), read.regLen)
                || !readLength(pageElement, pageWho, read)
                || !functionCode(pageElement, pageWho, read.funcCode))
                return false;
            for (const AutoRow &row : m_config.autoPages.last().rows)
                read.values.append(TAutoValue{row.addr, row.dataType, row.byteOrder});
            m_config.autoReads[p] = read;
            return true;
        });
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
    bool valueType(const QDomElement &element, const QString &who, AutoRow &row)
    {
        const QString typeName = QStringLiteral("dataType");
        const QString orderName = QStringLiteral("byteOrder");
        if (element.hasAttribute(typeName)) {
            const QString written = element.attribute(typeName);
            const auto type = modbusDataTypeFromText(written);
            if (!type)
                return failAt(element, tr("元素 %1 的属性 dataType 的值 %2 不是可用的数据类型（可用：%3）")
                                           .arg(who, quoteForMessage(written), modbusDataTypeNames()));
            row.dataType = *type;
        }
        if (!element.hasAttribute(orderName))
            return true;
        const QString written = element.attribute(orderName);
        if (modbusRegisterCount(row.dataType) < 2)
            return failAt(element, tr("元素 %1 的属性 byteOrder 的值 %2 只用于 32 位的数据类型"
                                      "（uint32、int32、float32），而 dataType 是 %3")
                                       .arg(who, quoteForMessage(written), modbusDataTypeText(row.dataType)));
        const auto order = modbusByteOrderFromText(written);
        if (!order)
            return failAt(element, tr("元素 %1 的属性 byteOrder 的值 %2 不是可用的字节顺序（可用：%3）")
                                       .arg(who, quoteForMessage(written), modbusByteOrderNames()));
        row.byteOrder = *order;
        return true;
    }

    // A row shows registers its page reads, and no other row of the page shows them too.
    bool registersFree(const QDomElement &element, const QString &who, const AutoRow &row,
                       const std::optional<RegisterWindow> &window, QHash<qint64, int> &usedBy)
    {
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
    QHash<QString, LabelOwner> m_valueLabels;
};

} // namespace

ConfigReadResult readConfig(const QByteArray &xml)
{
    ConfigReadResult result;
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, &message, &line, &column)) {
        result.wellFormed = false;
        result.fault = ConfigFault{message, line, column};
        return result;
    }
    ConfigWalker(result).walk(document);
    return result;
}

ConfigReadResult readConfigFile(const QString &path)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ConfigReadResult result;
        result.readable = false;
        result.wellFormed = false;
        result.fault = ConfigFault{ConfigText::tr("无法读取配置文件 \"%1\"：%2")
                                       .arg(QDir::toNativeSeparators(path), file.errorString()),
                                   0, 0};
        return result;
    }
    return readConfig(data);
}
