// A Qt generic plugin that reports what the serialdesk window built at start-up, then ends the
// program. It goes into the real, unchanged executable (also an installed one) with
//   QT_PLUGIN_PATH=DIR QT_QPA_GENERIC_PLUGINS=sdwindowprobe   (DIR holds generic/)
// so a run without a display shows on stdout, one item a line, fields split by tabs:
//   title   TEXT
//   page    DYNC|FIX|AUTO   CAPTION
//   message TEXT            (message boxes raised at start-up; line breaks become spaces)
//   banner  shown | the banner panel's text
// Exit status 0, or 3 when no window appeared within 30 s.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void printItem(const QString &kind, const QStringList &fields)
{
    QString line = kind;
    for (QString field : fields)
        line += QLatin1Char('\t') + field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void reportWindow(const QWidget *form)
{
    printItem(QStringLiteral("title"), {form->windowTitle()});
    for (const char *group : {"DYNC", "FIX", "AUTO"}) {
        const auto *area = form->findChild<QWidget *>(QStringLiteral("pg_") + QLatin1String(group));
        if (!area)
            continue;
        // The tabs are the area's own buttons, in page order.
        for (const QAbstractButton *tab : area->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
            printItem(QStringLiteral("page"), {QLatin1String(group), tab->text()});
    }
    for (const QMessageBox *box : form->findChildren<QMessageBox *>())
        printItem(QStringLiteral("message"), {box->text()});
    const auto *ripple = form->findChild<QWidget *>(QStringLiteral("CnWaterImage1"));
    const auto *panel = form->findChild<QLabel *>(QStringLiteral("Panel1"));
    printItem(QStringLiteral("banner"), {ripple && !ripple->isHidden() ? QStringLiteral("shown")
                                                                     : panel ? panel->text() : QString()});
    std::fflush(stdout);
}

class WindowProbe : public QObject
{
public:
    WindowProbe()
    {
        connect(&m_poll, &QTimer::timeout, this, &WindowProbe::poll);
        m_poll.start(50);
        m_giveUp.setSingleShot(true);
        connect(&m_giveUp, &QTimer::timeout, this, [] {
            std::fputs("probe: no window within 30 s\n", stderr);
            QCoreApplication::exit(3);
        });
        m_giveUp.start(30000);
    }

private:
    void poll()
    {
        for (const QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("Form_Main") && w->isVisible()) {
                m_poll.stop();
                m_giveUp.stop();
                reportWindow(w);
                QCoreApplication::exit(0);
                return;
            }
        }
    }

    QTimer m_poll;
    QTimer m_giveUp;
};

} // namespace

class WindowProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowProbe.json")
public:
    QObject *create(const QString &, const QString &) override { return new WindowProbe; }
};

#include "WindowProbe.moc"
