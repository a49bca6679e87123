#pragma once

class QLabel;
class QLineEdit;
class QPushButton;

// What the page builder made for one row of PageRows, kept parallel to them; null where the
// row's kind has no such widget. The window owns them.
struct RowWidgets
{
    QLabel *name = nullptr;         // every row's caption
    QLineEdit *edit = nullptr;      // parameter rows
    QPushButton *read = nullptr;    // parameter rows: 读取
    QPushButton *modify = nullptr;  // parameter rows: 修改
    QPushButton *button = nullptr;  // command rows
    QLabel *value = nullptr;        // value rows
    QLabel *unit = nullptr;         // value rows
};
