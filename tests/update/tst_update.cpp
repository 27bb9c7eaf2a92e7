/*
 * Drives the update window against a local HTTP server and checks what the person would see: the
 * messages, the prompt, the addresses opened and the beeps. A fake desktop records these and
 * answers prompts from a queue, so a test first sets the server's response and the queued answer,
 * then starts the check and waits for the window to close or a prompt to appear. Where the look of
 * a real message box matters, the real desktop is swapped in and a timer reads and dismisses the
 * box from inside its own event loop. The server, the fake desktop and the address configuration
 * are shared by all the tests, and are put back to a known state before each data row.
 */
#include "about/self_test.h"
#include "platform/addresses.h"
#include "support/http_test_server.h"
#include "support/test_main.h"
#include "update/update_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

using platform::DialogButton;

namespace {

// The values go in as they are, with no escaping, so a description holding "<b>" or "&lt;" reaches
// the program as those very bytes. An empty version gives an element with nothing in it.
QByteArray manifest(const QByteArray& version, const QByteArray& free, const QByteArray& description = "What is new.")
{
    return "<?xml version=\"1.0\"?>\n<orelode>\n<CurrentVersion>" + version + "</CurrentVersion>\n<Description>"
           + description + "</Description>\n<Free>" + free + "</Free>\n</orelode>\n";
}

// The code filled in is a network error number, as the notAManifest rows below show with
// QNetworkReply::UnknownContentError.
const QString kError = QStringLiteral("There was a communication error with the website. Please try again later. (Code: %1)");
// Compared whole with the recorded prompt. The 2.3.0 in it is the version that initTestCase()
// gives the fake desktop, so the two must change together.
const QString kFreePrompt = QStringLiteral(
    "Version 2.4.0 is now available. (You are using version 2.3.0.) This is a free upgrade. Would you like to "
    "automatically download this update (using your web browser)?");
const QString kNoManifest =
    QStringLiteral("This copy of Orelode was built without an address for updates, so it cannot check for them.");
const QString kNoDownload = QStringLiteral(
    "This copy of Orelode was built without the address of its download page, so it cannot open it.");
const QString kNoWebsite =
    QStringLiteral("This copy of Orelode was built without the address of its web site, so it cannot open it.");

// A build with real addresses; the manifest's comes from the environment.
const Addresses::Configuration kConfigured{QStringLiteral("https://www.pellmoor.net/"), {},
                                           QStringLiteral("https://www.pellmoor.net/orelode/"),
                                           QStringLiteral("mailto:tobrin@pellmoor.net"),
                                           QStringLiteral("https://store.pellmoor.net/"), QStringLiteral("ORELODE1")};

// The offered 2.2.9 is lower than the running 2.3.0: a version is offered here for being
// different, not for being higher.
const QString kPaidPrompt = QStringLiteral(
    "Version 2.2.9 is now available. (You are using version 2.3.0.) This is a paid upgrade. Would you like to "
    "automatically download the trial version (using your web browser)?");

// What a real message box of the desktop showed: its labels as the person
// sees them.
struct Shown {
    QString text;
    // The default differs from the PlainText the tests expect, so a label that was not found fails
    // the format comparison instead of passing unnoticed.
    Qt::TextFormat textFormat = Qt::AutoText;
    QString informative;
    Qt::TextFormat informativeFormat = Qt::AutoText;
};

// Runs `open`, which shows a message box through the real desktop, reads the
// box's labels once it is up and dismisses it.
Shown showReal(const std::function<void()>& open)
{
    // The fake is kept by reference so that the same object, with what it has recorded and queued,
    // can be put back once the real box is gone.
    FakeDesktop& fake = fakeDesktop();
    platform::setDesktop(nullptr);
    Shown shown;
    QTimer poll;
    // open() does not return while the box is up, so the box is read from this timer, which fires
    // in the box's own event loop. Capturing by reference works because shown and poll both
    // outlive open().
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        // The two object names are the ones Qt gives the labels inside a QMessageBox. A box
        // without informative text may lack the second label, and its fields then keep their
        // defaults.
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.text = label->text();
            shown.textFormat = label->textFormat();
        }
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            shown.informative = label->text();
            shown.informativeFormat = label->textFormat();
        }
        // Ends the box's event loop, which lets open() return.
        box->reject();
    });
    // The timer has to run before open() is called, since nothing after that call is reached until
    // the box is dismissed.
    poll.start(10);
    open();
    platform::setDesktop(&fake);
    return shown;
}

} // namespace

// QtTest runs every private slot as a test, except the four set-up and clean-up slots and those
// ending in _data, which fill the rows for the test of the same name. init() and cleanup() run
// around each row, not just around each test.
class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void goToWebsiteLeavesTheWindowOpen();
    void descriptionsShowExactly_data();
    void descriptionsShowExactly();
    void cancelAbandonsTheRequest();
    void addressRule_data();
    void addressRule();
    void withoutManifestAddress_data();
    void withoutManifestAddress();
    void promptWithoutAddress_data();
    void promptWithoutAddress();
    void selfTestStartsTheCheckAndGoesAway();
    void promptFitsTheScreen_data();
    void promptFitsTheScreen();

private:
    // Kept out of the slots so that QtTest does not run it as a test.
    updateWindow* startCheck();

    // One server serves the whole run. A test that expects no request saves the request count
    // first and compares with that, rather than with zero.
    HttpTestServer server;
};

void TestUpdate::initTestCase()
{
    fakeDesktop().versionInfo = {2, 3, 0, QStringLiteral("2.3.0"), QStringLiteral("2.3.0 (test build)")};
    Addresses::setConfiguration(&kConfigured);
    App::instance()->start();
}

void TestUpdate::cleanupTestCase()
{
    Addresses::setConfiguration(nullptr);
}

// Undoes whatever the previous row changed: some tests install a configuration of their own, and
// one removes the environment variable.
void TestUpdate::init()
{
    Addresses::setConfiguration(&kConfigured);
    // kConfigured leaves the manifest address empty, so this variable is what leads the check to
    // the test server.
    qputenv("ORELODE_MANIFEST_URL", server.url(QStringLiteral("/Updates/orelode.xml")).toEncoded());
    fakeDesktop().messages.clear();
    fakeDesktop().dialogs.clear();
    // outcomes() queues an answer even for rows without a prompt. Left in the queue, it would
    // answer the first prompt of a later row.
    fakeDesktop().dialogAnswers.clear();
    fakeDesktop().urls.clear();
    fakeDesktop().beeps = 0;
    server.respond({});
}

void TestUpdate::cleanup()
{
    // Closes a window that a row leaves open on purpose, as after Go to Website, or because a
    // comparison failed half-way.
    if (updateWindow* u = updateWindow::existing())
        u->close();
    // Objects handed to deleteLater() go when an event loop gets to them. Sending those events
    // here makes sure they are gone before the next row starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

updateWindow* TestUpdate::startCheck()
{
    // Shown without a modal loop of its own so the test can watch it; the
    // self-test test below goes the modal way. A silent server gives up soon.
    updateWindow* u = updateWindow::shared();
    // Set before the window is shown, so that the short limit is in force by the time the test
    // starts waiting. At 400 ms the silent-server row ends well inside the 10 seconds that
    // outcomes() allows.
    u->hp->setTimeout(std::chrono::milliseconds(400));
    u->show();
    return u;
}

void TestUpdate::outcomes_data()
{
    QTest::addColumn<HttpTestServer::Response>("response");
    // Rows that expect no prompt hold 0; their queued answer goes unused and init() drops it.
    QTest::addColumn<int>("answer"); // to the prompt: Action, Cancel
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("prompt"); // empty: no prompt
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<int>("beeps");

    using R = HttpTestServer::Response;
    // A _data slot runs before init(), so this address comes from the configuration that
    // initTestCase() installed.
    const QString download = Addresses::download().toString();
    const QStringList current{QStringLiteral("You are using the current version. No update is available.")};
    // The manifest says 2.3 and the program is 2.3.0: the missing last part counts as zero, so the
    // two are the same version.
    QTest::newRow("current") << R{HttpTestServer::http(200, manifest("2.3", "Yes"))} << 0 << current << QString()
                             << QStringList() << 0;
    QTest::newRow("newer, free, cancelled") << R{HttpTestServer::http(200, manifest("2.4.0", "Yes"))}
                                            << int(DialogButton::Cancel) << QStringList() << kFreePrompt
                                            << QStringList() << 0;
    // "No" under Free selects the paid sentence with the trial version, and the Action answer
    // opens the download page.
    QTest::newRow("older, paid, accepted") << R{HttpTestServer::http(200, manifest("2.2.9", "No"))}
                                           << int(DialogButton::Action) << QStringList() << kPaidPrompt
                                           << QStringList{download} << 0;
    // An empty body closes the window without message or beep, unlike the rows below, where a page
    // with content that cannot be read as a manifest is reported.
    QTest::newRow("empty page: nothing shown") << R{HttpTestServer::http(200, {})} << 0 << QStringList() << QString()
                                               << QStringList() << 0;
    // A page that is not a manifest offers nothing: a communication error.
    const QStringList notAManifest{kError.arg(int(QNetworkReply::UnknownContentError))};
    // The body is judged as a page like any other: the code expected is the one for unknown
    // content, the same as for the broken manifests answered with 200.
    QTest::newRow("404 with a body is not a manifest")
        << R{HttpTestServer::http(404, "<html><body>Not Found</body></html>")} << 0 << notAManifest << QString()
        << QStringList() << 1;
    QTest::newRow("empty version") << R{HttpTestServer::http(200, manifest("", "Yes"))} << 0 << notAManifest
                                   << QString() << QStringList() << 1;
    QTest::newRow("version's end tag missing")
        << R{HttpTestServer::http(200, "<CurrentVersion>2.4.0\n<Description>New.</Description>")} << 0
        << notAManifest << QString() << QStringList() << 1;
    // The version is complete here, yet nothing is offered, because the description's end tag
    // never comes.
    QTest::newRow("page cut short in the description")
        << R{HttpTestServer::http(200, "<CurrentVersion>2.4.0</CurrentVersion><Description>New")} << 0
        << notAManifest << QString() << QStringList() << 1;
    // Direction controls in a value never turn the sentence around.
    QTest::newRow("right-to-left override in the version")
        << R{HttpTestServer::http(200, manifest("2.4.0\xe2\x80\xae", "Yes"))} << int(DialogButton::Cancel)
        << QStringList() << kFreePrompt << QStringList() << 0;
    // The bytes are U+2067, U+200F and U+200E in UTF-8, and all three are gone from the expected
    // prompt. The literal is split before "2.4.0" because a hex escape takes in every hex digit
    // that follows, so \x8f would otherwise swallow the 2.
    QTest::newRow("isolates and marks in the version")
        << R{HttpTestServer::http(200, manifest("\xe2\x81\xa7\xe2\x80\x8f" "2.4.0\xe2\x80\x8e", "Yes"))}
        << int(DialogButton::Cancel) << QStringList() << kFreePrompt << QStringList() << 0;
    // The version starts with a Hebrew letter, so it is put between U+2068 and U+2069, which keep
    // its direction from reordering the words around it. The left-to-right versions in the other
    // rows get no such pair.
    QTest::newRow("a right-to-left version stands isolated")
        << R{HttpTestServer::http(200, manifest("\xd7\x90.4", "No"))} << int(DialogButton::Cancel) << QStringList()
        << QStringLiteral("Version \u2068\u05d0.4\u2069 is now available. (You are using version 2.3.0.) This is a "
                          "paid upgrade. Would you like to automatically download the trial version (using your web "
                          "browser)?")
        << QStringList() << 0;
    // The last value makes the server stay silent, so it is the time-out set in startCheck() that
    // ends the request.
    QTest::newRow("never answers") << R{{}, 0, 0, true} << 0 << QStringList{kError.arg(5)} << QString()
                                   << QStringList() << 1;
    QTest::newRow("another host: the error's code")
        << R{HttpTestServer::http(302, {}, "Location: http://localhost:1/Updates/orelode.xml\r\n")} << 0
        << QStringList{kError.arg(11)} << QString() << QStringList() << 1;
    // Filling the sentence with one arg() call after another would replace the %2 and %1 that came
    // in with the version. The expected text has them untouched.
    QTest::newRow("placeholders in the version show as written")
        << R{HttpTestServer::http(200, manifest("2.4%2%1", "Yes"))} << int(DialogButton::Cancel) << QStringList()
        << QStringLiteral("Version 2.4%2%1 is now available. (You are using version 2.3.0.) This is a free upgrade. "
                          "Would you like to automatically download this update (using your web browser)?")
        << QStringList() << 0;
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
    // Read straight after show(), before the event loop has run and any reply could have been
    // handled.
    QCOMPARE(u->StaticText1->text(), QStringLiteral("Checking for updates..."));
    QCOMPARE(u->ProgressBar1->maximum(), 0); // running without end
    // The window closing is the sign that the check is over, so the records are complete when they
    // are compared below.
    QTRY_VERIFY_WITH_TIMEOUT(!updateWindow::existing(), 10000);

    QCOMPARE(fakeDesktop().messages, messages);
    // Without a prompt an empty string is compared, which matches the empty prompt column of such
    // rows.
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
    // Waits for the prompt and not for the window to close, since this answer leaves the window
    // open.
    QTRY_VERIFY(!fakeDesktop().dialogs.empty());
    const platform::MessageDialog& prompt = fakeDesktop().dialogs.front();
    QCOMPARE(prompt.title, QStringLiteral("New version available!"));
    QCOMPARE(prompt.alternateCaption, QStringLiteral("Go to Website"));
    QCOMPARE(prompt.explanation, QString());
    QCOMPARE(fakeDesktop().urls, QStringList{Addresses::website().toString()});
    QCOMPARE(updateWindow::existing(), u);
    QCOMPARE(u->StaticText1->text(), QStringLiteral("Checking for updates..."));
    QVERIFY(u->ProgressBar1->isHidden());
    // With the check over, the same button just closes the window; existing() gives null as soon
    // as the click returns.
    QTest::mouseClick(u->PushButton1, Qt::LeftButton);
    QVERIFY(!updateWindow::existing());
}

void TestUpdate::descriptionsShowExactly_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("ampersand") << QStringLiteral("Fixes & speed-ups");
    // Entities are not decoded anywhere on the way: "&lt;" in the manifest must come out as those
    // four characters, not as "<".
    QTest::newRow("entities stay as typed") << QStringLiteral("Use &lt;b&gt; for bold &amp; &#65; &nbsp;&copy;");
    QTest::newRow("markup") << QStringLiteral("<b>Big</b> <img src=\"http://evil.example/x.png\"> "
                                              "<a href=\"http://evil.example/\">click</a> &amp; more");
    QTest::newRow("brackets and quotes") << QStringLiteral("a < b > c, \"double\" and 'single' quotes");
    // Leading and trailing blanks, the tab and the empty line must all survive, so the description
    // may not be trimmed or have its white space collapsed.
    QTest::newRow("line breaks and blanks") << QStringLiteral("  Line one\nLine two\n\n\tLine four  ");
    QTest::newRow("right-to-left words") << QStringLiteral("\u05d2\u05e8\u05e1\u05d4 2.4: \u0645\u0631\u062d\u0628\u0627");
}

// Tests two stretches separately: from the manifest to the prompt handed to the desktop, and from
// the desktop to the labels of the real boxes.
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
    // The same text goes into both parts, as each has a label of its own with its own format.
    prompt.message = description;
    prompt.explanation = description;
    const Shown asPrompt = showReal([&] { platform::desktop().messageDialog(nullptr, prompt); });
    QCOMPARE(asPrompt.text, description);
    // QLabel::text() returns the string it was given even when it draws it as rich text, so equal
    // text alone proves nothing. The format shows that "<b>" appears as characters and not as bold
    // type.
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
    // A request still alive would run into its 400 ms limit within this second and leave a message
    // and a beep behind.
    QTest::qWait(1000); // past every time-out: nothing more may happen
    QCOMPARE(fakeDesktop().messages, QStringList());
    QCOMPARE(fakeDesktop().beeps, 0);
}

void TestUpdate::addressRule_data()
{
    QTest::addColumn<QString>("address");
    // True where the address counts as a real one that the program may use, false for placeholders
    // and for addresses that are malformed or incomplete.
    QTest::addColumn<bool>("configured");
    QTest::newRow("web site") << "https://www.pellmoor.net/" << true;
    QTest::newRow("manifest over http") << "http://updates.pellmoor.net/Updates/orelode.xml" << true;
    QTest::newRow("local server") << "http://127.0.0.1:8765/Updates/orelode.xml" << true;
    QTest::newRow("mail") << "mailto:tobrin@pellmoor.net" << true;
    // This row and the next two show that whole labels are compared, from the right:
    // "example.community", "myexample.com" and "example.com.au" contain the placeholder's text but
    // do not end in the domain example.com.
    QTest::newRow("example only as a word") << "https://example.community/" << true;
    QTest::newRow("example as a prefix") << "https://myexample.com/" << true;
    QTest::newRow("example further up") << "https://example.com.au/" << true;
    QTest::newRow(".example") << "https://www.pellmoor.example/" << false;
    QTest::newRow(".example, upper case") << "HTTPS://STORE.PELLMOOR.EXAMPLE/" << false;
    // A trailing dot marks a fully qualified name and does not change which domain is meant, so it
    // must not get a placeholder through.
    QTest::newRow(".example, trailing dot") << "https://pellmoor.example./" << false;
    QTest::newRow("example") << "http://example/" << false;
    QTest::newRow("example.com") << "https://example.com/Updates/orelode.xml" << false;
    QTest::newRow("under example.org") << "https://www.example.org/" << false;
    QTest::newRow("example.net") << "http://example.net:8080/" << false;
    QTest::newRow("mail at .example") << "mailto:tobrin@pellmoor.example" << false;
    // For mail the domain is what follows the @, and it is compared without regard to case.
    QTest::newRow("mail at example.com") << "mailto:Tobrin@Example.COM" << false;
    QTest::newRow("mail without a domain") << "mailto:tobrin" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no host") << "http:///Updates/orelode.xml" << false;
    QTest::newRow("no scheme") << "www.pellmoor.net" << false;
    QTest::newRow("invalid host") << "http://pell moor.net/" << false;
}

void TestUpdate::addressRule()
{
    QFETCH(QString, address);
    QFETCH(bool, configured);
    QCOMPARE(Addresses::isConfigured(QUrl(address)), configured);
}

void TestUpdate::withoutManifestAddress_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::newRow("example domain") << "https://www.pellmoor.example/Updates/orelode.xml";
    QTest::newRow("empty") << "";
    QTest::newRow("invalid") << "http://pell moor.net/Updates/orelode.xml";
}

void TestUpdate::withoutManifestAddress()
{
    QFETCH(QString, manifest);
    Addresses::Configuration built = kConfigured;
    built.manifest = manifest;
    Addresses::setConfiguration(&built);
    // The variable would otherwise supply an address in spite of the configuration made above.
    qunsetenv("ORELODE_MANIFEST_URL");
    QVERIFY(!Addresses::manifestConfigured());
    const int requests = server.requests;

    updateWindow* u = startCheck();
    // Checked before the event loop runs again: no reply object exists, so no request was even
    // begun.
    QVERIFY(u->hp->findChildren<QNetworkReply*>().isEmpty()); // nothing asked
    QTRY_VERIFY(!updateWindow::existing());
    QCOMPARE(fakeDesktop().messages, QStringList{kNoManifest});
    QCOMPARE(fakeDesktop().beeps, 1);
    QCOMPARE(fakeDesktop().dialogs.size(), size_t(0));
    QCOMPARE(server.requests, requests);

    // The way the person goes: the modal check ends after the message.
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    QTest::keyClick(selfTest::existing(), Qt::Key_Return); // returns when the check ends
    QVERIFY(!updateWindow::existing());
    QVERIFY(!selfTest::existing());
    // One message from the check started directly and one from the check started through the
    // self-test window.
    QCOMPARE(fakeDesktop().messages, QStringList({kNoManifest, kNoManifest}));
    QCOMPARE(server.requests, requests);
}

void TestUpdate::promptWithoutAddress_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("message");
    // Failing to open the download page still closes the window, while failing to open the web
    // site leaves it open, just as the two answers do when the addresses are there.
    QTest::addColumn<bool>("staysOpen");
    const QString example = QStringLiteral("https://www.pellmoor.example/");
    const QString real = QStringLiteral("https://www.pellmoor.net/");
    QTest::newRow("download") << int(DialogButton::Action) << example << real << kNoDownload << false;
    QTest::newRow("download, empty") << int(DialogButton::Action) << QString() << real << kNoDownload << false;
    QTest::newRow("Go to Website") << int(DialogButton::Alternate) << real << example << kNoWebsite << true;
}

void TestUpdate::promptWithoutAddress()
{
    QFETCH(int, answer);
    QFETCH(QString, download);
    QFETCH(QString, website);
    QFETCH(QString, message);
    QFETCH(bool, staysOpen);
    Addresses::Configuration built = kConfigured;
    built.download = download;
    built.website = website;
    Addresses::setConfiguration(&built);
    server.respond({HttpTestServer::http(200, manifest("2.4.0", "Yes"))});
    fakeDesktop().dialogAnswers.push_back(DialogButton(answer));

    updateWindow* u = startCheck();
    // The checks below do not wait, so they rely on the window acting on the answer as soon as the
    // fake desktop gives it, in the same pass of the event loop.
    QTRY_COMPARE(fakeDesktop().dialogs.size(), size_t(1));
    QCOMPARE(fakeDesktop().urls, QStringList());
    QCOMPARE(fakeDesktop().messages, QStringList{message});
    QCOMPARE(fakeDesktop().beeps, 1);
    QCOMPARE(updateWindow::existing() == u, staysOpen);
}

void TestUpdate::selfTestStartsTheCheckAndGoesAway()
{
    App::instance()->dispatchMenuCommand(QStringLiteral("CheckforUpdateCheckNow"));
    // The second command must find the window that is already open; the count below would be 2 if
    // it made another.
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
    // keyClick() below does not return while the modal update window is up, so the state during
    // the wait can be seen only from a timer firing in that window's loop.
    connect(&poll, &QTimer::timeout, [&] {
        // Acts once the window is visible and the server has had a request, so the self-test
        // window is looked at in the middle of the check and not before it.
        if (updateWindow* u = updateWindow::existing(); u && u->isVisible() && server.requests > 0) {
            goneWhileWaiting = !selfTest::existing();
            // Cancels the check, which ends the modal loop and lets keyClick() return.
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

void TestUpdate::promptFitsTheScreen_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("description");
    QByteArray words;
    // The loop overshoots by up to one sentence, and left(60000) then cuts to the exact length.
    while (words.size() < 60000)
        words += "Counting is faster and the window remembers more. ";
    QTest::newRow("60 KB of words") << QByteArray("9.0.0") << words.left(60000);
    // With no blank to break at, word wrap alone cannot keep this text within a width.
    QTest::newRow("60 KB in one word") << QByteArray("9.0.0") << QByteArray(60000, 'x');
    // Two bytes a line make 60,000 bytes again, but here it is the height that would outgrow the
    // screen.
    QTest::newRow("30,000 short lines") << QByteArray("9.0.0") << QByteArray("a\n").repeated(30000);
    QTest::newRow("60,000-digit version") << QByteArray(60000, '7') << QByteArray("What is new.");
    // This row and the next stand on either side of the limit: 40 characters are shown whole, 41
    // are cut.
    QTest::newRow("40-character version") << QByteArray(40, '4') << QByteArray("What is new.");
    QTest::newRow("41-character version") << QByteArray(41, '4') << QByteArray("What is new.");
}

void TestUpdate::promptFitsTheScreen()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, description);
    server.respond({HttpTestServer::http(200, manifest(version, "Yes", description))});

    // The real box, as the person gets it: its place, its buttons, its texts.
    QRect screen;
    QRect box;
    QStringList buttonsOut;
    QString text;
    QString informative;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        poll.stop();
        screen = shown->screen()->availableGeometry();
        // The frame's geometry takes in the title bar and borders, which have to be on the screen
        // too.
        box = shown->frameGeometry();
        QCOMPARE(shown->buttons().size(), 3);
        for (QAbstractButton* button : shown->buttons()) {
            // Maps the button's corner into the box's coordinates. A button that is hidden or
            // sticks out by a single pixel is noted by its caption, so a failure says which one.
            if (!button->isVisible() || !shown->rect().contains(QRect(button->mapTo(shown, QPoint()), button->size())))
                buttonsOut << button->text();
        }
        text = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        informative = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->text();
        // Dismissing the prompt counts as declining it, so the update window closes and ends the
        // wait below.
        shown->reject();
    });
    poll.start(10);
    FakeDesktop& fake = fakeDesktop();
    // The prompt comes up while the wait below runs the event loop, so the real desktop has to
    // stay in place until the update window has gone.
    platform::setDesktop(nullptr);
    startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(!updateWindow::existing(), 10000);
    platform::setDesktop(&fake);

    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                                  .arg(box.width()).arg(box.height()).arg(box.x()).arg(box.y())
                                                  .arg(screen.width()).arg(screen.height())));
    QCOMPARE(buttonsOut, QStringList());
    // A version of more than 40 characters is cut to 40 with an ellipsis; a
    // description that does not fit ends in one where it is cut.
    const QString shownVersion = version.size() > 40 ? QString::fromLatin1(version.left(39)) + QChar(0x2026)
                                                     : QString::fromLatin1(version);
    // The words after the version are part of the comparison, so the cut must fall exactly: 41
    // digits become 39 and an ellipsis, 40 characters in all.
    QVERIFY2(text.startsWith(QStringLiteral("Version ") + shownVersion + QStringLiteral(" is now available. ")),
             qPrintable(text.left(200)));
    const QString whole = QString::fromLatin1(description);
    // Either the whole description, or a true beginning of it plus the ellipsis. The size check
    // rules out an ellipsis that merely replaced the last character or was added to the full text.
    QVERIFY(informative == whole
            || (informative.endsWith(QChar(0x2026)) && whole.startsWith(informative.chopped(1))
                && informative.size() < whole.size()));
    // The 12 characters of "What is new." must all be there, while a text of 60,000 must keep at
    // least 60, counting the ellipsis.
    QVERIFY(informative.size() >= qMin(whole.size(), qsizetype(60))); // cut where it must, not to nothing
}

ORELODE_TEST_MAIN(TestUpdate)
#include "tst_update.moc"
