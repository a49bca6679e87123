#include "SendArea.h"

#include "SendText.h"

#include <QMimeData>
#include <QTextDocumentFragment>

QString SendArea::sendText() const
{
    // toPlainText() would turn a pasted no-break space into a blank.
    return unfoldLines(document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

bool SendArea::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || QPlainTextEdit::canInsertFromMimeData(source);
}

void SendArea::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Whatever line ends the clipboard brings, the box keeps LF only, as typing does.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    insertPlainText(foldLongLines(text));
    ensureCursorVisible();
}

QMimeData *SendArea::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(unfoldLines(textCursor().selection().toPlainText()));
    return data;
}
