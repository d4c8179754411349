#include <gtest/gtest.h>

#include "net/httpclient.h"
#include "net/httprequest.h"

namespace {

TEST(UrlAssignment, SplitsIntoSchemeServerPortAndPath)
{
    struct Case
    {
        const char *name;
        QByteArray url;
        QByteArray scheme, server;
        quint16 port;
        QByteArray path;
    };
    const Case cases[] = {
        {"full form with query kept as is", "http://host:8080/cgi/add?x=1", "http", "host", 8080, "/cgi/add?x=1"},
        {"no path gives slash", "http://host", "http", "host", 80, "/"},
        {"no scheme gives http", "//host/p", "http", "host", 80, "/p"},
        {"scheme kept as written", "HTTP://host/", "HTTP", "host", 80, "/"},
        {"port that is no number gives 0", "http://host:abc/", "http", "host", 0, "/"},
        {"digits read up to a non-digit", "http://host:81x/", "http", "host", 81, "/"},
        {"port beyond 16 bits gives 0", "http://host:65536/", "http", "host", 0, "/"},
        {"largest port", "http://host:65535", "http", "host", 65535, "/"},
        {"colon in the path is not a port", "http://host/a:b", "http", "host", 80, "/a:b"},
        {"nothing is decoded", "http://h/%41+b c", "http", "h", 80, "/%41+b c"},
        {"empty host", "http:///x", "http", "", 80, "/x"},
        {"https defaults to 443", "https://host/p", "https", "host", 443, "/p"},
        {"https with a port", "https://host:8443", "https", "host", 8443, "/"},
    };
    for (const Case &c : cases) {
        HttpRequestFields fields;
        fields.assignUrl(c.url);
        EXPECT_EQ(fields.URL, c.url) << c.name;
        EXPECT_EQ(fields.URLScheme, c.scheme) << c.name;
        EXPECT_EQ(fields.URLServer, c.server) << c.name;
        EXPECT_EQ(fields.URLPort, c.port) << c.name;
        EXPECT_EQ(fields.URLPath, c.path) << c.name;
    }
}

TEST(UrlAssignment, WithoutDoubleSlashTheServerStays)
{
    HttpRequestFields fields;
    fields.assignUrl("http://first:81/a");
    fields.assignUrl("http:x");
    EXPECT_EQ(fields.URLServer, "first");
    EXPECT_EQ(fields.URLPath, "/");
    EXPECT_EQ(fields.URLPort, 80);
    fields.assignUrl("plain");
    EXPECT_EQ(fields.URLScheme, "http");
    EXPECT_EQ(fields.URLServer, "first");
}

TEST(UrlAssignment, AnotherServerDropsCredentialsTheSameKeepsThem)
{
    HttpRequestFields fields;
    fields.assignUrl("http://host/a");
    fields.assignUser("u");
    fields.assignPassword("p");
    fields.assignUrl("http://host:8080/b");
    EXPECT_EQ(fields.User, "u");
    EXPECT_FALSE(fields.Authorization.isEmpty());
    fields.assignUrl("http://Host/b"); // server names compare exactly
    EXPECT_TRUE(fields.User.isEmpty());
    EXPECT_TRUE(fields.Password.isEmpty());
    EXPECT_TRUE(fields.Authorization.isEmpty());
}

TEST(BasicAuthorization, BuiltWhenBothPartsAreSetAndLostOnReassignment)
{
    HttpRequestFields fields;
    fields.assignUser("Aladdin");
    EXPECT_TRUE(fields.Authorization.isEmpty());
    fields.assignPassword("open sesame");
    EXPECT_EQ(fields.Authorization, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    fields.Authorization = "Custom";
    fields.assignPassword("x");
    EXPECT_EQ(fields.Authorization, "Basic QWxhZGRpbjp4");
    fields.assignUser("");
    EXPECT_TRUE(fields.Authorization.isEmpty());
}

TEST(RequestWriting, GetWithoutHeadersCarriesOnlyTheHost)
{
    HttpRequestFields fields;
    fields.UserAgent.clear();
    fields.assignUrl("http://host/path");
    QByteArray out;
    http::writeRequestHead(out, "GET", fields);
    EXPECT_EQ(out, "GET /path HTTP/1.0\r\nHost: host\r\n\r\n");
}

TEST(RequestWriting, HostFirstThenHeadersInFixedOrderThenOtherHeadersVerbatim)
{
    HttpRequestFields fields;
    fields.assignUrl("http://host/");
    fields.Pragma = "no-cache";
    fields.Referer = "http://ref/";
    fields.IfModifiedSince = "Sat, 01 Jan 2000 00:00:00 GMT";
    fields.UserAgent = "Quillcast";
    fields.From = "me@example.org";
    fields.Accept = "*/*";
    fields.Authorization = "Basic eDp5";
    fields.OtherHeaders = "X-One: 1\r\nX-Two: 2\r\n";
    fields.HTTPVersion = "HTTP/1.1";
    QByteArray out;
    http::writeRequestHead(out, "HEAD", fields);
    EXPECT_EQ(out, "HEAD / HTTP/1.1\r\n"
                   "Host: host\r\n"
                   "Authorization: Basic eDp5\r\n"
                   "Accept: */*\r\n"
                   "From: me@example.org\r\n"
                   "User-Agent: Quillcast\r\n"
                   "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
                   "Referer: http://ref/\r\n"
                   "Pragma: no-cache\r\n"
                   "X-One: 1\r\nX-Two: 2\r\n"
                   "\r\n");
}

TEST(RequestWriting, ProxyCredentialsGoToTheProxyOnly)
{
    HttpRequestFields fields;
    fields.UserAgent = "Q";
    fields.ProxyAuthorization = "Basic cDpx";
    fields.assignUrl("http://host/a");
    QByteArray out;
    http::writeRequestHead(out, "GET", fields);
    EXPECT_EQ(out, "GET /a HTTP/1.0\r\nHost: host\r\nUser-Agent: Q\r\n\r\n");

    fields.ProxyServer = "proxy";
    out.clear();
    http::writeRequestHead(out, "GET", fields);
    EXPECT_EQ(out,
              "GET http://host/a HTTP/1.0\r\nHost: host\r\nProxy-Authorization: Basic cDpx\r\nUser-Agent: Q\r\n\r\n");

    // Through the tunnel the request reaches the engine: the proxy's credentials stay in the CONNECT.
    fields.assignUrl("https://host/a");
    out.clear();
    http::writeRequestHead(out, "GET", fields);
    EXPECT_EQ(out, "GET /a HTTP/1.0\r\nHost: host\r\nUser-Agent: Q\r\n\r\n");
    out.clear();
    http::writeConnectHead(out, fields);
    EXPECT_EQ(
        out, "CONNECT host:443 HTTP/1.0\r\nHost: host:443\r\nProxy-Authorization: Basic cDpx\r\nUser-Agent: Q\r\n\r\n");

    fields.URLServer = "ho st";
    EXPECT_EQ(http::refusal(fields, false), net::Error::UnsafeTarget);
}

TEST(RequestWriting, BodyRequestsCarryTypeAndLength)
{
    HttpRequestFields fields;
    fields.assignUrl("http://host/cgi-bin/add.cgi");
    fields.UserAgent = "Quillcast";
    fields.ContentType = "application/x-www-form-urlencoded";
    QByteArray out;
    http::writeRequestHead(out, "POST", fields, 7);
    EXPECT_EQ(out, "POST /cgi-bin/add.cgi HTTP/1.0\r\n"
                   "Host: host\r\n"
                   "User-Agent: Quillcast\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: 7\r\n\r\n");
    fields.ContentType.clear();
    out.clear();
    http::writeRequestHead(out, "PUT", fields, 0);
    EXPECT_EQ(out, "PUT /cgi-bin/add.cgi HTTP/1.0\r\nHost: host\r\nUser-Agent: Quillcast\r\nContent-Length: 0\r\n\r\n");
}

TEST(RequestWriting, TargetAndHostWithAndWithoutAProxy)
{
    struct Case
    {
        QByteArray proxy, url, target, host;
    };
    const Case cases[] = {
        {"", "http://host/a?b", "/a?b", "host"},
        {"", "http://host:8080/", "/", "host:8080"},
        {"", "http://host:80/", "/", "host"},
        {"proxy", "http://host/a?b", "http://host/a?b", "host"},
        {"proxy", "ftp://host:8080", "ftp://host:8080/", "host:8080"},
        {"", "https://host/a", "/a", "host"},
        {"", "https://host:443/", "/", "host"},
        {"", "https://host:80/", "/", "host:80"},
        {"", "http://host:443/", "/", "host:443"},
        {"proxy", "https://host/a?b", "/a?b", "host"},
    };
    for (const Case &c : cases) {
        HttpRequestFields fields;
        fields.ProxyServer = c.proxy;
        fields.assignUrl(c.url);
        EXPECT_EQ(fields.requestTarget(), c.target) << c.url.constData();
        EXPECT_EQ(fields.authority(), c.host) << c.url.constData();
    }
}

TEST(ComponentProperties, InitialValuesAndResetHeaders)
{
    THTTPClient client;
    EXPECT_EQ(client.Action(), httpIdle);
    EXPECT_EQ(client.URLPort(), 80);
    EXPECT_EQ(client.ProxyPort(), 80);
    EXPECT_EQ(client.HTTPVersion(), "HTTP/1.0");
    EXPECT_FALSE(client.UserAgent().isEmpty());
    EXPECT_EQ(client.SocketHandle(), -1);
    EXPECT_TRUE(client.SocketLayerLoaded());

    client.setURL("http://host:81/p");
    client.setUserAgent("Quillcast");
    client.setHTTPVersion("HTTP/0.9");
    client.setProxyServer("proxy");
    client.setProxyPort(3128);
    client.setPostData("a=1");
    client.setContentType("t");
    client.setUser("u");
    client.setPassword("p");
    client.setAccept("a");
    client.setFrom("f");
    client.setIfModifiedSince("i");
    client.setReferer("r");
    client.setPragma("p");
    client.setOtherHeaders("X: y\r\n");
    client.setLocalFile("out.htm");
    client.setAttachedFile("in.bin");
    client.setLocalFileLimit(-1);
    EXPECT_EQ(client.LocalFileLimit(), 0);
    client.setLocalFileLimit(16 << 20);
    client.setAction(httpResetHeaders);

    for (const QByteArray &cleared : {client.URL(), client.URLScheme(), client.URLServer(), client.URLPath(),
                                      client.PostData(), client.ContentType(), client.User(), client.Password(),
                                      client.Authorization(), client.Accept(), client.From(), client.IfModifiedSince(),
                                      client.Referer(), client.Pragma(), client.OtherHeaders(), client.StatusLine()})
        EXPECT_TRUE(cleared.isEmpty()) << cleared.constData();
    EXPECT_TRUE(client.LocalFile().isEmpty());
    EXPECT_TRUE(client.AttachedFile().isEmpty());
    EXPECT_EQ(client.URLPort(), 80);
    EXPECT_EQ(client.UserAgent(), "Quillcast");
    EXPECT_EQ(client.HTTPVersion(), "HTTP/0.9");
    EXPECT_EQ(client.ProxyServer(), "proxy");
    EXPECT_EQ(client.ProxyPort(), 3128);
    EXPECT_EQ(client.LocalFileLimit(), 16 << 20);
}

TEST(ComponentProperties, SocketLayerSwitchesAndReportsItsState)
{
    THTTPClient client;
    EXPECT_EQ(client.SocketLayerStatus(), "Running");
    EXPECT_FALSE(client.SocketLayerInfo().isEmpty());
    EXPECT_GT(client.SocketLayerMaxSockets(), 0);
    EXPECT_EQ(client.SocketLayerMaxDatagramSize(), 65507);
    client.setSocketLayerPath("");
    EXPECT_FALSE(client.SocketLayerPath().isEmpty());
    client.setSocketLayerLoaded(false);
    EXPECT_FALSE(client.SocketLayerLoaded());
    EXPECT_EQ(client.SocketLayerStatus(), "Down");
    EXPECT_TRUE(client.SocketLayerInfo().isEmpty());
    EXPECT_EQ(client.SocketLayerMaxSockets(), 0);
}

} // namespace
