#pragma once

#include "TForm_Main.h"

#include <QLineEdit>
#include <QList>
#include <QPushButton>

// Rows found through the window's own row list, as the window finds them: by address.

// The widgets of the parameter rows with this address (on that page, or any page for -1), in
// creation order.
inline QList<RowWidgets> paramRowWidgets(const TForm_Main &form, qint32 addr, int page = -1)
{
    QList<RowWidgets> found;
    for (int r : form.rows().rowsOf(RowKind::Param)) {
        const PageRow &row = form.rows().at(r);
        if (row.addr == addr && (page < 0 || row.page == page))
            found << form.rowWidgets().at(r);
    }
    return found;
}

inline QList<QLineEdit *> paramEdits(const TForm_Main &form, qint32 addr)
{
    QList<QLineEdit *> edits;
    for (const RowWidgets &w : paramRowWidgets(form, addr))
        edits << w.edit;
    return edits;
}

// The 读取 or 修改 button (by its caption, as the user reads it) of the last row with this address.
inline QPushButton *paramButton(const TForm_Main &form, const QString &caption, qint32 addr)
{
    QPushButton *found = nullptr;
    for (const RowWidgets &w : paramRowWidgets(form, addr))
        for (QPushButton *b : {w.read, w.modify})
            if (b->text() == caption)
                found = b;
    return found;
}
