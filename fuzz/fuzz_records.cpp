// libFuzzer target for everything that reads what the server sends: the
// envelope decoding, the four record readers, the cache form of a document,
// the date-time parser and the answers of the sign-in and change calls.
//
// Input layout: one header line, then the body.
//   "<status> <content type>\n<body>"  status is three digits, optional
//   "<content type>\n<body>"           status 200
//   "<body>"                           (no newline) no Content-Type at all
//
// Every reader must either give a result or throw its own documented kind of
// failure; anything else (another exception, a sanitizer report, a broken
// invariant) is a finding.

#include "api/envelope.h"
#include "api/records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

using namespace aktenhort;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Record readers may only fail with RecordException.
template <typename F>
void expectRecordOrRecordFailure(F &&read)
{
    try {
        read();
    } catch (const RecordException &) {
    }
}

void checkDateTime(const SafeDateTime &t)
{
    check(t.dateTime.isValid(), "date-time is valid");
    check(t.microsecond >= 0 && t.microsecond < 1000, "microsecond in 0..999");
    const Qt::TimeSpec spec = t.dateTime.timeSpec();
    check(spec == Qt::UTC || spec == Qt::LocalTime, "UTC or local time");
    // What we write, we read back as the same point in time with the same flag.
    const SafeDateTime back = SafeDateTime::parse(t.toIsoString());
    check(back == t, "date-time survives its text form");
}

void readDocument(const Json &object, bool cacheForm)
{
    expectRecordOrRecordFailure([&] {
        const SafeDocument d =
            cacheForm ? SafeDocument::fromCacheJson(object) : SafeDocument::fromJson(object);
        checkDateTime(d.createdAt);
        const Json cached = d.toCacheJson();
        check(cached.size() == 9, "cache form has all nine members");
        // Through text, as the listing cache stores it.
        const Json reread = Json::parse(cached.dump());
        check(SafeDocument::fromCacheJson(reread) == d, "cache form round trip");
    });
}

void readAll(const Json &object)
{
    expectRecordOrRecordFailure([&] {
        const SafeFolder f = SafeFolder::fromJson(object);
        check(SafeFolder::fromJson(Json::parse(f.toJson().dump())) == f, "folder round trip");
    });
    readDocument(object, false);
    readDocument(object, true);
    expectRecordOrRecordFailure([&] {
        const SafeDocumentVersion v = SafeDocumentVersion::fromJson(object);
        checkDateTime(v.uploadedAt);
    });
    expectRecordOrRecordFailure([&] { AccountMember::fromJson(object); });
    expectRecordOrRecordFailure([&] {
        const SignInResult r = SignInResult::fromJson(object);
        check(!r.token || isUsableToken(*r.token), "token fits a header");
        check(!r.pendingToken || isUsableToken(*r.pendingToken), "pending token fits a header");
        check(!r.userInfo.contains("token"), "user information without token");
    });
    expectRecordOrRecordFailure([&] { ArchiveImportResult::fromJson(object); });
    // The answers of changes the server has made never fail.
    CreatedFolder::fromJson(object);
    UploadedDocument::fromJson(object);
}

// Feeds every object (and every non-object, which must fail cleanly) found in
// the first levels of the value to the readers, as listings nest them in
// "data" → "dokumente" → [...].
void walk(const Json &value, int depth, int &budget)
{
    if (budget-- <= 0)
        return;
    readAll(value);
    if (depth >= 4 || !value.is_structured())
        return;
    for (const Json &child : value)
        walk(child, depth + 1, budget);
}

struct Input {
    int status = 200;
    std::optional<QByteArray> contentType;
    QByteArray body;
};

Input split(const uint8_t *data, size_t size)
{
    Input in;
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = all.indexOf('\n');
    if (newline < 0) {
        in.body = all;
        return in;
    }
    QByteArray header = all.left(newline);
    in.body = all.mid(newline + 1);
    if (header.size() >= 4 && header.at(3) == ' ') {
        bool ok = false;
        const int status = header.left(3).toInt(&ok);
        if (ok && status >= 100) {
            in.status = status;
            header = header.mid(4);
        }
    }
    in.contentType = header;
    return in;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A zone with daylight saving, so local times meet gaps and overlaps.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input in = split(data, size);

    HttpResponse response;
    response.status = in.status;
    if (in.contentType)
        response.headers.append({QByteArrayLiteral("Content-Type"), *in.contentType});
    response.body = in.body;

    // The envelope: a data object, or one of the two failures it documents.
    try {
        const Json result = http::decodeEnvelope(response);
        check(result.is_object(), "decoded data is an object");
    } catch (const ApiException &e) {
        (void)failureText(e);
    } catch (const ResultFormatException &) {
    }

    // The records, straight from the body.
    const QString text = QString::fromUtf8(in.body);
    if (const std::optional<Json> json = http::parseJson(text)) {
        int budget = 256;
        walk(*json, 0, budget);
    }

    // The date-time parser on arbitrary text, and as a JSON member value.
    checkDateTime(SafeDateTime::parse(text));
    const Json asText = text.toStdString();
    checkDateTime(SafeDateTime::fromJsonValue(&asText));
    return 0;
}
