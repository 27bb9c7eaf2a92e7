#include "about/self_test.h"
#include "app/addresses.h"
#include "support/http_test_server.h"
#include "support/test_main.h"
#include "update/update_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

using platform::DialogButton;

namespace {

QByteArray manifest(const QByteArray& version, const QByteArray& free, const QByteArray& description = "What is new.")
{
    return "<?xml version=\"1.0\"?>\n<orelode>\n<CurrentVersion>" + version + "</CurrentVersion>\n<Description>"
           + description + "</Description>\n<Free>" + free + "</Free>\n</orelode>\n";
}

const QString kError = QStringLiteral("There was a communication error with the website. Please try again later. (Code: %1)");
const QString kFreePrompt = QStringLiteral(
    "Version 2.4.0 is now available. (You are using version 2.3.0.) This is a free upgrade. Would you like to "
    "automatically download this update (using your web browser)?");
const QString kPaidPrompt = QStringLiteral(
    "Version 2.2.9 is now available. (You are using version 2.3.0.) This is a paid upgrade. Would you like to "
    "automatically download the trial version (using your web browser)?");

// What a real message box of the desktop showed: its labels as the person
// sees them.
struct Shown {
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    QString informative;
    Qt::TextFormat informativeFormat = Qt::AutoText;
};

// Runs `open`, which shows a message box through the real desktop, reads the
// box's labels once it is up and dismisses it.
Shown showReal(const std::function<void()>& open)
{
    FakeDesktop& fake = fakeDesktop();
    platform::setDesktop(nullptr);
    Shown shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.text = label->text();
            shown.textFormat = label->textFormat();
        }
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            shown.informative = label->text();
            shown.informativeFormat = label->textFormat();
        }
        box->reject();
    });
    poll.start(10);
    open();
    platform::setDesktop(&fake);
    return shown;
}

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void goToWebsiteLeavesTheWindowOpen();
    void descriptionsShowExactly_data();
    void descriptionsShowExactly();
    void cancelAbandonsTheRequest();
    void selfTestStartsTheCheckAndGoesAway();

private:
    updateWindow* startCheck();

    HttpTestServer server;
};

void TestUpdate::initTestCase()
{
    fakeDesktop().versionInfo = {2, 3, 0, QStringLiteral("2.3.0"), QStringLiteral("2.3.0 (test build)")};
    qputenv("ORELODE_MANIFEST_URL", server.url(QStringLiteral("/Updates/orelode.xml")).toEncoded());
    updateWindow::setTimeout(400);
    App::instance()->start();
}

void TestUpdate::init()
{
    fakeDesktop().messages.clear();
    fakeDesktop().dialogs.clear();
    fakeDesktop().dialogAnswers.clear();
    fakeDesktop().urls.clear();
    fakeDesktop().beeps = 0;
    server.respond({});
}

void TestUpdate::cleanup()
{
    if (updateWindow* u = updateWindow::existing())
        u->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

updateWindow* TestUpdate::startCheck()
{
    // Shown without a modal loop of its own so the test can watch it; the
    // self-test test below goes the modal way.
    updateWindow* u = updateWindow::shared();
    u->show();
    return u;
}

void TestUpdate::outcomes_data()
{
    QTest::addColumn<HttpTestServer::Response>("response");
    QTest::addColumn<int>("answer"); // to the prompt: Action, Cancel
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("prompt"); // empty: no prompt
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<int>("beeps");

    using R = HttpTestServer::Response;
    const QString download = Addresses::download().toString();
    const QStringList current{QStringLiteral("You are using the current version. No update is available.")};
    QTest::newRow("current") << R{HttpTestServer::http(200, manifest("2.3", "Yes"))} << 0 << current << QString()
                             << QStringList() << 0;
    QTest::newRow("newer, free, cancelled") << R{HttpTestServer::http(200, manifest("2.4.0", "Yes"))}
                                            << int(DialogButton::Cancel) << QStringList() << kFreePrompt
                                            << QStringList() << 0;
    QTest::newRow("older, paid, accepted") << R{HttpTestServer::http(200, manifest("2.2.9", "No"))}
                                           << int(DialogButton::Action) << QStringList() << kPaidPrompt
                                           << QStringList{download} << 0;
    QTest::newRow("empty page: nothing shown") << R{HttpTestServer::http(200, {})} << 0 << QStringList() << QString()
                                               << QStringList() << 0;
    QTest::newRow("404 with a body is a page")
        << R{HttpTestServer::http(404, "<html><body>Not Found</body></html>")} << int(DialogButton::Cancel)
        << QStringList()
        << QStringLiteral("Version  is now available. (You are using version 2.3.0.) This is a paid upgrade. Would "
                          "you like to automatically download the trial version (using your web browser)?")
        << QStringList() << 0;
    QTest::newRow("10 MB: the first 64 KiB are the page")
        << R{HttpTestServer::http(200, manifest("2.3.0", "Yes") + QByteArray(10 << 20, 'x'))} << 0 << current
        << QString() << QStringList() << 0;
    QTest::newRow("never answers") << R{{}, 0, 0, true} << 0 << QStringList{kError.arg(5)} << QString()
                                   << QStringList() << 1;
    QTest::newRow("closes mid-body")
        << R{QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<CurrentVersion>2.3")} << 0
        << QStringList{kError.arg(2)} << QString() << QStringList() << 1;
    QTest::newRow("garbage headers") << R{QByteArray("garbage\r\n\r\n")} << 0 << QStringList{kError.arg(2)}
                                     << QString() << QStringList() << 1;
    QTest::newRow("redirect loop")
        << R{HttpTestServer::http(302, {}, "Location: /Updates/orelode.xml\r\n")} << 0
        << QStringList{kError.arg(10)} << QString() << QStringList() << 1;
    QTest::newRow("slow, byte by byte, past the deadline")
        << R{HttpTestServer::http(200, manifest("2.3.0", "Yes")), 1, 50} << 0 << QStringList{kError.arg(5)}
        << QString() << QStringList() << 1;
}

void TestUpdate::outcomes()
{
    QFETCH(HttpTestServer::Response, response);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(QString, prompt);
    QFETCH(QStringList, urls);
    QFETCH(int, beeps);
    server.respond(response);
    fakeDesktop().dialogAnswers.push_back(DialogButton(answer));

    updateWindow* u = startCheck();
    QCOMPARE(u->StaticText1->text(), QStringLiteral("Checking for updates..."));
    QCOMPARE(u->ProgressBar1->maximum(), 0); // running without end
    QTRY_VERIFY_WITH_TIMEOUT(!updateWindow::existing(), 10000);

    QCOMPARE(fakeDesktop().messages, messages);
    QCOMPARE(fakeDesktop().dialogs.empty() ? QString() : fakeDesktop().dialogs.front().message, prompt);
    QCOMPARE(fakeDesktop().urls, urls);
    QCOMPARE(fakeDesktop().beeps, beeps);
    QVERIFY(server.requests >= 1);
}

void TestUpdate::goToWebsiteLeavesTheWindowOpen()
{
    server.respond({HttpTestServer::http(200, manifest("2.4.0", "Yes", ""))});
    fakeDesktop().dialogAnswers.push_back(DialogButton::Alternate);
    updateWindow* u = startCheck();
    QTRY_VERIFY(!fakeDesktop().dialogs.empty());
    const platform::MessageDialog& prompt = fakeDesktop().dialogs.front();
    QCOMPARE(prompt.title, QStringLiteral("New version available!"));
    QCOMPARE(prompt.alternateCaption, QStringLiteral("Go to Website"));
    QCOMPARE(prompt.explanation, QString());
    QCOMPARE(fakeDesktop().urls, QStringList{Addresses::website().toString()});
    QCOMPARE(updateWindow::existing(), u);
    QCOMPARE(u->StaticText1->text(), QStringLiteral("Checking for updates..."));
    QVERIFY(u->ProgressBar1->isHidden());
    QTest::mouseClick(u->PushButton1, Qt::LeftButton);
    QVERIFY(!updateWindow::existing());
}

void TestUpdate::descriptionsShowExactly_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("ampersand") << QStringLiteral("Fixes & speed-ups");
    QTest::newRow("entities stay as typed") << QStringLiteral("Use &lt;b&gt; for bold &amp; &#65; &nbsp;&copy;");
    QTest::newRow("markup") << QStringLiteral("<b>Big</b> <img src=\"http://evil.example/x.png\"> "
                                              "<a href=\"http://evil.example/\">click</a> &amp; more");
    QTest::newRow("brackets and quotes") << QStringLiteral("a < b > c, \"double\" and 'single' quotes");
    QTest::newRow("line breaks and blanks") << QStringLiteral("  Line one\nLine two\n\n\tLine four  ");
}

void TestUpdate::descriptionsShowExactly()
{
    QFETCH(QString, description);
    server.respond({HttpTestServer::http(200, manifest("9.0.0", "No", description.toUtf8()))});
    fakeDesktop().dialogAnswers.push_back(DialogButton::Action);
    startCheck();
    QTRY_VERIFY(!updateWindow::existing());
    QCOMPARE(fakeDesktop().dialogs.front().explanation, description);
    QCOMPARE(fakeDesktop().urls, QStringList{Addresses::download().toString()}); // never the manifest's

    // The real boxes show the very characters, in every label, whatever
    // they look like.
    platform::MessageDialog prompt;
    prompt.title = QStringLiteral("New version available!");
    prompt.message = description;
    prompt.explanation = description;
    const Shown asPrompt = showReal([&] { platform::desktop().messageDialog(nullptr, prompt); });
    QCOMPARE(asPrompt.text, description);
    QCOMPARE(asPrompt.textFormat, Qt::PlainText);
    QCOMPARE(asPrompt.informative, description);
    QCOMPARE(asPrompt.informativeFormat, Qt::PlainText);

    const Shown asMessage = showReal([&] { platform::desktop().messageBox(nullptr, description); });
    QCOMPARE(asMessage.text, description);
    QCOMPARE(asMessage.textFormat, Qt::PlainText);

    const Shown asError = showReal([&] { platform::desktop().reportError(description); });
    QCOMPARE(asError.text, description);
    QCOMPARE(asError.textFormat, Qt::PlainText);
}

void TestUpdate::cancelAbandonsTheRequest()
{
    server.respond({{}, 0, 0, true}); // silent while the person waits
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        updateWindow* u = startCheck();
        QTRY_COMPARE(server.requests > 0, true);
        QTest::keyClick(u, key);
        QVERIFY(!updateWindow::existing());
    }
    QTest::qWait(1000); // past every time-out: nothing more may happen
    QCOMPARE(fakeDesktop().messages, QStringList());
    QCOMPARE(fakeDesktop().beeps, 0);
}

void TestUpdate::selfTestStartsTheCheckAndGoesAway()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    selfTest* test = selfTest::existing();
    QVERIFY(test);
    int selfTests = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        selfTests += qobject_cast<selfTest*>(w) && w->isVisible();
    QCOMPARE(selfTests, 1);
    QCOMPARE(test->StaticText2->text(), QStringLiteral("2.3.0 (test build)"));
    QCOMPARE(test->windowTitle(), QStringLiteral("Self Test"));
    QCOMPARE(test->size(), QSize(231, 102));

    // The server stays silent: while the modal update window waits, the
    // self-test window is already gone. Then the person cancels.
    server.respond({{}, 0, 0, true});
    bool goneWhileWaiting = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (updateWindow* u = updateWindow::existing(); u && u->isVisible() && server.requests > 0) {
            goneWhileWaiting = !selfTest::existing();
            u->PushButton1->click();
        }
    });
    poll.start(20);
    QTest::keyClick(test, Qt::Key_Return); // presses Check for Updates; returns when the check ends
    poll.stop();
    QVERIFY(goneWhileWaiting);
    QVERIFY(!selfTest::existing());
    QVERIFY(!updateWindow::existing());
}

ORELODE_TEST_MAIN(TestUpdate)
#include "tst_update.moc"
