#pragma once

#include <QPlainTextEdit>

// The send area: pasted text with very long lines is shown folded (see SendText.h) and copied
// and sent as it was pasted.
class SendArea : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The text as the user meant it: without the soft breaks of folded lines.
    QString sendText() const;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
};
