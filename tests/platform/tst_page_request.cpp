/*
 * Runs PageRequest against local HTTP servers and checks what it reports: a page, whatever the
 * HTTP status, or a network error. Each test sets the server's response, starts a request and
 * collects the finished signals through the event loop, waiting on after the first to catch a
 * second. A second server on another port stands for a foreign origin and for the target of a
 * replacing request. Request counts on the servers show which redirects were really followed.
 */
#include "platform/page_request.h"
#include "support/http_test_server.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

#include <vector>

using platform::PageRequest;
using platform::PageResult;
using namespace std::chrono_literals;

namespace platform {

// How QCOMPARE shows a result: a long page by its size and its start.
char* toString(const PageResult& result)
{
    // QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of PageResult. QtTest frees the returned string.
    if (!result.isPage())
        return QTest::toString(QStringLiteral("communication error %1").arg(result.errorCode()));
    return QTest::toString(
        QStringLiteral("page of %1 characters: \"%2\"").arg(result.text().size()).arg(result.text().left(60)));
}

} // namespace platform

namespace {

// Far below the default of 15 seconds, so that rows which run into the deadline end quickly.
constexpr auto kTimeout = 400ms;

using R = HttpTestServer::Response;

PageResult page(const QByteArray& text)
{
    return PageResult::page(QString::fromUtf8(text));
}

PageResult error(QNetworkReply::NetworkError code)
{
    return PageResult::communicationError(code);
}

R redirect(const QByteArray& location)
{
    return R{HttpTestServer::http(302, {}, "Location: " + location + "\r\n")};
}

// An address on this host where nothing listens.
QUrl refusingAddress()
{
    // Listening without a port number lets the system choose a free one; once the socket is
    // closed, a connection to that port is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(port));
}

// Everything `request` reports for `address`: waits for the first result,
// then a little longer for a second one that must not come.
std::vector<PageResult> fetch(PageRequest& request, const QUrl& address)
{
    std::vector<PageResult> results;
    // The lambda writes to a local vector while the request outlives this call, so the connection
    // has to be cut before returning.
    const auto connection = QObject::connect(&request, &PageRequest::finished,
                                             [&](const PageResult& result) { results.push_back(result); });
    request.get(address);
    // With no result in 10 seconds the vector comes back empty, and the caller's size check fails.
    if (QTest::qWaitFor([&] { return !results.empty(); }, 10000))
        QTest::qWait(100);
    QObject::disconnect(connection);
    return results;
}

} // namespace

class TestPageRequest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timeoutIsTheRequestsOwn();
    void results_data();
    void results();
    void redirects_data();
    void redirects();
    void abandonReportsNothing_data();
    void abandonReportsNothing();
    void aNewRequestReplacesTheRunningOne();

private:
    HttpTestServer server;
    HttpTestServer other; // another port of the same host
};

// QtTest runs this before each data row too, so a row does not start with the previous row's
// general response.
void TestPageRequest::init()
{
    server.respond({});
    other.respond({});
}

void TestPageRequest::timeoutIsTheRequestsOwn()
{
    PageRequest first;
    PageRequest second;
    QCOMPARE(first.timeout(), 15000ms);
    first.setTimeout(kTimeout);
    QCOMPARE(first.timeout(), kTimeout);
    // Setting the time-out on one request must leave another one at the default.
    QCOMPARE(second.timeout(), 15000ms);
}

void TestPageRequest::results_data()
{
    QTest::addColumn<R>("response");
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<PageResult>("expected");

    const QUrl address = server.url(QStringLiteral("/page"));
    const QByteArray manifest = "<orelode><CurrentVersion>2.3.0</CurrentVersion></orelode>";
    const QByteArray notFound = "<html><body>Not Found</body></html>";
    const QByteArray big = manifest + QByteArray(10 << 20, 'x');
    QTest::newRow("a page") << R{HttpTestServer::http(200, manifest)} << address << page(manifest);
    // The "e" is written \x65 because a hex escape takes in all hex digits that follow: "\x9fe"
    // would be read as one number.
    QTest::newRow("read as UTF-8") << R{HttpTestServer::http(200, "Gr\xc3\xbc\xc3\x9f\x65, \xe6\x95\xb0")} << address
                                   << PageResult::page(QStringLiteral(u"Grüße, 数"));
    QTest::newRow("an empty page") << R{HttpTestServer::http(200, {})} << address << page({});
    QTest::newRow("404 with its body is a page") << R{HttpTestServer::http(404, notFound)} << address
                                                 << page(notFound);
    QTest::newRow("500 with its body is a page") << R{HttpTestServer::http(500, "down")} << address << page("down");
    // The body is a little over 10 MiB, and the expected page is its first kMaxPage bytes: too
    // long a page is cut, not reported as an error.
    QTest::newRow("10 MB: the first 64 KiB are the page")
        << R{HttpTestServer::http(200, big)} << address << page(big.left(PageRequest::kMaxPage));
    QTest::newRow("connection refused") << R{} << refusingAddress() << error(QNetworkReply::ConnectionRefusedError);
    // Running into the time-out is reported as OperationCanceledError.
    QTest::newRow("never answers") << R{{}, 0, 0, true} << address << error(QNetworkReply::OperationCanceledError);
    // The deadline covers the whole transfer, not the gaps in it: a byte every 50 ms keeps the
    // connection busy, but the 57-byte body alone needs about 2.8 seconds against a time-out of
    // 400 ms.
    QTest::newRow("slow, byte by byte, past four time-outs")
        << R{HttpTestServer::http(200, manifest), 1, 50} << address << error(QNetworkReply::OperationCanceledError);
    // Announces 1000 bytes and sends 9; a body cut short must count as an error, not as a short
    // page.
    QTest::newRow("closes mid-body") << R{QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<orelode>")}
                                     << address << error(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("garbage headers") << R{QByteArray("garbage\r\n\r\n")} << address
                                     << error(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("redirect loop") << redirect("/page") << address << error(QNetworkReply::TooManyRedirectsError);
}

void TestPageRequest::results()
{
    QFETCH(R, response);
    QFETCH(QUrl, address);
    QFETCH(PageResult, expected);
    server.respond(response);
    PageRequest request;
    request.setTimeout(kTimeout);

    const std::vector<PageResult> results = fetch(request, address);
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(results.front(), expected);
    QVERIFY(!request.isRunning());
}

void TestPageRequest::redirects_data()
{
    QTest::addColumn<int>("hops");        // redirects to /hop1, /hop2... on the first server
    QTest::addColumn<QByteArray>("exit"); // where the last hop redirects; empty: it answers the page
    QTest::addColumn<PageResult>("expected");
    QTest::addColumn<int>("requests"); // that the first server had

    const PageResult here = page("here");
    const PageResult insecure = error(QNetworkReply::InsecureRedirectError);
    const QByteArray port = QByteArray::number(server.url({}).port());
    const QByteArray elsewhere = other.url(QStringLiteral("/page")).toEncoded();
    QTest::newRow("same origin, one hop") << 1 << QByteArray() << here << 2;
    QTest::newRow("same origin, full address") << 0 << server.url(QStringLiteral("/hop1")).toEncoded() << here << 2;
    // Six requests: /page and then /hop1 to /hop5, the last of which answers the page.
    QTest::newRow("same origin, five hops") << 5 << QByteArray() << here << 6;
    // /page and /hop1 to /hop5 are asked; the sixth redirect is refused, so /hop6 gets no request
    // and the count is 6 again.
    QTest::newRow("same origin, six hops are too many")
        << 6 << QByteArray() << error(QNetworkReply::TooManyRedirectsError) << 6;
    // The redirecting answer is the one request counted; the target must not be contacted.
    QTest::newRow("another port") << 0 << elsewhere << insecure << 1;
    QTest::newRow("another port after a same-origin hop") << 1 << elsewhere << insecure << 2;
    QTest::newRow("another scheme") << 0 << "https://127.0.0.1:" + port + "/hop1" << insecure << 1;
    QTest::newRow("a local file") << 0 << QByteArray("file:///etc/hostname")
                                  << error(QNetworkReply::ProtocolUnknownError) << 1;
    // The host is compared by name: localhost may be the same machine, yet it counts as another
    // origin.
    QTest::newRow("another host") << 0 << "http://localhost:" + port + "/hop1" << insecure << 1;
}

void TestPageRequest::redirects()
{
    QFETCH(int, hops);
    QFETCH(QByteArray, exit);
    QFETCH(PageResult, expected);
    QFETCH(int, requests);
    // Wherever it is fetched, the page names its server.
    server.respond({HttpTestServer::http(200, "here")});
    // If a redirect to the other server were followed, this text would turn up in the result.
    other.respond({HttpTestServer::http(200, "elsewhere")});
    QByteArray path = "/page";
    // Builds the chain. With two hops, /page leads to /hop1 and /hop1 to /hop2, and `path` ends as
    // /hop2, which has no redirect of its own and gives the general answer unless `exit` adds one.
    for (int hop = 1; hop <= hops; ++hop) {
        const QByteArray next = "/hop" + QByteArray::number(hop);
        server.respond(path, redirect(next));
        path = next;
    }
    if (!exit.isEmpty())
        server.respond(path, redirect(exit));
    // The servers live as long as the test object, so requests are counted as differences.
    const int before = server.requests;
    const int otherBefore = other.requests;
    PageRequest request;
    request.setTimeout(kTimeout);

    const std::vector<PageResult> results = fetch(request, server.url(QStringLiteral("/page")));
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(results.front(), expected);
    QCOMPARE(server.requests - before, requests);
    QCOMPARE(other.requests, otherBefore);
}

void TestPageRequest::abandonReportsNothing_data()
{
    QTest::addColumn<R>("response");
    QTest::newRow("silent server") << R{{}, 0, 0, true};
    // The body is 619 bytes, ten pieces of up to 64 bytes at 30 ms apart, so the 200 ms wait in
    // the test ends in the middle of the page.
    QTest::newRow("page coming piece by piece")
        << R{HttpTestServer::http(200, "<orelode>" + QByteArray(600, 'a') + "</orelode>"), 64, 30};
}

void TestPageRequest::abandonReportsNothing()
{
    QFETCH(R, response);
    server.respond(response);
    PageRequest request;
    request.setTimeout(kTimeout);
    int reports = 0;
    connect(&request, &PageRequest::finished, [&] { ++reports; });

    const int before = server.requests;
    request.get(server.url(QStringLiteral("/page")));
    QVERIFY(request.isRunning());
    // Makes sure the request is really under way at the server before it is abandoned.
    QTRY_VERIFY(server.requests > before);
    QTest::qWait(200); // some of the page may have come
    request.abandon();
    QVERIFY(!request.isRunning());
    // 4 * 400 + 400 = 2000 ms, during which neither a time-out error nor a late page may be
    // reported.
    QTest::qWait(4 * kTimeout.count() + 400); // past the deadline and the whole page
    QCOMPARE(reports, 0);

    // Nothing of the abandoned page is left in the next one.
    server.respond({HttpTestServer::http(200, "next")});
    const std::vector<PageResult> results = fetch(request, server.url(QStringLiteral("/page")));
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(results.front(), page("next"));
}

void TestPageRequest::aNewRequestReplacesTheRunningOne()
{
    // The first server stays silent, so the first request is still running when the second one
    // starts.
    server.respond({{}, 0, 0, true});
    other.respond({HttpTestServer::http(200, "second")});
    PageRequest request;
    request.setTimeout(kTimeout);
    std::vector<PageResult> results;
    connect(&request, &PageRequest::finished, [&](const PageResult& result) { results.push_back(result); });

    const int before = server.requests;
    request.get(server.url(QStringLiteral("/page")));
    QTRY_VERIFY(server.requests > before);
    request.get(other.url(QStringLiteral("/page")));
    QTRY_VERIFY(!results.empty());
    QTest::qWait(4 * kTimeout.count() + 400); // the first one's deadline passes too
    // The replaced request ends without a report of its own, be it a page or an error.
    QCOMPARE(results.size(), size_t(1));
    QCOMPARE(results.front(), page("second"));
}

QTEST_GUILESS_MAIN(TestPageRequest)
#include "tst_page_request.moc"
