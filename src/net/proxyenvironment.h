#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

// The proxy the environment names for a request, read the way curl reads it:
// http_proxy for http URLs, https_proxy for https URLs, no_proxy for the hosts
// that go direct, each also in upper case, the lower-case form winning when
// both are set (an empty variable counts as unset). Other schemes never go
// through a proxy from the environment.
namespace net {

struct ProxyRoute
{
    QByteArray host;
    quint16 port = 0;
    // "Basic ..." from the proxy URL's user name and password; "" without them.
    QByteArray authorization;

    bool operator==(const ProxyRoute &) const = default;
};

// The value of an environment variable, null when it is not set.
using EnvironmentLookup = std::function<QByteArray(const char *name)>;
QByteArray processEnvironment(const char *name);

// "host", "host:port", "http://host", "http://user:password@host:port/" (the
// user name and password percent-decoded); a proxy without a port is on
// 1080. Nothing when the value names no proxy this client can use: another
// scheme than http, no host, a port that is no number from 1 to 65535.
std::optional<ProxyRoute> parseProxyUrl(const QByteArray &value);

// no_proxy's rule: a comma-separated list of host names, each matching itself
// and its subdomains (a leading dot changes nothing), letters in any case;
// an entry with ":port" (an IPv6 address as "[addr]:port") matches that port
// only, one without a port every port; "*" matches every host.
bool proxyBypassed(const QByteArray &noProxy, const QByteArray &host, quint16 port);

// The environment's proxy for a URL of this scheme, host and port, or nothing.
// Throws ENetCore 159, naming the variable and its value, when the variable
// in force names no usable proxy: the request must not go direct instead.
std::optional<ProxyRoute> environmentProxy(const QByteArray &scheme, const QByteArray &host, quint16 port,
                                           const EnvironmentLookup &environment = processEnvironment);

} // namespace net
