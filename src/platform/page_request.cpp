#include "platform/page_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace platform {

namespace {

// A response with an HTTP status is a page, whatever the status; a transfer
// that failed or was cut off is not.
bool isPage(const QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply->error();
    const bool httpStatusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
                                 || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return error == QNetworkReply::NoError || httpStatusError;
}

} // namespace

PageResult PageResult::page(const QString& text)
{
    PageResult result;
    result.isPage_ = true;
    result.text_ = text;
    return result;
}

PageResult PageResult::communicationError(int code)
{
    PageResult result;
    result.errorCode_ = code;
    return result;
}

PageRequest::PageRequest(QObject* parent)
    : QObject(parent)
{
    network_ = new QNetworkAccessManager(this);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (reply_)
            reply_->abort(); // ends in transferEnded(), reported as an error
    });
}

PageRequest::~PageRequest()
{
    abandon();
}

void PageRequest::setTimeout(std::chrono::milliseconds timeout)
{
    timeout_ = timeout;
}

void PageRequest::get(const QUrl& address)
{
    abandon();
    page_.clear();
    timedOut_ = false;
    QNetworkRequest request(address);
    request.setTransferTimeout(int(timeout_.count()));
    // Only the address asked for is ever fetched: a redirect to another
    // scheme, host or port ends the request as an error (InsecureRedirect).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &PageRequest::readSome);
    connect(reply_, &QNetworkReply::finished, this, &PageRequest::transferEnded);
    deadline_->start(4 * timeout_);
}

void PageRequest::readSome()
{
    page_ += reply_->read(kMaxPage - page_.size());
    if (page_.size() < kMaxPage)
        return;
    // Enough: the pages asked for are far smaller. The rest is not read.
    abandon();
    report(PageResult::page(QString::fromUtf8(page_)));
}

void PageRequest::transferEnded()
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    deadline_->stop();
    reply->deleteLater();
    if (!timedOut_ && isPage(reply)) {
        page_ += reply->read(kMaxPage - page_.size());
        report(PageResult::page(QString::fromUtf8(page_)));
    } else {
        report(PageResult::communicationError(reply->error()));
    }
}

void PageRequest::report(const PageResult& result)
{
    page_.clear();
    emit finished(result);
}

void PageRequest::abandon()
{
    deadline_->stop();
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this); // its finished(), emitted by abort(), goes nowhere
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace platform

#include "moc_page_request.cpp"
