#include "update/update_window.h"

#include "platform/addresses.h"
#include "platform/desktop.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"
#include "core/manifest.h"

#include <QCloseEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

int timeoutMs = 15000;

// A response with an HTTP status is a page, whatever the status (a missing
// manifest's error page included); a transfer that failed or was cut off is
// a communication error.
bool isPage(const QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply->error();
    const bool httpStatusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                                 || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return error == QNetworkReply::NoError || httpStatusError;
}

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

void updateWindow::setTimeout(int milliseconds)
{
    timeoutMs = milliseconds;
}

updateWindow::updateWindow()
{
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Update"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    setFixedSize(300, 120);

    StaticText1 = new QLabel(QStringLiteral("Checking for updates..."), this);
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

    PushButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(208, 80, 72, 20);
    PushButton1->setDefault(true); // Return; Escape cancels any dialog
    connect(PushButton1, &QPushButton::clicked, this, &updateWindow::PushButton1_Action);

    hp = new QNetworkAccessManager(this);
    hp->setObjectName(QStringLiteral("hp"));
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (reply_)
            reply_->abort(); // ends in finished(), reported as an error
    });
}

updateWindow::~updateWindow()
{
    abandonRequest();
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
        QNetworkRequest request(Addresses::manifest());
        request.setTransferTimeout(timeoutMs);
        // Only the configured address is ever fetched: a redirect to another
        // scheme, host or port ends the request as an error (InsecureRedirect).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        reply_ = hp->get(request);
        connect(reply_, &QNetworkReply::readyRead, this, &updateWindow::readSome);
        connect(reply_, &QNetworkReply::finished, this, &updateWindow::finished);
        deadline_->start(4 * timeoutMs);
    } else {
        // Said once the window's own modal loop runs: closed while it is
        // still being shown, the window would leave that loop waiting.
        QMetaObject::invokeMethod(this, &updateWindow::noManifestAddress, Qt::QueuedConnection);
    }
    if (QWidget* test = platform::openWindowNamed(QStringLiteral("selfTest")))
        test->close();
}

void updateWindow::readSome()
{
    page_ += reply_->read(kMaxPage - page_.size());
    if (page_.size() < kMaxPage)
        return;
    // Enough: a manifest is far smaller. The rest is not read.
    abandonRequest();
    hp_PageReceived(QString::fromUtf8(page_));
}

void updateWindow::finished()
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    deadline_->stop();
    reply->deleteLater();
    if (!timedOut_ && isPage(reply)) {
        page_ += reply->read(kMaxPage - page_.size());
        hp_PageReceived(QString::fromUtf8(page_));
    } else {
        hp_Error(reply->error());
    }
}

void updateWindow::abandonRequest()
{
    // No event of an abandoned request may reach the window.
    deadline_->stop();
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void updateWindow::hp_Error(int code)
{
    platform::desktop().beep();
    platform::desktop().messageBox(this, QStringLiteral("There was a communication error ")
                                             + QStringLiteral("with the website. Please try ")
                                             + QStringLiteral("again later. (Code: ") + QString::number(code)
                                             + QStringLiteral(")"));
    close();
}

void updateWindow::noManifestAddress()
{
    if (isHidden())
        return; // cancelled first
    platform::desktop().beep();
    platform::desktop().messageBox(
        this, QStringLiteral("This copy of Orelode was built without an address for updates, so it cannot check for them."));
    close();
}

void updateWindow::hp_PageReceived(const QString& content)
{
    if (content.isEmpty()) {
        close();
        return;
    }
    const QString version = orelode::returnValue(content, QStringLiteral("CurrentVersion"));
    const QString explanation = orelode::returnValue(content, QStringLiteral("Description"));
    const bool free = orelode::returnValue(content, QStringLiteral("Free")) == QLatin1String("Yes");
    ProgressBar1->setVisible(false);
    const platform::VersionInfo running = platform::desktop().version();
    if (orelode::isCurrentVersion(version, running.major, running.minor, running.bug)) {
        StaticText1->setText(QStringLiteral("This version is current."));
        platform::repaintNow(StaticText1);
        platform::desktop().messageBox(this, QStringLiteral("You are using the current version. No update is available."));
        close();
    } else {
        // The manifest has no address of its own: only the configured
        // download page is ever opened.
        askUpgrade(version, explanation, Addresses::download(), free);
    }
}

void updateWindow::askUpgrade(const QString& version, const QString& explanation, const QUrl& address, bool free)
{
    platform::MessageDialog prompt;
    prompt.title = QStringLiteral("New version available!");
    prompt.message = QStringLiteral("Version ") + shownVersion(version) + QStringLiteral(" is now available. ");
    prompt.message += QStringLiteral("(You are using version ") + platform::desktop().version().shortVersion
                      + QStringLiteral(".) ");
    if (free)
        prompt.message += QStringLiteral("This is a free upgrade. ") + QStringLiteral("Would you like to automatically download ")
                          + QStringLiteral("this update (using your web browser)?");
    else
        prompt.message += QStringLiteral("This is a paid upgrade. ") + QStringLiteral("Would you like to automatically download ")
                          + QStringLiteral("the trial version (using your web browser)?");
    prompt.explanation = explanation; // shown as plain text, never as markup
    prompt.alternateCaption = QStringLiteral("Go to Website");
    switch (platform::desktop().messageDialog(nullptr, prompt)) {
    case platform::DialogButton::Cancel:
        close();
        break;
    case platform::DialogButton::Action:
        Addresses::openOrExplain(
            this, address,
            QStringLiteral("This copy of Orelode was built without the address of its download page, so it cannot open it."));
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
    abandonRequest();
    QDialog::closeEvent(event);
}

void updateWindow::done(int result)
{
    abandonRequest();
    QDialog::done(result);
}
