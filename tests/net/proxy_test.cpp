#include <gtest/gtest.h>

#include <QMap>

#include "net/proxyanswer.h"
#include "net/proxyenvironment.h"
#include "netwire_support.h"
#include "support/loopbackpeer.h"
#include "support/scopedenvironment.h"

using nettest::perform;
using qctest::ScopedEnvironment;

namespace {

TEST(ProxyUrl, FormsCurlAccepts)
{
    struct Case
    {
        QByteArray value;
        std::optional<net::ProxyRoute> route;
    };
    const Case cases[] = {
        {"proxy.lan:3128", net::ProxyRoute{"proxy.lan", 3128, ""}},
        {"http://proxy.lan:3128/", net::ProxyRoute{"proxy.lan", 3128, ""}},
        {"HTTP://proxy.lan", net::ProxyRoute{"proxy.lan", 1080, ""}},
        {" 10.0.0.1 ", net::ProxyRoute{"10.0.0.1", 1080, ""}},
        {"http://ann:s%40cret@proxy.lan:8080", net::ProxyRoute{"proxy.lan", 8080, "Basic YW5uOnNAY3JldA=="}},
        {"http://ann@proxy.lan:8080", net::ProxyRoute{"proxy.lan", 8080, "Basic YW5uOg=="}},
        {"socks5://proxy.lan:1080", std::nullopt},
        {"https://proxy.lan:443", std::nullopt},
        {"http://:3128", std::nullopt},
        {"proxy.lan:0", std::nullopt},
        {"proxy.lan:65536", std::nullopt},
        {"proxy.lan:80x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(net::parseProxyUrl(c.value), c.route) << c.value.constData();
}

TEST(ProxyUrl, NoProxyMatchesHostsTheirSubdomainsAndAPortWhenNamed)
{
    struct Case
    {
        QByteArray noProxy, host;
        bool bypassed;
        quint16 port = 80;
    };
    const Case cases[] = {
        {"example.org", "example.org", true},
        {"example.org", "www.example.org", true},
        {".example.org", "www.example.org", true},
        {".example.org", "example.org", true},
        {"example.org", "badexample.org", false},
        {"www.example.org", "example.org", false},
        {"a.test, Example.ORG ,b.test", "WWW.example.org.", true},
        {"example.org:8080", "example.org", true, 8080},
        {"example.org:8080", "example.org", false},
        {"example.org:8080", "www.example.org", true, 8080},
        {"example.org", "example.org", true, 8080},
        {"example.org:", "example.org", false},
        {"127.0.0.1:1,127.0.0.1:2", "127.0.0.1", true, 2},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.10", false},
        {"*", "anything.example", true},
        {"", "example.org", false},
        {" , ,", "example.org", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(net::proxyBypassed(c.noProxy, c.host, c.port), c.bypassed)
            << c.noProxy.constData() << " / " << c.host.constData() << ":" << c.port;
}

TEST(ProxyUrl, EnvironmentChoosesByScheme)
{
    using Env = QMap<QByteArray, QByteArray>;
    struct Case
    {
        const char *name;
        Env env;
        QByteArray scheme;
        QByteArray proxyHost; // "" for going direct
    };
    const Case cases[] = {
        {"http_proxy for http", {{"http_proxy", "h:1"}, {"https_proxy", "s:1"}}, "http", "h"},
        {"https_proxy for https", {{"http_proxy", "h:1"}, {"https_proxy", "s:1"}}, "https", "s"},
        {"no https_proxy: https goes direct", {{"http_proxy", "h:1"}}, "https", ""},
        {"upper case read", {{"HTTPS_PROXY", "S:1"}}, "https", "S"},
        {"lower case wins", {{"http_proxy", "h:1"}, {"HTTP_PROXY", "H:1"}}, "http", "h"},
        {"empty lower case counts as unset", {{"http_proxy", ""}, {"HTTP_PROXY", "H:1"}}, "http", "H"},
        {"no_proxy bypasses", {{"http_proxy", "h:1"}, {"no_proxy", "engine.example"}}, "http", ""},
        {"NO_PROXY bypasses", {{"http_proxy", "h:1"}, {"NO_PROXY", "example"}}, "http", ""},
        {"lower-case no_proxy wins", {{"http_proxy", "h:1"}, {"no_proxy", "other"}, {"NO_PROXY", "*"}}, "http", "h"},
        {"other schemes never", {{"http_proxy", "h:1"}, {"https_proxy", "s:1"}}, "ftp", ""},
    };
    for (const Case &c : cases) {
        const auto lookup = [&](const char *name) { return c.env.value(name); };
        const std::optional<net::ProxyRoute> route = net::environmentProxy(c.scheme, "engine.example", 80, lookup);
        EXPECT_EQ(route ? route->host : QByteArray(), c.proxyHost) << c.name;
    }
    const auto unusable = [](const char *name) {
        return QByteArray(name) == "https_proxy" ? QByteArray("socks5://ann:secret@s:1") : QByteArray();
    };
    try {
        net::environmentProxy("https", "engine.example", 443, unusable);
        ADD_FAILURE() << "an unusable proxy must not be passed over";
    } catch (const ENetCore &failure) {
        EXPECT_STREQ(failure.what(), "159: proxy setting not usable: https_proxy=socks5://***@s:1");
    }
}

TEST(ProxyAnswer, TakesNothingPastTheEmptyLineHoweverItIsSplit)
{
    struct Case
    {
        QByteArray answer;
        QByteArray statusLine;
        int code;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established\r\n\r\n", "HTTP/1.0 200 Connection established", 200},
        {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\n\r\n", "HTTP/1.1 407 Auth", 407},
        {"HTTP/1.0 200\nVia: x\n\n", "HTTP/1.0 200", 200},
        {"HTTP/1.0 20 OK\r\n\r\n", "HTTP/1.0 20 OK", 0},
        {"HTTP/1.0 2000 OK\r\n\r\n", "HTTP/1.0 2000 OK", 0},
        {"SSH-2.0-OpenSSH\r\n\r\n", "SSH-2.0-OpenSSH", 0},
    };
    const QByteArray tunnel = "\x16\x03\x03tls";
    for (const Case &c : cases) {
        const QByteArray wire = c.answer + tunnel;
        for (qsizetype split = 0; split <= wire.size(); ++split) {
            ProxyAnswerParser parser;
            const int first = parser.feed(wire.constData(), int(split));
            const int second = parser.feed(wire.constData() + first, int(wire.size() - first));
            EXPECT_TRUE(parser.done()) << c.answer.constData() << split;
            EXPECT_EQ(first + second, c.answer.size()) << c.answer.constData() << split;
            EXPECT_EQ(parser.statusLine(), c.statusLine) << c.answer.constData() << split;
            EXPECT_EQ(parser.statusCode(), c.code) << c.answer.constData() << split;
        }
    }
}

struct ProxyCase
{
    const char *name;
    QByteArray url;
    QByteArray peerAnswer;         // "" for a proxy that is not listening
    ScopedEnvironment::Values env; // "{proxy}" stands for the peer's address
    bool proxyProperty;            // the peer is also set as the component's proxy
    QByteArray expectedRequest;
    QByteArray outcome;
};

TEST(ProxyOnTheWire, RequestsAndRefusals)
{
    const QByteArray connect = "CONNECT engine.example:443 HTTP/1.0\r\nHost: engine.example:443\r\n\r\n";
    const ProxyCase cases[] = {
        {"http through http_proxy: absolute URL and the proxy's credentials",
         "http://engine.example/add?u=1",
         "HTTP/1.0 200 OK\r\n\r\nok",
         {{"http_proxy", "http://ann:pw@{proxy}"}},
         false,
         "GET http://engine.example/add?u=1 HTTP/1.0\r\nHost: engine.example\r\n"
         "Proxy-Authorization: Basic YW5uOnB3\r\n\r\n",
         ""},
        {"https: CONNECT with the credentials, nothing else",
         "https://engine.example/add",
         "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n",
         {{"HTTPS_PROXY", "ann:pw@{proxy}"}},
         false,
         "CONNECT engine.example:443 HTTP/1.0\r\nHost: engine.example:443\r\n"
         "Proxy-Authorization: Basic YW5uOnB3\r\n\r\n",
         "157: proxy asks for authentication (407): {proxy}"},
        {"a refusal names the status line",
         "https://engine.example/",
         "HTTP/1.1 403 Forbidden\r\nVia: p\r\n\r\n",
         {{"https_proxy", "{proxy}"}},
         false,
         connect,
         "158: proxy refused the tunnel: {proxy}: HTTP/1.1 403 Forbidden"},
        {"a close before the answer",
         "https://engine.example/",
         "HTTP/1.0 200 Conn",
         {{"https_proxy", "{proxy}"}},
         false,
         connect,
         "158: proxy refused the tunnel: {proxy}: closed without an answer"},
        {"the proxy is named when it cannot be reached",
         "https://engine.example/",
         "",
         {{"https_proxy", "{proxy}"}},
         false,
         "",
         "156: proxy not reachable: {proxy}: [10061] Connection refused"},
        {"a proxy set on the component wins over the environment",
         "http://engine.example/",
         "HTTP/1.0 200 OK\r\n\r\n",
         {{"http_proxy", "127.0.0.1:1"}},
         true,
         "GET http://engine.example/ HTTP/1.0\r\nHost: engine.example\r\n\r\n",
         ""},
    };
    for (const ProxyCase &c : cases) {
        qctest::LoopbackPeer peer;
        peer.readRequest().send(c.peerAnswer).closeConnection();
        ASSERT_TRUE(peer.start(c.peerAnswer.isEmpty() ? 0 : 1));
        const QByteArray proxy = "127.0.0.1:" + QByteArray::number(peer.port());
        ScopedEnvironment::Values values;
        for (auto [name, value] : c.env)
            values.append({name, value.replace("{proxy}", proxy)});
        THTTPClient client;
        client.setUserAgent("");
        if (c.proxyProperty) {
            client.setProxyServer("127.0.0.1");
            client.setProxyPort(peer.port());
        }
        if (c.peerAnswer.isEmpty())
            peer.stop();
        ScopedEnvironment env(ScopedEnvironment::withoutProxies(values));
        client.setURL(c.url);
        EXPECT_EQ(perform(client, httpGet), QByteArray(c.outcome).replace("{proxy}", proxy)) << c.name;
        peer.stop();
        EXPECT_EQ(peer.request(), c.expectedRequest) << c.name;
        EXPECT_EQ(client.SocketHandle(), -1) << c.name;
    }
}

TEST(ProxyOnTheWire, NoProxyGoesDirect)
{
    qctest::LoopbackPeer peer;
    peer.readRequest().send("HTTP/1.0 200 OK\r\n\r\n").closeConnection();
    ASSERT_TRUE(peer.start());
    ScopedEnvironment env(
        ScopedEnvironment::withoutProxies({{"http_proxy", "127.0.0.1:1"}, {"no_proxy", "localhost,127.0.0.1"}}));
    THTTPClient client;
    client.setUserAgent("");
    client.setURL(peer.url("/p"));
    EXPECT_EQ(perform(client, httpGet), "");
    EXPECT_EQ(peer.request(), "GET /p HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(peer.port()) + "\r\n\r\n");
}

} // namespace
