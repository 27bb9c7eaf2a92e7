#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTimer;

// The update check: a small modal window that fetches the update manifest
// and then says that this version is current, offers the other version, or
// reports a communication error. It exists only while one check runs.
class updateWindow : public QDialog {
    Q_OBJECT
public:
    // A manifest is a few hundred bytes; reading stops after this much and
    // what arrived is read as the page.
    static constexpr qint64 kMaxPage = 64 * 1024;
    // Redirects followed at most, all on the manifest address's own scheme,
    // host and port.
    static constexpr int kMaxRedirects = 5;

    // The open update window, or a new one that the caller shows modally.
    static updateWindow* shared();
    static updateWindow* existing();

    // A request that has transferred nothing for this long, or has run for
    // four times as long in all, ends as a communication error.
    static void setTimeout(int milliseconds);

    updateWindow();
    ~updateWindow() override;

    // Handlers.
    void Event_Open();
    void hp_PageReceived(const QString& content);
    void hp_Error(int code);
    void PushButton1_Action();

    // Offers `version`: the message, `explanation` below it, and buttons to
    // open `address` (then close), cancel (close), or visit the web site
    // (the window stays open).
    void askUpgrade(const QString& version, const QString& explanation, const QUrl& address, bool free);

    QLabel* StaticText1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QNetworkAccessManager* hp = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A build without a real manifest address says so instead of asking.
    void noManifestAddress();
    void readSome();
    void finished();
    void abandonRequest();

    QPointer<QNetworkReply> reply_;
    QByteArray page_;
    QTimer* deadline_ = nullptr;
    bool timedOut_ = false;
    bool opened_ = false;
};
