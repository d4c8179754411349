#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "net/fetch.h"
#include "support/tempdir.h"
#include "support/webmastergooglekey.h"
#include "webmaster/googleoutcome.h"
#include "webmaster/jwt.h"
#include "webmaster/quotapacer.h"
#include "webmaster/serviceaccount.h"

using namespace webmaster;
using qctest::GoogleServiceAccountKey;

namespace {

class GoogleCredentials : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        key = new GoogleServiceAccountKey;
        if (!key->make())
            failure = key->lastError();
    }
    static void TearDownTestSuite()
    {
        delete key;
        key = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(failure.isEmpty()) << failure.toStdString(); }

    static inline GoogleServiceAccountKey *key = nullptr;
    static inline QString failure;
};

TEST_F(GoogleCredentials, KeyFileProblemsAreNamedAndNeverShowTheKey)
{
    struct Case
    {
        const char *name;
        std::function<QString()> write; // the path to read
        QString problem;                // a part of the message
    };
    const QJsonObject good = key->fields("https://oauth2.googleapis.com/token");
    auto without = [&](const char *field) {
        QJsonObject fields = good;
        fields.remove(QLatin1String(field));
        return fields;
    };
    auto with = [&](const char *field, const QString &value) {
        QJsonObject fields = good;
        fields.insert(QLatin1String(field), value);
        return fields;
    };
    const Case cases[] = {
        {"missing file", [&] { return key->path("absent.json"); }, "cannot be read: No such file or directory"},
        {"readable by others",
         [&] {
             return key->writeKeyFile("open.json", good,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
         },
         "may be read by others (permissions 0604)"},
        {"not JSON",
         [&] {
             const QString path = key->writeKeyFile("broken.json", good);
             qctest::writeFile(path, "{\"type\": \"service_account\", \"private_key\": \"-----BEGIN");
             return path;
         },
         "is not JSON: unterminated string at byte"},
        {"missing field", [&] { return key->writeKeyFile("nomail.json", without("client_email")); },
         "has no \"client_email\""},
        {"another kind of key", [&] { return key->writeKeyFile("user.json", with("type", "authorized_user")); },
         "is no service account's key (its type is \"authorized_user\")"},
        {"key OpenSSL cannot read",
         [&] {
             return key->writeKeyFile("badkey.json", with("private_key", "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkq"
                                                                         "\n-----END PRIVATE KEY-----\n"));
         },
         "its private_key cannot be read: "},
        {"token_uri in clear text", [&] { return key->writeKeyFile("http.json", with("token_uri", "http://a/token")); },
         "its token_uri is no https:// address"},
    };
    const QByteArray keyBody = key->privateKeyPem().split('\n').value(1);
    for (const Case &c : cases) {
        const QString path = c.write();
        const ServiceAccountFile file = readServiceAccount(path);
        EXPECT_FALSE(file.ok()) << c.name;
        EXPECT_TRUE(file.problem.contains(path)) << c.name << ": " << file.problem.toStdString();
        EXPECT_TRUE(file.problem.contains(c.problem)) << c.name << ": " << file.problem.toStdString();
        EXPECT_FALSE(file.problem.contains(QString::fromLatin1(keyBody))) << c.name;
        EXPECT_FALSE(file.problem.contains(QLatin1String("MIIEvQIBADANBgkq"))) << c.name;
    }
}

TEST_F(GoogleCredentials, AssertionCarriesTheAccountsClaimsInBase64UrlWithoutPadding)
{
    const ServiceAccountFile file =
        readServiceAccount(key->writeKeyFile("good.json", key->fields("https://oauth2.googleapis.com/token")));
    ASSERT_TRUE(file.ok()) << file.problem.toStdString();
    const SignedAssertion signedAssertion = signAssertion(file.account, 1700000000);
    ASSERT_TRUE(signedAssertion.ok()) << signedAssertion.problem.toStdString();
    const QList<QByteArray> parts = signedAssertion.assertion.split('.');
    ASSERT_EQ(parts.size(), 3);
    for (const QByteArray &part : parts)
        EXPECT_EQ(part, base64Url(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)));
    EXPECT_EQ(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding),
              QByteArray(R"({"alg":"RS256","kid":")") + GoogleServiceAccountKey::KeyId + R"(","typ":"JWT"})");
    EXPECT_EQ(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding),
              QByteArray(R"({"aud":"https://oauth2.googleapis.com/token","exp":1700003600,"iat":1700000000,"iss":")") +
                  GoogleServiceAccountKey::ClientEmail + R"(","scope":"https://www.googleapis.com/auth/webmasters"})");
    EXPECT_EQ(QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding).size(), 256); // RSA-2048
}

TEST(GoogleAnswers, EachAnswerHasOneOutcome)
{
    using Fetched = net::FetchResult::Outcome;
    struct Case
    {
        const char *name;
        Fetched fetched;
        QByteArray statusLine;
        QByteArray body;
        GoogleOutcome outcome;
        QString message;
    };
    const QString what = QStringLiteral("the inspection of https://a.example/");
    const Case cases[] = {
        {"2xx", Fetched::Success, "HTTP/1.1 200 OK", "{}", GoogleOutcome::Ok, ""},
        {"429 without a body", Fetched::HttpStatus, "HTTP/1.1 429 Too Many Requests", "", GoogleOutcome::QuotaExhausted,
         what + " failed: HTTP/1.1 429 Too Many Requests; the quota is used up: the URLs wait for the next run"},
        {"RESOURCE_EXHAUSTED under another status", Fetched::HttpStatus, "HTTP/1.1 403 Forbidden",
         R"({"error":{"code":403,"message":"Quota exceeded.","status":"RESOURCE_EXHAUSTED"}})",
         GoogleOutcome::QuotaExhausted,
         what + " failed: HTTP/1.1 403 Forbidden: Quota exceeded.; the quota is used "
                "up: the URLs wait for the next run"},
        {"quotaExceeded reason of the older APIs", Fetched::HttpStatus, "HTTP/1.1 403 Forbidden",
         R"({"error":{"code":403,"message":"Q","errors":[{"reason":"quotaExceeded"}]}})", GoogleOutcome::QuotaExhausted,
         what + " failed: HTTP/1.1 403 Forbidden: Q; the quota is used up: the URLs "
                "wait for the next run"},
        {"401", Fetched::HttpStatus, "HTTP/1.1 401 Unauthorized",
         R"({"error":{"code":401,"message":"Request had invalid authentication credentials.","status":"UNAUTHENTICATED"}})",
         GoogleOutcome::KeyRejected,
         what + " failed: HTTP/1.1 401 Unauthorized: Request had invalid authentication "
                "credentials.; the service account's key is not accepted"},
        {"403", Fetched::HttpStatus, "HTTP/1.1 403 Forbidden",
         R"({"error":{"code":403,"message":"No access.","status":"PERMISSION_DENIED"}})", GoogleOutcome::NoPermission,
         what + " failed: HTTP/1.1 403 Forbidden: No access."},
        {"5xx with a page", Fetched::HttpStatus, "HTTP/1.1 503 Service Unavailable", "<html>busy</html>",
         GoogleOutcome::ServerFailure, what + " failed: HTTP/1.1 503 Service Unavailable"},
        {"another 4xx, the API's message", Fetched::HttpStatus, "HTTP/1.1 400 Bad Request",
         R"({"error":{"code":400,"message":"URL is not under the property.\r\nSee help.","status":"INVALID_ARGUMENT"}})",
         GoogleOutcome::Refused, what + " failed: HTTP/1.1 400 Bad Request: URL is not under the property.  See help."},
        {"token refused", Fetched::HttpStatus, "HTTP/1.1 400 Bad Request",
         R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})", GoogleOutcome::KeyRejected,
         what + " was refused: Invalid JWT Signature."},
        {"a redirect is reported, not followed", Fetched::HttpStatus, "HTTP/1.1 302 Found", "", GoogleOutcome::Refused,
         what + " failed: HTTP/1.1 302 Found: it leads to https://elsewhere.example/"},
        {"no answer", Fetched::Failed, "", "", GoogleOutcome::NetworkFailure,
         what + " failed: 10061: [10061] Connection refused"},
        {"timeout", Fetched::TimedOut, "", "", GoogleOutcome::TimedOut, what + " failed: no answer within 30 s"},
        {"too large", Fetched::TooLarge, "HTTP/1.1 200 OK", "", GoogleOutcome::BadAnswer,
         what + " failed: the answer is larger than 1048576 bytes"},
    };
    for (const Case &c : cases) {
        net::FetchResult fetched;
        fetched.outcome = c.fetched;
        fetched.statusLine = c.statusLine;
        fetched.statusCode = net::statusCodeOf(c.statusLine);
        fetched.body = c.body;
        fetched.text = c.fetched == Fetched::Failed     ? QStringLiteral("10061: [10061] Connection refused")
                       : c.fetched == Fetched::TimedOut ? QStringLiteral("no answer within 30 s")
                       : c.fetched == Fetched::TooLarge ? QStringLiteral("larger than 1048576 bytes")
                                                        : QString();
        if (fetched.statusCode == 302)
            fetched.location = "https://elsewhere.example/";
        const GoogleCall call = classifyGoogleAnswer(fetched, what, {});
        EXPECT_EQ(call.outcome, c.outcome) << c.name;
        EXPECT_EQ(call.message, c.message) << c.name;
    }
}

TEST(GoogleQuota, InspectionsArePacedPerMinuteAndCountedPerPacificDay)
{
    // 2026-12-07T07:59:00Z is 23:59 of 6 December in California (standard time).
    const qint64 beforeMidnight = QDateTime(QDate(2026, 12, 7), QTime(7, 59), Qt::UTC).toMSecsSinceEpoch();
    struct Case
    {
        const char *name;
        int perMinute, perDay;
        QList<qint64> sent; // offsets from beforeMidnight, ms
        qint64 at;
        qint64 wait;
        bool dayUsedUp;
    };
    const Case cases[] = {
        {"room in the minute", 3, 10, {0, 1000}, 2000, 0, false},
        {"minute full: wait for the oldest to age", 3, 10, {0, 1000, 2000}, 3000, 57000, false},
        {"the oldest a minute old", 3, 10, {0, 1000, 2000}, 60000, 0, false},
        {"only the last perMinute count", 2, 10, {0, 30000, 40000}, 41000, 49000, false},
        {"day used up", 5, 3, {0, 1, 2}, 3, 0, true},
        {"a new Pacific day starts afresh", 5, 3, {0, 1, 2}, 60000, 0, false},
    };
    for (const Case &c : cases) {
        QuotaPacer pacer(c.perMinute, c.perDay);
        for (const qint64 offset : c.sent)
            pacer.record(beforeMidnight + offset);
        EXPECT_EQ(pacer.waitBefore(beforeMidnight + c.at), c.wait) << c.name;
        EXPECT_EQ(pacer.dayUsedUp(beforeMidnight + c.at), c.dayUsedUp) << c.name;
    }
}

} // namespace
