#pragma once

// Every window the program builds, opened the way the program opens it, for
// the tests that look at all of them (names for screen readers, captions and
// their colours). The update check asks the address in ORELODE_MANIFEST_URL:
// a test that opens the update window points it at a server that takes the
// request and never answers, so the window stays as it is while it is looked at.

#include "about/about_box.h"
#include "about/self_test.h"
#include "app/app.h"
#include "help/help.h"
#include "mining/occurrence_plot.h"
#include "mining/occurrences_window.h"
#include "mining/window1.h"
#include "platform/desktop.h"
#include "platform/widgets.h"
#include "support/fake_desktop.h"
#include "support/window1_helpers.h"
#include "update/update_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

// A window while it is open: the test looks at it through this.
using Visit = std::function<void(QWidget* window)>;
// Opens a window the way the program does, visits it and closes it again.
using Opener = std::function<void(const Visit& visit)>;

struct WindowOpening {
    const char* name; // the data row's name
    Opener open;
};

Q_DECLARE_METATYPE(Opener)

namespace window_openers {

// A text for the main window with "ab" in it, as a file's text begins.
inline QString sampleText()
{
    QString text(5, QLatin1Char('\n'));
    for (int i = 1; i <= 20; ++i)
        text += i % 5 == 0 ? QStringLiteral("xab %1 zab\n").arg(i) : QStringLiteral("line %1\n").arg(i);
    return text;
}

inline QByteArray newerManifest()
{
    return "<?xml version=\"1.0\"?>\n<orelode>\n<CurrentVersion>9.0.0</CurrentVersion>\n"
           "<Description>What is new.</Description>\n<Free>Yes</Free>\n</orelode>\n";
}

// Opens a window of the desktop's own (a message box, a question) with the
// real desktop in place of the fake one, visits it and dismisses it.
inline void visitRealDialog(const std::function<void()>& open, const Visit& visit)
{
    FakeDesktop& fake = fakeDesktop();
    platform::setDesktop(nullptr);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        poll.stop();
        visit(dialog);
        dialog->close();
    });
    poll.start(10);
    open();
    platform::setDesktop(&fake);
}

// Closes every window but the main one, which stays for the whole run.
inline void closeSecondaryWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != Window1::existing() && window->isVisible())
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace window_openers

// The windows in the states worth looking at.
inline std::vector<WindowOpening> everyWindow()
{
    using namespace window_openers;
    const auto window = [](QWidget* w, const Visit& visit) {
        QVERIFY(QTest::qWaitForWindowExposed(w));
        visit(w);
    };
    const auto mainWindow = [] {
        Window1* w = Window1::shared();
        w->EditField1->setPlainText(sampleText());
        w->strings[2]->setText(QStringLiteral("ab"));
        w->strings[16]->setText(QStringLiteral("line"));
        return w;
    };
    const auto occurrences = [=] {
        Window1* w = mainWindow();
        chooseFromMenuOf(w->strings[2], QStringLiteral("ShowOccurrences"));
        return w->findChild<OccurrencesWindow*>();
    };
    const auto plot = [=] {
        Window1* w = mainWindow();
        chooseFromMenuOf(w->hits[0], QStringLiteral("PlotOccurrences"));
        return w->findChild<OccurrencePlot*>();
    };

    return {
        {"main window", [=](const Visit& visit) { window(mainWindow(), visit); }},
        {"main window, Start Mining pressed",
         [=](const Visit& visit) {
             Window1* w = mainWindow();
             QTest::mouseClick(w->StartMining, Qt::LeftButton);
             window(w, visit);
         }},
        {"main window, the file changed on disk",
         [=](const Visit& visit) {
             Window1* w = mainWindow();
             QTemporaryDir dir;
             QFile file(dir.filePath(QStringLiteral("text.txt")));
             QVERIFY(file.open(QIODevice::WriteOnly));
             file.write(sampleText().mid(5).toUtf8());
             file.close();
             w->importTextFile(file.fileName());
             QVERIFY(QTest::qWaitFor([w] { return !w->importing(); }, 60000));
             QVERIFY(file.open(QIODevice::Append));
             file.write("more\n");
             file.close();
             QTRY_VERIFY(w->FileChanged->isVisible());
             window(w, visit);
             // The file goes with the folder: watched no more.
             w->Reset_Action();
         }},
        {"Help",
         [=](const Visit& visit) {
             App::instance()->dispatchMenuCommand(QStringLiteral("HelpShow"));
             window(Help::existing(), visit);
         }},
        {"About",
         [=](const Visit& visit) {
             App::instance()->dispatchMenuCommand(QStringLiteral("OrelodeHelpAbout"));
             window(AboutBox::existing(), visit);
         }},
        {"self test",
         [=](const Visit& visit) {
             App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
             window(selfTest::existing(), visit);
         }},
        {"update, checking",
         [=](const Visit& visit) {
             updateWindow* u = updateWindow::shared();
             u->show();
             window(u, visit);
         }},
        {"update, newer version offered",
         [=](const Visit& visit) {
             updateWindow* u = updateWindow::shared();
             u->show();
             // Go to Website leaves the window open.
             fakeDesktop().dialogAnswers = {platform::DialogButton::Alternate};
             u->hp_PageReceived(QString::fromUtf8(newerManifest()));
             window(u, visit);
         }},
        {"occurrences",
         [=](const Visit& visit) {
             OccurrencesWindow* list = occurrences();
             QVERIFY(list);
             window(list, visit);
         }},
        {"occurrences, filtered, sort list open",
         [=](const Visit& visit) {
             OccurrencesWindow* list = occurrences();
             QVERIFY(list);
             QVERIFY(QTest::qWaitForWindowExposed(list));
             // The filter's clear button shows with a filter; the sort orders
             // show as a list of their own.
             QTest::keyClicks(list->Filter, QStringLiteral("x"));
             list->Sort->showPopup();
             QVERIFY(list->Sort->view()->isVisible());
             window(list, visit);
             list->Sort->hidePopup();
         }},
        {"occurrences, text changed",
         [=](const Visit& visit) {
             OccurrencesWindow* list = occurrences();
             QVERIFY(list);
             Window1::shared()->EditField1->setPlainText(QStringLiteral("ab"));
             QVERIFY(list->Changed->isVisible());
             window(list, visit);
         }},
        {"plot",
         [=](const Visit& visit) {
             OccurrencePlot* p = plot();
             QVERIFY(p);
             window(p, visit);
         }},
        {"plot, text changed",
         [=](const Visit& visit) {
             OccurrencePlot* p = plot();
             QVERIFY(p);
             Window1::shared()->EditField1->setPlainText(QStringLiteral("ab"));
             QVERIFY(p->findChild<QLabel*>(QStringLiteral("Stale"))->isVisible());
             window(p, visit);
         }},
        {"progress window",
         [=](const Visit& visit) {
             QProgressDialog* progress =
                 platform::progressWindow(Window1::shared(), "Progress", QStringLiteral("Opening the file\u2026"));
             platform::showProgress(progress, Qt::NonModal);
             window(progress, visit);
             delete progress;
         }},
        {"message box",
         [=](const Visit& visit) {
             visitRealDialog(
                 [] { platform::desktop().messageBox(Window1::shared(), QStringLiteral("Something to say.")); }, visit);
         }},
        {"question",
         [=](const Visit& visit) {
             platform::MessageDialog question;
             question.title = QStringLiteral("A question");
             question.message = QStringLiteral("Go on?");
             question.explanation = QStringLiteral("Why one would.");
             question.alternateCaption = QStringLiteral("Another Way");
             visitRealDialog([&] { platform::desktop().messageDialog(Window1::shared(), question); }, visit);
         }},
    };
}
