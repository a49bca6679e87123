/*
 * Builds the XML of a test configuration in memory, its size set by the numbers of rows and pages.
 * xml() walks the pages once, appends each to the text of its kind and joins the three texts at
 * the end, so pages dealt out in turn come out grouped by kind. pagesOfKind() reaches the same
 * split by arithmetic, which lets a caller check a loaded window against it; both depend on the
 * order of Kind.
 */
#include "BigConfig.h"

#include <QString>

namespace {

enum Kind { Param, Fixed, Auto, KindCount };

QString attr(const char *name, const QString &value)
{
    // Escaping keeps a quote or < in the value from breaking the attribute. Both arguments are
    // filled in at one pass, so a %1 inside the value stays as it is.
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

} // namespace

int BigConfig::pagesOfKind(int kind) const
{
    // With 40 pages, 40 / 3 is 13 with 1 left over: kind 0 gets 14 pages, kinds 1 and 2 get 13.
    return pages / KindCount + (kind < pages % KindCount ? 1 : 0);
}

QByteArray BigConfig::xml() const
{
    // Page p has kind p % 3; rows are dealt out as evenly as the count allows.
    QString groups[KindCount];
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        const int kind = p % KindCount;
        const int count = rows / pages + (p < rows % pages ? 1 : 0);
        QString &group = groups[kind];
        group += QStringLiteral("    <PAGE") + attr("caption", QStringLiteral("第%1页").arg(p + 1));
        // row still holds the page's first row here. With the defaults the third page starts at
        // register 100 and is 50 long; 125 is the most registers one Modbus read may ask for.
        if (kind == Auto)
            group += attr("protocol", QStringLiteral("MODBUS")) + attr("equAddr", QStringLiteral("1"))
                     + attr("startReg", QString::number(row)) + attr("regLen", QString::number(qMin(count, 125)));
        group += QStringLiteral(">\n");
        for (int r = 0; r < count; ++r, ++row) {
            const QString caption = QStringLiteral("参数%1").arg(row);
            const QString hint = QStringLiteral("第%1页第%2行的说明文字").arg(p + 1).arg(r + 1);
            group += QStringLiteral("      <ITEM") + attr("caption", caption) + attr("hint", hint);
            if (kind == Param)
                group += attr("addr", QString::number(row));
            else if (kind == Fixed)
                group += attr("cmdStr", QStringLiteral("$CMD%1=[NOW]#").arg(row));
            else
                group += attr("addr", QString::number(row)) + attr("constA", QStringLiteral("0"))
                         + attr("constM", QStringLiteral("0.1")) + attr("unit", QStringLiteral("℃"));
            group += QStringLiteral("/>\n");
        }
        group += QStringLiteral("    </PAGE>\n");
    }
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<KAVREL appName=\"大配置测试\" web=\"https://example.com/\">\n"
                                        "  <COMM Port=\"COM1\" Baud=\"9600\"/>\n"
                                        "  <NODE node1=\"一\" node2=\"二\" node3=\"三\"/>\n")
                         + QStringLiteral("  <GROUP_DYNC>\n") + groups[Param] + QStringLiteral("  </GROUP_DYNC>\n")
                         + QStringLiteral("  <GROUP_FIX>\n") + groups[Fixed] + QStringLiteral("  </GROUP_FIX>\n")
                         + QStringLiteral("  <GROUP_AUTO>\n") + groups[Auto] + QStringLiteral("  </GROUP_AUTO>\n")
                         + QStringLiteral("</KAVREL>\n");
    return text.toUtf8();
}
