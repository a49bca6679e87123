/*
 * Cuts very long lines for display and turns shown or typed text into the bytes to send.
 * sendAreaBytes() must unfold before it converts line feeds, or soft breaks would go out as real
 * line ends.
 */
#include "SendText.h"

namespace {

const QChar kMark(kSoftBreakMark);

bool hasLineLongerThan(const QString &text, int width)
{
    qsizetype lineStart = 0;
    for (qsizetype lf; (lf = text.indexOf(QLatin1Char('\n'), lineStart)) >= 0; lineStart = lf + 1)
        if (lf - lineStart > width)
            return true;
    return text.size() - lineStart > width;
}

} // namespace

QString foldLongLines(const QString &text, int width)
{
    // At width 1 a surrogate pair would move the cut back to its own start, and the loop below
    // would never advance.
    if (width < 2 || !hasLineLongerThan(text, width) || text.contains(kMark))
        return text;
    QString out;
    // Each cut adds two characters: 2500 characters at width 1000 reserve 2506.
    out.reserve(text.size() + 2 * (text.size() / width + 1));
    const QStringView all(text);
    qsizetype lineStart = 0;
    while (lineStart <= all.size()) {
        const qsizetype lf = all.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = lf < 0 ? all.size() : lf;
        qsizetype pos = lineStart;
        while (lineEnd - pos > width) {
            qsizetype cut = pos + width;
            if (all.at(cut - 1).isHighSurrogate())
                --cut;
            out.append(all.mid(pos, cut - pos));
            out.append(kMark);
            out.append(QLatin1Char('\n'));
            pos = cut;
        }
        out.append(all.mid(pos, lineEnd - pos));
        if (lf < 0)
            break;
        out.append(QLatin1Char('\n'));
        lineStart = lf + 1;
    }
    return out;
}

QString unfoldLines(const QString &shown)
{
    if (!shown.contains(kMark))
        return shown;
    QString text = shown;
    // Whole soft breaks go first; removing the marks first would leave their line feeds behind as
    // real ones.
    text.remove(QString(kMark) + QLatin1Char('\n'));
    text.remove(kMark);
    return text;
}

QByteArray sendAreaBytes(const QString &shown)
{
    QString text = unfoldLines(shown);
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toUtf8();
}

QByteArray commandBytes(const QString &line)
{
    QString text;
    text.reserve(line.size() + 2);
    for (qsizetype i = 0; i < line.size(); ++i) {
        // "a\nb" gains a CR, while "a\r\nb" passes unchanged.
        if (line.at(i) == QLatin1Char('\n') && (i == 0 || line.at(i - 1) != QLatin1Char('\r')))
            text.append(QLatin1Char('\r'));
        text.append(line.at(i));
    }
    return text.toUtf8();
}
