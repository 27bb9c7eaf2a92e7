#pragma once

#include "platform/page_request.h"

#include <QDialog>
#include <QUrl>

class QLabel;
class QProgressBar;
class QPushButton;

// The update check: a small modal window that fetches the update manifest
// and then says that this version is current, offers the other version, or
// reports a communication error. It exists only while one check runs.
class updateWindow : public QDialog {
    Q_OBJECT
public:
    // The open update window, or a new one that the caller shows modally.
    static updateWindow* shared();
    static updateWindow* existing();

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
    // Fetches the manifest when the window opens; its time-out can be set
    // before then.
    platform::PageRequest* hp = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A build without a real manifest address says so instead of asking.
    void noManifestAddress();
    void hp_Finished(const platform::PageResult& result);

    bool opened_ = false;
};
