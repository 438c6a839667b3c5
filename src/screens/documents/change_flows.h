#pragma once

#include "api/records.h"
#include "screens/busy_frame.h"
#include "screens/ui_port.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace aktenhort {

class ApiClient;
class DocumentsScreenState;

// Creating and deleting (on the server, or the local data): a dialog, the change on the server, the reload,
// and at most one notice. Runs in the screen's busy frame.
class ChangeFlows {
public:
    explicit ChangeFlows(DocumentsScreenState &screen) : m_screen(screen) {}

    QCoro::Task<> createFolder();
    QCoro::Task<> deleteFolder(SafeFolder folder);
    QCoro::Task<> deleteDocument(SafeDocument document);
    // After a question, the listing cache and every offline copy of this
    // device go; the server keeps everything.
    QCoro::Task<> clearLocalData();

private:
    // The question; on "Löschen" the change and the reload.
    QCoro::Task<> deleteAfter(ConfirmQuestion question,
                              std::function<QCoro::Task<>(ApiClient &)> change);
    // The change, then the reload; a failure of either (also when the change
    // went through and only the reload failed) reaches the flow's notice.
    template <typename T> QCoro::Task<> changeAndReload(QCoro::Task<T> change);

    DocumentsScreenState &m_screen;
};

} // namespace aktenhort
