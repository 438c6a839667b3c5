#pragma once

#include "api/records.h"
#include "screens/busy_frame.h"
#include "screens/ui_port.h"
#include "session/upload_options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace aktenhort {

class DocumentsScreenState;

// Putting files on the server: documents with their options, new versions,
// archives for the server to unpack; and the dialogs that load data for
// them (member picker, version history). The transfers run in the session's
// upload queue, which outlives the screen; each goes where it was chosen.
// The flows run in the screen's busy frame.
class UploadFlows {
public:
    explicit UploadFlows(DocumentsScreenState &screen) : m_screen(screen) {}

    // "Hochladen": the chooser between files and an archive.
    QCoro::Task<> chooseUpload();
    QCoro::Task<> uploadFiles();
    // Chosen or dropped files; dropped ones come without a file dialog.
    QCoro::Task<> uploadPaths(QStringList paths, bool dropped);
    QCoro::Task<> importArchive();
    QCoro::Task<> showVersionHistory(SafeDocument document);
    QCoro::Task<> uploadNewVersion(SafeDocument document);

    QCoro::Task<std::optional<UploadOptions>> showOptions(QString title);
    QCoro::Task<std::optional<QList<AccountMember>>> pickMembers(QList<AccountMember> chosen);
    QCoro::Task<std::optional<QString>> promptVersionNote();

private:
    // The folder a batch was chosen in.
    struct Destination {
        std::optional<qint64> id;
        QString name;
    };
    Destination destination() const;
    // " in „Verträge“" when the batch went elsewhere than what is shown.
    QString elsewhere(const Destination &target) const;
    QCoro::Task<> send(QStringList paths, bool dropped);
    // The end of a job, told through the port.
    QCoro::Task<SummaryChoice> summarize(JobSummary summary);
    // A failure that ends a job, as its summary behind prefix.
    BusyFrame::Report failureSummary(QString title, QString prefix);

    DocumentsScreenState &m_screen;
};

} // namespace aktenhort
