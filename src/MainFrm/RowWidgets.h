#pragma once

class ParamBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the page builder made for one row of PageRows, kept parallel to them; null where the
// row's kind has no such widget. The window owns them.
struct RowWidgets
{
    QLabel *name = nullptr;         // every row's caption
    ParamBox *box = nullptr;        // parameter rows: edit or choice, and what they hold
    QLineEdit *edit = nullptr;      // parameter rows without options
    QComboBox *choice = nullptr;    // parameter rows with options
    QPushButton *read = nullptr;    // parameter rows: 读取
    QPushButton *modify = nullptr;  // parameter rows: 修改
    QPushButton *button = nullptr;  // command rows
    QLabel *value = nullptr;        // value rows
    QLabel *unit = nullptr;         // value rows
};
