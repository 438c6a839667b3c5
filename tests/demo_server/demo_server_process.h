#pragma once

#include <QProcess>
#include <QRegularExpressionMatch>
#include <QStringList>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// QCOMPARE cannot take JSON values (they convert to too many types).
#define COMPARE_JSON(actual, expected)                                                             \
    do {                                                                                           \
        const ::demotest::Json actual_ = (actual), expected_ = (expected);                         \
        QVERIFY2(actual_ == expected_, (actual_.dump() + " != " + expected_.dump()).c_str());      \
    } while (false)

namespace demotest {

using Json = nlohmann::ordered_json;

// One answer of the server: status, content type, raw body and, when the
// body is JSON, the parsed value (null otherwise).
struct Reply {
    int status = 0;
    std::string contentType;
    std::string body;
    Json json;

    bool ok() const { return json.is_object() && json.value("ok", false) == true; }
    std::string error() const { return json.is_object() ? json.value("error", "") : ""; }
    const Json &data() const { return json.at("data"); }
};

// All a server sent back on one connection until it closed it: the first
// answer and how many answers there were.
struct RawAnswers {
    Reply first;
    int count = 0;
};

// The demo server as a child process on a free loopback port, with its own
// data folder; every console line is kept for the test to read.
class DemoServerProcess {
public:
    explicit DemoServerProcess(QStringList extraArguments = {}, QString dataFolder = {});
    ~DemoServerProcess();

    // Starts and waits for the "PORT=" line; false when it did not come.
    bool start();
    // SIGTERM, then waits; returns the exit code (-1 when it did not end).
    int stop();

    int port() const { return m_port; }
    QString dataFolder() const { return m_dataFolder; }
    QString baseUrl() const;
    const QStringList &lines() const { return m_lines; }
    // The index the next console line will have. Reads what the server has
    // printed so far first, so that a line printed before this call never
    // counts as a later one.
    int mark();
    // Types a line on the server's console.
    void command(const QString &line);
    // Waits for a console line from index `from` on that matches.
    QRegularExpressionMatch waitForLine(const QString &pattern, int from = 0,
                                        int timeoutMs = 10000);

    Reply get(const std::string &path, const std::string &token = {});
    Reply del(const std::string &path, const std::string &token = {});
    Reply post(const std::string &path, const Json &body, const std::string &token = {});
    Reply postRaw(const std::string &path, const std::string &body, const std::string &token = {});
    Reply postMultipart(const std::string &path, const httplib::MultipartFormDataItems &items,
                        const std::string &token = {});

    // Sends bytes as they are over a new connection and reads until the
    // server closes it. Each piece after the first goes out once another
    // answer has come. With `endSending` the sending side is shut after the
    // last piece, as by a client whose upload breaks off.
    RawAnswers exchangeRaw(const std::vector<std::string> &pieces, bool endSending = false);

    // Signs in with a password (no second factor) and returns the token.
    std::string signIn(const std::string &login, const std::string &password = "demo1234");

private:
    httplib::Headers headers(const std::string &token) const;
    static Reply toReply(const httplib::Result &result);

    QStringList m_extraArguments;
    std::unique_ptr<QTemporaryDir> m_ownData;
    QString m_dataFolder;
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_pending;
    int m_port = 0;
    std::unique_ptr<httplib::Client> m_client;
};

// "/mobile/dokumente?limit=..&offset=..[&folder_id=..]"
std::string listingPath(std::optional<std::int64_t> folder, int limit = 200, int offset = 0);
// A name no other test run uses: the stem and eight random hex digits.
std::string uniqueName(const char *stem);
std::string base64(const std::string &bytes);
// The "original_filename" of every document in a listing answer.
std::set<std::string> documentNames(const Reply &listing);
// Uploads a document visible to all; `extra` adds or replaces members.
Reply upload(DemoServerProcess &server, const std::string &token, const std::string &name,
             const std::string &content, Json extra = Json::object());
// Creates a folder; its id, or 0 when refused.
std::int64_t newFolder(DemoServerProcess &server, const std::string &token, const std::string &name,
                       std::optional<std::int64_t> parent = std::nullopt);

// Looks a name up in a listing answer's "dokumente" / "ordner": the id, or
// none when the name is not listed.
std::optional<std::int64_t> documentIdIn(const Reply &listing, const std::string &name);
std::optional<std::int64_t> folderIdIn(const Reply &listing, const std::string &name);

} // namespace demotest
