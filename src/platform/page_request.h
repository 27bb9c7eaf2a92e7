#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

namespace platform {

// What one page request came to: a page, or a communication error.
class PageResult {
public:
    PageResult() = default;

    // Whatever the server answered with an HTTP status, an error page (a
    // 404 with its body) included.
    static PageResult page(const QString& text);
    // A transfer that failed, was cut off or ran out of time; `code` is the
    // QNetworkReply::NetworkError it ended with.
    static PageResult communicationError(int code);

    bool isPage() const { return isPage_; }
    // The page's text; empty for an error.
    const QString& text() const { return text_; }
    // The error's code; 0 for a page.
    int errorCode() const { return errorCode_; }

    bool operator==(const PageResult& other) const = default;

private:
    bool isPage_ = false;
    QString text_;
    int errorCode_ = 0;
};

// Fetches one small page by HTTP GET and reports exactly one result through
// finished(), unless the request is abandoned first. The page is read as
// UTF-8, at most kMaxPage bytes of it. Redirects are followed only on the
// address's own scheme, host and port; one elsewhere ends the request as an
// error (InsecureRedirect).
class PageRequest : public QObject {
    Q_OBJECT
public:
    // The pages asked for are a few hundred bytes; reading stops after this
    // much and what arrived is the page.
    static constexpr qint64 kMaxPage = 64 * 1024;
    static constexpr int kMaxRedirects = 5;
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

    explicit PageRequest(QObject* parent = nullptr);
    ~PageRequest() override;

    // A request that transfers nothing for this long, or runs four times as
    // long in all, ends as a communication error. Applies to requests started
    // afterwards.
    void setTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Asks for `address`; a request still running is abandoned first.
    void get(const QUrl& address);
    bool isRunning() const { return !reply_.isNull(); }
    // Ends the running request, if any: nothing of it is reported any more.
    void abandon();

signals:
    void finished(const platform::PageResult& result);

private:
    void readSome();
    void transferEnded();
    void report(const PageResult& result);

    QNetworkAccessManager* network_ = nullptr;
    QTimer* deadline_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QByteArray page_;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    bool timedOut_ = false;
};

} // namespace platform
