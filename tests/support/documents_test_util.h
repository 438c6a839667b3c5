#pragma once

// Fixtures of the main screen's flow tests: listings as the server sends
// them, and a screen state signed in to a test server with a store of its own.

#include "store_test_util.h"
#include "scripted_server.h"
#include "scripted_ui_port.h"

#include "screens/documents/documents_screen.h"
#include "session/signed_in_session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

#include <memory>

namespace aktenhort::test {

inline constexpr int kWait = 15000;

struct FolderFixture {
    qint64 id;
    QString name;
};

struct DocumentFixture {
    qint64 id;
    QString name;
    QString mimeType = QStringLiteral("application/pdf");
    bool hasPassword = false;
};

inline Json documentJson(const DocumentFixture &doc)
{
    Json object = Json::object();
    object["id"] = doc.id;
    object["original_filename"] = doc.name.toStdString();
    object["file_size"] = 2048;
    object["mime_type"] = doc.mimeType.toStdString();
    object["created_at"] = "2024-03-05T10:00:00Z";
    object["has_password"] = doc.hasPassword;
    return object;
}

inline QByteArray listingJson(const QList<FolderFixture> &folders,
                              const QList<DocumentFixture> &documents)
{
    Json ordner = Json::array();
    for (const FolderFixture &folder : folders)
        ordner.push_back(Json{{"id", folder.id}, {"name", folder.name.toStdString()}});
    Json dokumente = Json::array();
    for (const DocumentFixture &doc : documents)
        dokumente.push_back(documentJson(doc));
    return QByteArray::fromStdString(Json{{"ordner", ordner}, {"dokumente", dokumente}}.dump());
}

// n documents with ids from `first` on.
inline QList<DocumentFixture> documents(qint64 first, int n)
{
    QList<DocumentFixture> list;
    for (int i = 0; i < n; ++i)
        list.append({first + i, QStringLiteral("Beleg %1.pdf").arg(first + i)});
    return list;
}

// The main screen's state for a session on baseUrl with the token "tok-1";
// setting the session starts the first load.
struct Screen {
    LocalStoreOptions options = freshOptions();
    ScriptedUiPort port;
    std::unique_ptr<DocumentsScreenState> state;

    void open(const QString &baseUrl)
    {
        state = std::make_unique<DocumentsScreenState>();
        state->setUiPort(&port);
        state->setSession(new SignedInSession(baseUrl, QStringLiteral("tok-1"), options));
    }
    bool settle()
    {
        return QTest::qWaitFor([&] { return !state->busy(); }, kWait);
    }
    LocalStore store() const { return LocalStore(options); }

    QStringList shownNames() const
    {
        QStringList names;
        ListingModel *model = state->listing();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row), ListingModel::NameRole).toString();
        return names;
    }
};

} // namespace aktenhort::test
