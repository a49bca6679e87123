#pragma once

#include <QObject>

// Declared here rather than in the .cpp, so its moc code is built like any
// header's and the source checks without a generated include.
class TestSoakWatch : public QObject
{
    Q_OBJECT

private slots:
    void expectedTexts();
    void catchesWrongAndStaleTexts_data();
    void catchesWrongAndStaleTexts();
};
