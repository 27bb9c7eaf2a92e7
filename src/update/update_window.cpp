#include "update/update_window.h"

#include "core/manifest.h"
#include "platform/addresses.h"
#include "platform/desktop.h"
#include "platform/fitting_label.h"
#include "platform/page_request.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The code a page that is not a manifest is reported with: the network's
// own for content it cannot read (QNetworkReply::UnknownContentError), so
// that every code the message shows means what the network layer's do.
constexpr int kNotAManifest = 299;

// A version is a few numbers: a longer one is cut to 40 characters, with an
// ellipsis, so that the prompt's first sentence still fits and reads.
QString shownVersion(const QString& version)
{
    constexpr qsizetype kMost = 40;
    if (version.size() <= kMost)
        return version;
    qsizetype keep = kMost - 1;
    if (version.at(keep - 1).isHighSurrogate())
        --keep;
    return version.left(keep) + QChar(0x2026);
}

} // namespace

updateWindow* updateWindow::shared()
{
    return platform::sharedWindow<updateWindow>(platform::ShowWhenCreated::No);
}

updateWindow* updateWindow::existing()
{
    return platform::openSharedWindow<updateWindow>();
}

updateWindow::updateWindow()
{
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(tr("Update"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    setFixedSize(300, 120);

    StaticText1 = new platform::FittingLabel(tr("Checking for updates..."), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(20, 19, 266, 20);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StaticText1->setTextFormat(Qt::PlainText);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(20, 46, 260, 12);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(tr("Checking for updates"));

    PushButton1 = new platform::FittingButton(tr("Cancel"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(208, 80, 72, 20);
    PushButton1->setDefault(true); // Return; Escape cancels any dialog
    connect(PushButton1, &QPushButton::clicked, this, &updateWindow::PushButton1_Action);

    hp = new platform::PageRequest(this);
    hp->setObjectName(QStringLiteral("hp"));
    connect(hp, &platform::PageRequest::finished, this, &updateWindow::hp_Finished);
}

updateWindow::~updateWindow()
{
    hp->abandon();
}

void updateWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void updateWindow::Event_Open()
{
    ProgressBar1->setMaximum(0); // runs without end while the manifest comes
    if (Addresses::manifestConfigured()) {
        hp->get(Addresses::manifest());
    } else {
        // Said once the window's own modal loop runs: closed while it is
        // still being shown, the window would leave that loop waiting.
        QMetaObject::invokeMethod(this, &updateWindow::noManifestAddress, Qt::QueuedConnection);
    }
    if (QWidget* test = platform::openWindowNamed(QStringLiteral("selfTest")))
        test->close();
}

void updateWindow::hp_Finished(const platform::PageResult& result)
{
    if (result.isPage())
        hp_PageReceived(result.text());
    else
        hp_Error(result.errorCode());
}

void updateWindow::hp_Error(int code)
{
    platform::desktop().beep();
    platform::desktop().messageBox(
        this, tr("There was a communication error with the website. Please try again later. (Code: %1)").arg(code));
    close();
}

void updateWindow::noManifestAddress()
{
    if (isHidden())
        return; // cancelled first
    platform::desktop().beep();
    platform::desktop().messageBox(
        this, tr("This copy of Orelode was built without an address for updates, so it cannot check for them."));
    close();
}

void updateWindow::hp_PageReceived(const QString& content)
{
    if (content.isEmpty()) {
        close();
        return;
    }
    // An error page, a page cut short or one without a version offers
    // nothing: it is reported as the failed transfer it is.
    const std::optional<orelode::Manifest> manifest = orelode::readManifest(content);
    if (!manifest) {
        hp_Error(kNotAManifest);
        return;
    }
    ProgressBar1->setVisible(false);
    const platform::VersionInfo running = platform::desktop().version();
    if (orelode::isCurrentVersion(manifest->version, running.major, running.minor, running.bug)) {
        StaticText1->setText(tr("This version is current."));
        platform::repaintNow(StaticText1);
        platform::desktop().messageBox(this, tr("You are using the current version. No update is available."));
        close();
    } else {
        // The manifest has no address of its own: only the configured
        // download page is ever opened.
        askUpgrade(manifest->version, manifest->description, Addresses::download(), manifest->free);
    }
}

void updateWindow::askUpgrade(const QString& version, const QString& explanation, const QUrl& address, bool free)
{
    platform::MessageDialog prompt;
    prompt.title = tr("New version available!");
    const QString offered = free ? tr("Version %1 is now available. (You are using version %2.) This is a free upgrade. "
                                      "Would you like to automatically download this update (using your web browser)?")
                                 : tr("Version %1 is now available. (You are using version %2.) This is a paid upgrade. "
                                      "Would you like to automatically download the trial version (using your web "
                                      "browser)?");
    // Both at once: a "%2" in the downloaded version stays as it is. Its
    // direction controls go, and right-to-left letters are isolated, so
    // that the sentence around it reads as written.
    prompt.message = offered.arg(orelode::isolatedInSentence(shownVersion(orelode::withoutDirectionControls(version))),
                                 platform::desktop().version().shortVersion);
    // Shown as plain text, never as markup.
    prompt.explanation = orelode::withoutDirectionControls(explanation);
    prompt.alternateCaption = tr("Go to Website");
    switch (platform::desktop().messageDialog(nullptr, prompt)) {
    case platform::DialogButton::Cancel:
        close();
        break;
    case platform::DialogButton::Action:
        Addresses::openOrExplain(
            this, address,
            tr("This copy of Orelode was built without the address of its download page, so it cannot open it."));
        close();
        break;
    case platform::DialogButton::Alternate:
        Addresses::openWebsite(this);
        break;
    }
}

void updateWindow::PushButton1_Action()
{
    close();
}

void updateWindow::closeEvent(QCloseEvent* event)
{
    hp->abandon();
    QDialog::closeEvent(event);
}

void updateWindow::done(int result)
{
    hp->abandon();
    QDialog::done(result);
}

#include "moc_update_window.cpp"
