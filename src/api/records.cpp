/*
 * Converts JSON from the server and from the offline cache into the client's records, and writes
 * folder listings back for the cache. Reader does the checking: it wraps one JSON object, hands
 * out members by kind and throws RecordException with wording that fits the Source. Required
 * members that are missing or of the wrong kind fail the whole record, optional ones fall back to
 * a default, and date-times fall back to the current time instead of failing. Scanner, readTime(),
 * readZone() and readDateTime() form a small strict parser for those date-times. The cache writers
 * and readers must agree on member names, since what toCacheJson() writes is what fromCacheJson()
 * reads back.
 */
#include "api/records.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace aktenhort {

namespace {

// Which form an object comes from; only changes the wording of a failure.
enum class Source { Server, Cache };

// Does not return, and callers build on that: after a failed check they use the value without
// testing it again.
[[noreturn]] void failRecord(Source source, const QString &what)
{
    const QString prefix = source == Source::Server
                               ? QStringLiteral("Ungültige Serverdaten: ")
                               : QStringLiteral("Ungültige Daten im Offline-Speicher: ");
    throw RecordException((prefix + what).toStdString());
}

[[noreturn]] void failMissingText(Source source, const char *key)
{
    failRecord(source, QStringLiteral("\"%1\" fehlt oder ist kein Text.").arg(QLatin1String(key)));
}

// Typed access to the members of one JSON object. It keeps a reference, so the object has to
// outlive the Reader, though references it returns may be used after the Reader itself is gone.
class Reader {
public:
    Reader(const Json &object, Source source) : m_object(object), m_source(source)
    {
        // fail() needs only m_source, which the initializer list has set by now.
        if (!object.is_object())
            fail(QStringLiteral("ein Eintrag ist kein JSON-Objekt."));
    }

    // The member's value, or nullptr when it is absent or null.
    const Json *find(const char *key) const
    {
        const auto it = m_object.find(key);
        // Treating null like an absent member here gives all the readers below the same rule: null
        // fails a required member and yields the default for an optional one.
        if (it == m_object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    qint64 requiredInteger(const char *key) const
    {
        const Json *value = find(key);
        // The test looks at how the number was written: 5 passes, while 5.0 is a fraction to the
        // parser and is refused.
        if (!value || !value->is_number_integer())
            fail(QStringLiteral("\"%1\" fehlt oder ist keine ganze Zahl.").arg(QLatin1String(key)));
        return toInteger(key, *value);
    }

    std::optional<qint64> optionalInteger(const char *key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_number_integer())
            fail(QStringLiteral("\"%1\" ist keine ganze Zahl.").arg(QLatin1String(key)));
        return toInteger(key, *value);
    }

    QString requiredText(const char *key) const
    {
        const Json *value = find(key);
        if (!value || !value->is_string())
            failMissingText(m_source, key);
        return toText(*value);
    }

    std::optional<QString> optionalText(const char *key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(QStringLiteral("\"%1\" ist kein Text.").arg(QLatin1String(key)));
        return toText(*value);
    }

    // Any JSON number; a fraction is cut toward zero. Absent or null is 0.
    qint64 byteCount(const char *key) const
    {
        const Json *value = find(key);
        if (!value)
            return 0;
        if (value->is_number_integer())
            return toInteger(key, *value);
        if (!value->is_number_float())
            fail(QStringLiteral("\"%1\" ist keine Zahl.").arg(QLatin1String(key)));
        // Cuts the fraction before the range check: 1536.9 gives 1536 and -0.5 gives 0. The check
        // has to come before the cast, because casting a double that does not fit is undefined
        // behaviour.
        const double number = std::trunc(value->get<double>());
        // 2^63 is exactly representable; anything at or beyond it (and NaN,
        // which fails both comparisons) does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (!(number >= -limit && number < limit))
            outOfRange(key);
        return static_cast<qint64>(number);
    }

    // Only the JSON value true counts.
    bool flag(const char *key) const
    {
        // Another kind of value, such as 1 or "true", counts as false here and raises no failure.
        const Json *value = find(key);
        return value && value->is_boolean() && value->get<bool>();
    }

    // Unlike the other readers this one does not fail: an absent, null or unreadable value gives
    // the current time.
    SafeDateTime dateTime(const char *key) const { return SafeDateTime::fromJsonValue(find(key)); }

    // A list of objects; absent or null gives an empty one.
    const Json &objectList(const char *key) const
    {
        // Static because a reference is returned; a local array would be gone by the time the
        // caller iterates over it.
        static const Json empty = Json::array();
        const Json *value = find(key);
        if (!value)
            return empty;
        if (!value->is_array())
            fail(QStringLiteral("\"%1\" ist keine Liste.").arg(QLatin1String(key)));
        // Checks the elements before the list is handed out, so callers can pass each one on as an
        // object.
        for (const Json &element : *value) {
            if (!element.is_object())
                fail(QStringLiteral("ein Eintrag in \"%1\" ist kein JSON-Objekt.")
                         .arg(QLatin1String(key)));
        }
        return *value;
    }

    // Any JSON number in its text form; absent or null gives none.
    std::optional<QString> optionalNumberText(const char *key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_number())
            fail(QStringLiteral("\"%1\" ist keine Zahl.").arg(QLatin1String(key)));
        // Keeps the number as JSON writes it, so 3 gives "3" and 2.5 gives "2.5", without forcing
        // it into an integer.
        return QString::fromStdString(value->dump());
    }

    [[noreturn]] void fail(const QString &what) const { failRecord(m_source, what); }

private:
    qint64 toInteger(const char *key, const Json &value) const
    {
        // The parser stores non-negative integers as unsigned 64-bit. Values from 2^63 up would
        // turn negative in the cast, so they are refused first; negative numbers are stored signed
        // and already fit.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                outOfRange(key);
            return static_cast<qint64>(number);
        }
        return value.get<std::int64_t>();
    }

    static QString toText(const Json &value)
    {
        // Passes the length along, so a NUL character inside the text does not cut it short.
        const auto &text = value.get_ref<const std::string &>();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    [[noreturn]] void outOfRange(const char *key) const
    {
        fail(QStringLiteral("\"%1\" liegt außerhalb des gültigen Bereichs.")
                 .arg(QLatin1String(key)));
    }

    const Json &m_object;
    Source m_source;
};

Json optionalToJson(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// ---- date-time text ---------------------------------------------------------

// A cursor over the text; every read either consumes what it wanted or
// leaves the position unchanged and reports false.
class Scanner {
public:
    // Holds only a view, so the scanned text must outlive the Scanner.
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    // The null character stands for the end; it is neither a digit nor a separator, so the tests
    // on the next character need no end check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    bool take(QChar c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // Exactly `count` ASCII digits.
    bool digits(int count, int &out)
    {
        // Ensures that the loop stays inside the text. Position and out are written only after all
        // count digits were read, which keeps a failed read without effect.
        if (m_text.size() - m_pos < count)
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        out = value;
        return true;
    }

    bool nextIsDigit() const
    {
        const char16_t c = peek().unicode();
        return c >= u'0' && c <= u'9';
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

struct ParsedTime {
    int hour = 0, minute = 0, second = 0, micro = 0;
};

// HH, HH:MM, HH:MM:SS or HH:MM:SS.f…, colons either everywhere or nowhere.
// ISO 8601 allows a comma as the decimal sign, so it is read as well.
bool readTime(Scanner &in, ParsedTime &out)
{
    if (!in.digits(2, out.hour))
        return false;
    // The first separator decides the style for the whole time. It is only looked at here and
    // consumed by the next line.
    const bool colons = in.peek() == u':';
    if (colons ? !in.take(u':') : !in.nextIsDigit())
        return false; // the hour alone is not a time we accept
    if (!in.digits(2, out.minute))
        return false;
    // No seconds follow, which is a complete time. What stands here is left to readZone() and the
    // final atEnd() check, so "12:30+02:00" goes on with the zone while "12:3045" is refused in
    // the end.
    if (colons ? !in.take(u':') : !in.nextIsDigit())
        return true;
    if (!in.digits(2, out.second))
        return false;
    if (in.take(u'.') || in.take(u',')) {
        // Microseconds are the first six digits; further ones are dropped.
        int seen = 0;
        int digit = 0;
        while (in.digits(1, digit)) {
            if (seen < 6)
                out.micro = out.micro * 10 + digit;
            ++seen;
        }
        if (seen == 0)
            return false;
        // Pads a short fraction to microseconds: ".5" is read as 5 and grows to 500000, while
        // ".1234567" has stopped at 123456 and needs no padding.
        for (; seen < 6; ++seen)
            out.micro *= 10;
    }
    return true;
}

// "Z", or +HH:MM, -HH:MM, +HHMM, -HHMM, +HH, -HH. Gives the offset in seconds.
bool readZone(Scanner &in, bool &hasZone, int &offsetSeconds)
{
    // Text without a zone is no error: the function returns true with hasZone false, and the
    // caller then takes the time as local. A false return means a zone that was begun but is
    // malformed.
    hasZone = false;
    offsetSeconds = 0;
    if (in.take(u'Z')) {
        hasZone = true;
        return true;
    }
    int sign = 0;
    if (in.take(u'+'))
        sign = 1;
    else if (in.take(u'-'))
        sign = -1;
    else
        return true;
    int hours = 0;
    int minutes = 0;
    if (!in.digits(2, hours))
        return false;
    if (in.take(u':')) {
        if (!in.digits(2, minutes))
            return false;
    } else if (in.nextIsDigit() && !in.digits(2, minutes)) {
        // A single digit after the hours, as in "+053", is malformed; no digit at all, as in
        // "+05", means zero minutes.
        return false;
    }
    if (hours > 23 || minutes > 59)
        return false;
    hasZone = true;
    // The sign covers hours and minutes alike: "+0530" gives 19800 and "-08" gives -28800.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

// Accepts a date alone or a date with time and optional zone, and gives none for everything else.
// A date alone means midnight in local time.
std::optional<SafeDateTime> readDateTime(QStringView text)
{
    Scanner in(text);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year))
        return std::nullopt;
    // The first dash decides the style: "2024-01-02" and "20240102" are read, the mixed
    // "2024-0102" is refused.
    const bool dashes = in.take(u'-');
    if (!in.digits(2, month) || (dashes && !in.take(u'-')) || !in.digits(2, day))
        return std::nullopt;

    ParsedTime time;
    bool hasZone = false;
    int offsetSeconds = 0;
    if (in.take(u'T') || in.take(u' ')) {
        if (!readTime(in, time) || !readZone(in, hasZone, offsetSeconds))
            return std::nullopt;
    }
    // The whole text must be used up, so trailing characters, or a zone behind a bare date, make
    // it unreadable.
    if (!in.atEnd())
        return std::nullopt;

    const QDate date(year, month, day);
    // QTime holds milliseconds only, so 123456 microseconds become 123 here and the other 456 go
    // into the record at the end. QTime also refuses values such as hour 24 or second 60, which
    // the digit scanner lets through.
    const QTime clock(time.hour, time.minute, time.second, time.micro / 1000);
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;

    QDateTime result;
    if (hasZone) {
        // Subtracting the offset turns the written clock time into UTC: 12:00 with +02:00 is 7200
        // seconds ahead and becomes 10:00. The instant is kept, the original offset is not.
        result = QDateTime(date, clock, Qt::UTC).addSecs(-offsetSeconds);
    } else {
        result = QDateTime(date, clock, Qt::LocalTime);
        if (!result.isValid()) {
            // The clock time falls into a gap where local time jumps forward;
            // count on from midnight so the time lands just after the gap.
            const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
            if (!midnight.isValid())
                return std::nullopt;
            // With a gap from 02:00 to 03:00, the time 02:30 is counted as two and a half hours
            // after midnight and comes out as 03:30.
            result = midnight.addMSecs(clock.msecsSinceStartOfDay());
        }
    }
    // Keep to years that the text form can carry back.
    if (!result.isValid() || result.date().year() < 1 || result.date().year() > 9999)
        return std::nullopt;
    return SafeDateTime{result, time.micro % 1000};
}

SafeDateTime now()
{
    return SafeDateTime{QDateTime::currentDateTime(), 0};
}

} // namespace

// ---- SafeDateTime -------------------------------------------------------------

SafeDateTime SafeDateTime::parse(const QString &text)
{
    if (auto parsed = readDateTime(text))
        return *parsed;
    // Unreadable text is replaced by the current time, so the caller cannot tell it from a real
    // one. Use readDateTime() where the difference matters.
    return now();
}

SafeDateTime SafeDateTime::fromJsonValue(const Json *value)
{
    // Takes a null pointer as well, because Reader::find() returns one for an absent member.
    if (!value || value->is_null())
        return now();
    if (value->is_string())
        return parse(QString::fromStdString(value->get_ref<const std::string &>()));
    // Any other value is read in its JSON text form. Replacing broken UTF-8
    // keeps dump() from throwing on a value built outside the parser.
    return parse(QString::fromStdString(
        value->dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)));
}

QString SafeDateTime::toIsoString() const
{
    // Only a default-made value is invalid; the readers never give one.
    if (!dateTime.isValid())
        return QString();
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Four year digits are enough, since readDateTime() limits years to 1 through 9999 and reads
    // back exactly four.
    QString text =
        QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(),
                          date.day(), time.hour(), time.minute(), time.second(), time.msec());
    // The three digits continue the milliseconds: 123 and 456 give ".123456". When they are zero,
    // ".123" is enough, as readTime() pads the rest.
    if (microsecond != 0)
        text += QString::asprintf("%03d", microsecond);
    // A local time gets no zone mark, which is the form readDateTime() takes as local again.
    if (isUtc())
        text += u'Z';
    return text;
}

// ---- records ------------------------------------------------------------------

static SafeFolder readFolder(const Json &object, Source source)
{
    const Reader in(object, source);
    SafeFolder folder;
    folder.id = in.requiredInteger("id");
    folder.name = in.requiredText("name");
    return folder;
}

SafeFolder SafeFolder::fromJson(const Json &object)
{
    return readFolder(object, Source::Server);
}

// Must write the member names readFolder() expects, because cached folders are read through that
// same function.
Json SafeFolder::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name.toStdString();
    return object;
}

// The server and cache forms differ only in the names of two members.
static SafeDocument readDocument(const Json &object, Source source, const char *nameMember,
                                 const char *sizeMember)
{
    // Members are checked in the order below, and the first bad one ends the reading, so a failure
    // names one member even if several are wrong.
    const Reader in(object, source);
    SafeDocument doc;
    doc.id = in.requiredInteger("id");
    doc.originalFilename = in.requiredText(nameMember);
    doc.fileSize = in.byteCount(sizeMember);
    doc.mimeType = in.optionalText("mime_type");
    doc.description = in.optionalText("description");
    doc.createdAt = in.dateTime("created_at");
    doc.folderId = in.optionalInteger("folder_id");
    doc.visibility = in.optionalText("visibility").value_or(QStringLiteral("all"));
    doc.hasPassword = in.flag("has_password");
    return doc;
}

SafeDocument SafeDocument::fromJson(const Json &object)
{
    return readDocument(object, Source::Server, "original_filename", "file_size");
}

SafeDocument SafeDocument::fromCacheJson(const Json &object)
{
    return readDocument(object, Source::Cache, "name", "size");
}

// Mirrors readDocument() as called by fromCacheJson(): the name and size are stored under "name"
// and "size", not under the server's names. A member renamed here has to be renamed there too.
Json SafeDocument::toCacheJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["name"] = originalFilename.toStdString();
    object["size"] = fileSize;
    object["mime_type"] = optionalToJson(mimeType);
    object["description"] = optionalToJson(description);
    // If the server sent no readable date, createdAt holds the time of reading, and that time is
    // stored; later reads from the cache then give the same value.
    object["created_at"] = createdAt.toIsoString().toStdString();
    object["folder_id"] = folderId ? Json(*folderId) : Json(nullptr);
    object["visibility"] = visibility.toStdString();
    object["has_password"] = hasPassword;
    return object;
}

SafeDocumentVersion SafeDocumentVersion::fromJson(const Json &object)
{
    const Reader in(object, Source::Server);
    SafeDocumentVersion version;
    version.versionNumber = in.requiredInteger("version_number");
    version.originalFilename = in.requiredText("original_filename");
    version.fileSize = in.byteCount("file_size");
    version.uploadedAt = in.dateTime("uploaded_at");
    version.note = in.optionalText("note");
    version.username = in.optionalText("username").value_or(QStringLiteral("Unbekannt"));
    return version;
}

AccountMember AccountMember::fromJson(const Json &object)
{
    const Reader in(object, Source::Server);
    const QString first = in.optionalText("firstname").value_or(QString());
    const QString last = in.optionalText("lastname").value_or(QString());
    // Trimming removes the joining space when one of the two names is missing, and leaves nothing
    // when both are.
    const QString joined = (first + u' ' + last).trimmed();

    AccountMember member;
    member.userId = in.requiredInteger("user_id");
    // The email is looked at only without a name, so an email of the wrong kind does not fail a
    // member who has one.
    if (!joined.isEmpty())
        member.displayName = joined;
    else
        member.displayName = in.optionalText("email").value_or(QStringLiteral("Unbekannt"));
    return member;
}

// ---- answers --------------------------------------------------------------------

static FolderListing readListing(const Json &object, Source source,
                                 SafeDocument (*readDoc)(const Json &))
{
    // readDoc has to belong to source: source words the failures and reads the folders, while
    // readDoc decides the document member names. One bad entry throws and discards the whole
    // listing.
    const Reader in(object, source);
    const Json &folders = in.objectList("ordner");
    const Json &documents = in.objectList("dokumente");
    FolderListing listing;
    listing.folders.reserve(qsizetype(folders.size()));
    for (const Json &folder : folders)
        listing.folders.append(readFolder(folder, source)); // the cache keeps the server form
    listing.docs.reserve(qsizetype(documents.size()));
    for (const Json &document : documents)
        listing.docs.append(readDoc(document));
    return listing;
}

FolderListing FolderListing::fromJson(const Json &data)
{
    return readListing(data, Source::Server, &SafeDocument::fromJson);
}

ListingPage ListingPage::fromJson(const Json &data)
{
    ListingPage page;
    // A malformed listing fails the page here, whereas a malformed total further down just leaves
    // the field at its default.
    page.entries = FolderListing::fromJson(data);
    // A count the server gives in another form is no count.
    if (data.is_object()) {
        const auto it = data.find("total");
        // The conversion comes out negative for a count too large for qint64, so the same test
        // drops it.
        if (it != data.end() && it->is_number_integer() && it->get<qint64>() >= 0)
            page.total = it->get<qint64>();
    }
    return page;
}

FolderListing FolderListing::fromCacheJson(const Json &object)
{
    return readListing(object, Source::Cache, &SafeDocument::fromCacheJson);
}

QString FolderListing::toCacheText() const
{
    return jsonText(toCacheJson());
}

FolderListing FolderListing::fromCacheText(const QString &text)
{
    // Parsing without exceptions turns broken text into a discarded value, so damaged cache text
    // ends in the same RecordException as text of another kind.
    const Json listing = Json::parse(text.toStdString(), nullptr, false);
    if (listing.is_discarded() || !listing.is_object())
        throw RecordException("Ungültige Daten im Offline-Speicher: die gespeicherte Ansicht "
                              "dieses Ordners ist kein JSON-Objekt.");
    return fromCacheJson(listing);
}

Json FolderListing::toCacheJson() const
{
    Json ordner = Json::array();
    for (const SafeFolder &folder : folders)
        ordner.push_back(folder.toJson());
    Json dokumente = Json::array();
    for (const SafeDocument &document : docs)
        dokumente.push_back(document.toCacheJson());
    Json listing = Json::object();
    // The arrays are moved in, which avoids copying every entry a second time.
    listing["ordner"] = std::move(ordner);
    listing["dokumente"] = std::move(dokumente);
    return listing;
}

bool isUsableToken(const QString &text)
{
    // Covers line breaks, tabs and NUL as well as spaces; a line break inside a header value would
    // end the header line. An empty text passes, as it holds no such character.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

namespace {

// The user object's shape is the server's affair; only what identifies the
// account is taken, and only from members of the expected kind.
QString accountOf(const Json &data)
{
    const auto user = data.find("user");
    if (user == data.end() || !user->is_object())
        return {};
    // The id is preferred over the names. The prefix keeps the kinds apart, so id 5 gives "id:5"
    // and a user named 5 gives "username:5".
    if (const auto id = user->find("id"); id != user->end() && id->is_number_integer())
        return QStringLiteral("id:%1").arg(id->get<qint64>());
    for (const char *key : {"email", "username"}) {
        const auto name = user->find(key);
        // An empty or non-text email does not end the search; the username gets its turn next.
        if (name != user->end() && name->is_string() && !name->get_ref<const std::string &>().empty())
            return QStringLiteral("%1:%2").arg(QLatin1String(key),
                                               QString::fromStdString(name->get<std::string>()));
    }
    return {};
}

} // namespace

SignInResult SignInResult::fromJson(const Json &data)
{
    const Reader in(data, Source::Server);
    // Named without its value: a token never goes into a failure text.
    const auto usableToken = [&in](const char *key) {
        std::optional<QString> token = in.optionalText(key);
        if (token && !isUsableToken(*token))
            in.fail(
                QStringLiteral("\"%1\" enthält Leer- oder Steuerzeichen.").arg(QLatin1String(key)));
        return token;
    };
    SignInResult result;
    // A missing token is no failure at this point, since an answer asking for the second factor
    // may have none. Callers that cannot go on without one use requiredToken().
    result.token = usableToken("token");
    result.needsTwoFactor = in.flag("needs_2fa");
    // pending_token and method are read, and can fail, only when the second factor is asked for;
    // otherwise both keep their defaults.
    if (result.needsTwoFactor) {
        result.pendingToken = usableToken("pending_token");
        result.method = in.optionalText("method").value_or(QStringLiteral("email"));
    }
    result.userInfo = data;
    // The token stays available in result.token and is taken out of the copy that goes along as
    // user data.
    result.userInfo.erase("token");
    result.account = accountOf(data);
    return result;
}

QString SignInResult::requiredToken() const
{
    // failMissingText() does not return, so the dereference below is reached only with a token.
    // The message is the one Reader::requiredText() gives.
    if (!token)
        failMissingText(Source::Server, "token");
    return *token;
}

QString SignInResult::requiredPendingToken() const
{
    if (!pendingToken)
        failMissingText(Source::Server, "pending_token");
    return *pendingToken;
}

QList<SafeDocumentVersion> versionsFromJson(const Json &data)
{
    // The Reader is a temporary, but the list is part of data or the static empty array, so the
    // reference stays valid.
    const Json &entries = Reader(data, Source::Server).objectList("versions");
    QList<SafeDocumentVersion> versions;
    versions.reserve(qsizetype(entries.size()));
    for (const Json &entry : entries)
        versions.append(SafeDocumentVersion::fromJson(entry));
    return versions;
}

QList<AccountMember> membersFromJson(const Json &data)
{
    const Json &entries = Reader(data, Source::Server).objectList("members");
    QList<AccountMember> members;
    for (const Json &entry : entries) {
        // Entries whose user_id is absent or null are passed over, while a user_id of the wrong
        // kind still throws in AccountMember::fromJson() and fails the whole list.
        if (!Reader(entry, Source::Server).find("user_id"))
            continue;
        members.append(AccountMember::fromJson(entry));
    }
    return members;
}

qint64 uploadedVersionFromJson(const Json &data)
{
    // The number is the whole result of this call, so a missing one throws, unlike the id of an
    // uploaded document.
    return Reader(data, Source::Server).requiredInteger("version");
}

CreatedFolder CreatedFolder::fromJson(const Json &data)
{
    CreatedFolder result;
    try {
        // The assignment happens after fromJson() has returned, so a failure leaves folder as it
        // was made, not half filled.
        result.folder = SafeFolder::fromJson(data);
    } catch (const RecordException &) {
        // An answer in another form says nothing about the new folder.
    }
    return result;
}

UploadedDocument UploadedDocument::fromJson(const Json &data)
{
    UploadedDocument result;
    try {
        // The Reader is made inside the try block, so data that is no object also ends without an
        // id instead of throwing.
        result.id = Reader(data, Source::Server).optionalInteger("id");
    } catch (const RecordException &) {
        // As for a new folder: no id, but the upload went through.
    }
    return result;
}

ArchiveImportResult ArchiveImportResult::fromJson(const Json &data)
{
    const Reader in(data, Source::Server);
    ArchiveImportResult result;
    // Without "imported" the field keeps its default. A value that is not a number throws, as do
    // skip counts that are not integers.
    if (auto imported = in.optionalNumberText("imported"))
        result.imported = *imported;
    result.skippedType = in.optionalInteger("skipped_type").value_or(0);
    result.skippedSize = in.optionalInteger("skipped_size").value_or(0);
    return result;
}

} // namespace aktenhort
