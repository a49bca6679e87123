// In English, nothing of the program's own shows Chinese: every widget's text, tooltip, item,
// tab and menu entry, and every message, in each state the window can reach. The config's texts
// are the device maker's and are shown as written, so they are taken out before looking.
#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "FormFixture.h"
#include "TrafficRecorder.h"
#include "TrendWindow.h"
#include "ValueHistory.h"
#include "UiLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Tests one UTF-16 unit: "设" (U+8BBE) and "：" (U+FF1A) match, while "…" (U+2026) lies outside the
// ranges, so an English entry such as "Write this page…" passes.
bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x303F)     // CJK punctuation
        || (u >= 0x3400 && u <= 0x9FFF)     // ideographs
        || (u >= 0xFF00 && u <= 0xFFEF);    // full-width forms such as "："
}

// Every text of the config, longest first so a longer one is taken out before a part of it.
QStringList configTexts(const DeviceConfig &c)
{
    QStringList t;
    for (const auto &o : {c.appName, c.web, c.port, c.baud})
        if (o)
            t << *o;
    if (c.nodes)
        for (const QString &n : *c.nodes)
            t << n;
    for (const auto &p : c.paramPages) {
        t << p.caption;
        for (const auto &r : p.rows)
            t << r.caption << r.hint;
    }
    for (const auto &p : c.fixedPages) {
        t << p.caption;
        for (const auto &r : p.rows)
            t << r.caption << r.hint << r.cmdStr;
    }
    for (const auto &p : c.autoPages) {
        t << p.caption;
        for (const auto &r : p.rows)
            t << r.caption << r.hint << r.unit;
    }
    t.removeAll(QString());
    t.removeDuplicates();
    // With "温度" and "温度上限" both in the config, taking the short one out first would leave "上限" of
    // the longer and report it as the program's own.
    std::sort(t.begin(), t.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return t;
}

QString where(const QObject *o)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(o->metaObject()->className()), o->objectName());
}

// Collects what a user can read, with where it stands.
class TextWalk
{
public:
    // allowed has to arrive longest first, as configTexts() returns it: add() takes the texts out
    // in the order given.
    explicit TextWalk(QStringList allowed) : m_allowed(std::move(allowed)) {}

    // Reads the texts of one widget by its kind. The casts do not exclude each other, so a widget
    // passes through every branch that fits. Of line and plain text edits only the placeholder is
    // read, not the contents.
    void widget(QWidget *w)
    {
        add(w, w->toolTip());
        add(w, w->whatsThis());
        if (w->isWindow())
            add(w, w->windowTitle());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(w, l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(w, b->text());
        if (auto *g = qobject_cast<QGroupBox *>(w))
            add(w, g->title());
        if (auto *e = qobject_cast<QLineEdit *>(w))
            add(w, e->placeholderText());
        if (auto *e = qobject_cast<QPlainTextEdit *>(w))
            add(w, e->placeholderText());
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i) {
                add(w, c->itemText(i));
                add(w, c->itemData(i, Qt::DisplayRole).toString());
                add(w, c->itemData(i, Qt::ToolTipRole).toString());
            }
        }
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem *h = t->horizontalHeaderItem(c))
                    add(w, h->text());
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (QTableWidgetItem *i = t->item(r, c))
                        add(w, i->text());
        }
        if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                add(w, t->tabText(i));
                add(w, t->tabToolTip(i));
            }
        }
        if (auto *m = qobject_cast<QMessageBox *>(w)) {
            add(w, m->text());
            add(w, m->informativeText());
            add(w, m->detailedText());
        }
        for (QAction *a : w->actions())
            action(w, a);
    }

    // The menu a right click opens, whether shown with exec() or popup(); closed again.
    void contextMenu(QWidget *w)
    {
        if (!w->isVisible() || w->contextMenuPolicy() == Qt::NoContextMenu)
            return;
        bool looked = false;
        auto look = [this, &looked] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menuTree(menu);
                menu->close();
            }
            looked = true;
        };
        // Queued before the event goes out, because a menu shown with exec() keeps sendEvent()
        // from returning: its own event loop then runs the timer, and look() reads and closes the
        // menu, which ends exec().
        QTimer::singleShot(0, w, look);
        const QPoint at = w->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
        // When nothing blocked in sendEvent(), the timer has not fired yet. Waiting for it here
        // also keeps looked, which the lambda holds by reference, alive until the call has been
        // made.
        QTRY_VERIFY(looked);
        look();  // a menu shown with popup() is up only now
    }

    void window(QWidget *root)
    {
        // findChildren() reaches hidden children too, so pages and dialogs not on screen are read
        // as well; the loop below adds visible windows that are not descendants of root.
        QList<QWidget *> all{root};
        all += root->findChildren<QWidget *>();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != root && w->isVisible() && !all.contains(w)) {
                all << w;
                all += w->findChildren<QWidget *>();
            }
        // Every widget is read before the first right click: widget() runs no event loop, so the
        // plain pointers in all stay good for this pass.
        for (QWidget *w : std::as_const(all))
            widget(w);
        // A menu closed before the walk is deleted while the walk waits for the next one.
        const QList<QPointer<QWidget>> guarded(all.cbegin(), all.cend());
        // A guarded pointer turns null when its widget is deleted, which the test of w catches.
        // Widgets inside a message box get no right click; their texts were read in the pass
        // above.
        for (const QPointer<QWidget> &w : guarded)
            if (w && !qobject_cast<QMessageBox *>(w->window()))
                contextMenu(w);
    }

    QStringList chinese() const { return m_chinese; }
    int seen() const { return m_seen; }

private:
    // action() and menuTree() call each other, so submenus are followed down until an action has
    // no menu. An action without a tooltip of its own returns its text there, which then counts
    // twice in m_seen.
    void action(QObject *owner, QAction *a)
    {
        add(owner, a->text());
        add(owner, a->toolTip());
        add(owner, a->statusTip());
        if (a->menu())
            menuTree(a->menu());
    }
    void menuTree(QMenu *menu)
    {
        add(menu, menu->title());
        for (QAction *a : menu->actions())
            action(menu, a);
    }
    // Takes a copy to cut the allowed texts from, while shown keeps the whole for the report. With
    // "温度" allowed, "温度 (°C)" leaves " (°C)" and passes; "读取 温度" leaves "读取 " and is listed in
    // full.
    void add(const QObject *o, QString text)
    {
        if (text.isEmpty())
            return;
        ++m_seen;
        const QString shown = text;
        for (const QString &allowed : m_allowed)
            text.remove(allowed);
        if (std::any_of(text.cbegin(), text.cend(), isChinese))
            m_chinese << where(o) + QStringLiteral(": ") + shown;
    }

    QStringList m_allowed;
    QStringList m_chinese;
    int m_seen = 0;
};

const char kMissingAttribute[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<KAVREL appName=\"设备\" web=\"https://example.com/\">\n"
    "  <COMM Port=\"COM2\" Baud=\"9600\"/>\n"
    "  <NODE node1=\"说明一\" node2=\"说明二\" node3=\"说明三\"/>\n"
    "  <GROUP_DYNC><PAGE caption=\"参数\"><ITEM caption=\"温度\" addr=\"1\"/></PAGE></GROUP_DYNC>\n"
    "  <GROUP_FIX/>\n"
    "</KAVREL>\n";

struct Situation
{
    const char *name;
    bool example;  // the example's config and banner beside the window
    // With example true it gets a window already started; otherwise it runs before start(), so
    // f.form is still null and it can only prepare the folder.
    std::function<void(PeerForm &)> reach;
    // The rows "idle" and "connected" keep the default true and are exempted by name in
    // noChineseOfItsOwn().
    bool message = true;  // the situation ends with a message box
};

// Edits the first parameter box of the shown 动态指令 page and picks the entry of the page's menu.
void chooseParamSetEntry(PeerForm &f, const QString &entry)
{
    auto *pages = f.child<FlowTabWidget>("pg_DYNC");
    QVERIFY(pages);
    QLineEdit *box = nullptr;
    for (QLineEdit *e : pages->findChildren<QLineEdit *>())
        if (e->isVisible() && !box)
            box = e;
    QVERIFY(box);
    // Selected first, so that the typed 7 replaces what the box held instead of joining it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("7"));  // typed: a text set by the program counts as read
    QWidget *tab = pages->tabButton(pages->currentIndex());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), tab->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(tab, &event);
    QMenu *menu = f.form->findChild<QMenu *>(QStringLiteral("paramSetMenu"));
    QVERIFY(menu);
    QAction *found = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == entry)
            found = a;
    menu->close();
    QVERIFY2(found, qPrintable(entry));
    found->trigger();
}

const QList<Situation> &situations()
{
    // Built once and kept for the whole run: the data rows hold indexes into this list, and the
    // test keeps a reference to an element.
    static const QList<Situation> list = {
        {"idle", true, [](PeerForm &) {}},
        {"connected", true,
         [](PeerForm &f) {
             QVERIFY(f.peer.start());
             QVERIFY(f.connectTo(f.peer.slavePath()));
         }},
        {"device lost", true,
         [](PeerForm &f) {
             QVERIFY(f.peer.start());
             QVERIFY(f.connectTo(f.peer.slavePath()));
             QVERIFY(f.peer.hangUp());
             QTRY_COMPARE(f.messages().size(), 1);
         }},
        {"no config, no banner", false, [](PeerForm &) {}},
        {"config without an attribute", false,
         [](PeerForm &f) { f.writeFile(QStringLiteral("config.xml"), kMissingAttribute); }},
        {"config not XML", false, [](PeerForm &f) { f.writeFile(QStringLiteral("config.xml"), "<KAVREL"); }},
        {"baud not a number", true,
         [](PeerForm &f) {
             f.child<QComboBox>("cbb_Baud")->setEditText(QStringLiteral("abc"));
             QVERIFY(!f.connectTo(QStringLiteral("/dev/null")));
         }},
        {"baud zero", true,
         [](PeerForm &f) {
             f.child<QComboBox>("cbb_Baud")->setEditText(QStringLiteral("0"));
             QVERIFY(!f.connectTo(QStringLiteral("/dev/null")));
         }},
        {"port missing", true, [](PeerForm &f) { QVERIFY(!f.connectTo(QStringLiteral("/dev/serialdesk-no-such-tty"))); }},
        {"empty value written", true,
         [](PeerForm &f) { QTest::mouseClick(f.rowButton(QStringLiteral("Write"), 1), Qt::LeftButton); }},
        {"value with a blank", true,
         [](PeerForm &f) {
             QPushButton *write = f.rowButton(QStringLiteral("Write"), 1);
             QVERIFY(write);
             // Several rows may share the address, and rowButton() returns the button of the last;
             // filling every box makes sure the clicked row has the value with the blank.
             for (QLineEdit *box : paramEdits(*f.form, 1))
                 box->setText(QStringLiteral("1 2"));
             QTest::mouseClick(write, Qt::LeftButton);
         }},
        // The windows and states the context menus lead to.
        {"trend window", true,
         [](PeerForm &f) {
             QVERIFY(f.form->valueHistory()->openTrend(0));
             QTRY_VERIFY(f.form->valueHistory()->trendWindow(0)->isVisible());
         },
         false},
        {"recording", true,
         [](PeerForm &f) {
             QVERIFY(f.form->valueHistory()->startRecording(f.dir.filePath(QStringLiteral("values.csv"))));
             QVERIFY(f.form->trafficRecorder()->startLog(f.dir.filePath(QStringLiteral("traffic.txt"))));
         },
         false},
        {"parameters to write", true,
         [](PeerForm &f) {
             QVERIFY(f.peer.start());
             QVERIFY(f.connectTo(f.peer.slavePath()));
             // The entry is found by its English caption, so this depends on the translators
             // installed in initTestCase().
             chooseParamSetEntry(f, QStringLiteral("Write this page…"));
             QTRY_VERIFY2(f.form->findChild<QDialog *>(QStringLiteral("paramSetPreview")),
                          qPrintable(f.messages().join(QLatin1Char('\n'))));
         },
         false},
        {"parameters not answered", true,
         [](PeerForm &f) {
             QVERIFY(f.peer.start());
             QVERIFY(f.connectTo(f.peer.slavePath()));
             chooseParamSetEntry(f, QStringLiteral("Read this page"));
             // Nothing tells the peer to send, so the read stays without an answer; the limit of
             // 30 s replaces the default 5 s to give the window time to give up.
             QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 30000);
         }},
    };
    return list;
}

} // namespace

class TestEnglishWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noChineseOfItsOwn_data();
    void noChineseOfItsOwn();
};

void TestEnglishWindow::initTestCase()
{
    // Done once before any window is built, so that windows make their captions in English; the
    // "Write" lookups and connectTo() rely on it.
    QVERIFY(installUiTranslators(qApp, UiLanguage::English));
}

void TestEnglishWindow::noChineseOfItsOwn_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < situations().size(); ++i)
        QTest::newRow(situations()[i].name) << i;
}

void TestEnglishWindow::noChineseOfItsOwn()
{
    QFETCH(int, index);
    const Situation &s = situations()[index];
    PeerForm f;
    if (s.example) {
        f.copyExample(QStringLiteral("config.xml"));
        f.copyExample(QStringLiteral("banner.jpg"));
        f.start();
        s.reach(f);
    } else {
        s.reach(f);
        f.start();
    }
    // A failed QVERIFY inside reach or a fixture method returns only from that function, so the
    // failure has to be picked up here before the walk.
    if (QTest::currentTestFailed())
        return;
    const QString configFile = f.dir.filePath(QStringLiteral("config.xml"));
    QStringList allowed;
    // Without a config file the list stays empty, and then any Chinese text found counts as the
    // program's own.
    if (QFileInfo::exists(configFile))
        allowed = configTexts(readConfigFile(configFile).config);
    const bool expectMessage = s.message && QByteArray(s.name) != "idle" && QByteArray(s.name) != "connected";
    // A box may come up only after reach has returned, and the walk lists the widgets that exist
    // when it starts.
    if (expectMessage)
        QTRY_VERIFY(!f.messages().isEmpty());

    TextWalk walk(allowed);
    walk.window(f.form.get());
    // A walk that read nothing would find no Chinese either and pass the next check; asking for
    // more than 20 texts rules that out.
    QVERIFY2(walk.seen() > 20, "the walk found the window's texts");
    QVERIFY2(walk.chinese().isEmpty(), qPrintable(walk.chinese().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestEnglishWindow)
#include "test_english_window.moc"
