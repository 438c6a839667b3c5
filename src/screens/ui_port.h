#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace aktenhort {

class MemberPickerState;
class UploadOptionsState;
class VersionHistoryState;

// A yes-or-no question; the confirming button is filled, in the error
// colours when destructive. With cancelByDefault, Enter answers no.
struct ConfirmQuestion {
    QString title;
    QString text;
    QString confirmLabel;
    bool destructive = false;
    bool cancelByDefault = false;
};

// A dialog with one text field.
struct TextQuestion {
    QString title;
    QString label;
    QString confirmLabel;
};

// The native file dialog: several files or one, of any type or of the
// given extensions ("zip", "gz", …).
struct FileQuestion {
    bool multiple = false;
    QStringList extensions;
};

// What the upload chooser was closed with.
enum class UploadChoice { Files, Archive };

// How the version history was left.
enum class HistoryChoice { Closed, NewVersion };

// The end of a job that ran a while (an upload batch, an archive import).
struct JobSummary {
    QString title;        // what ended: "Hochladen beendet", …
    QString text;         // the notice, as it is worded without failures too
    QStringList failures; // "name: reason" per failed file; offers "Details"
};

// How a summary was left: the failed files are to be tried again, or not.
enum class SummaryChoice { Dismissed, Retry };

// What a flow asks of the user in the middle of its work. The QML front end
// implements it by opening dialogs; tests implement it with scripted answers.
// Every method may complete after the asking state object is gone: flows
// await it through their busy frame, which ends them there.
class UiPort {
public:
    virtual ~UiPort() = default;

    // The QR dialog: the pasted text with surrounding white space removed,
    // or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> askQrPayload() = 0;

    // A one-line notice at the bottom of the window, shown for 4 seconds.
    virtual void showNotice(const QString &text) = 0;

    // The document password dialog: the text as typed (possibly empty), or
    // none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> askPassword() = 0;

    // The picture viewer for a local file; completes when it is closed.
    virtual QCoro::Task<void> showPicture(QString filePath, QString title) = 0;

    // Hands a local file to the desktop's associated application and
    // completes once it is handed over; throws when the desktop refused it.
    virtual QCoro::Task<void> openFile(QString filePath) = 0;

    // True for the confirming answer; false for "Abbrechen" and any other way out.
    virtual QCoro::Task<bool> confirm(ConfirmQuestion question) = 0;
    // The field's text as typed, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askText(TextQuestion question) = 0;
    // The chosen files' paths in the dialog's order; none when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> chooseFiles(FileQuestion question) = 0;
    // The file dialog in save mode, its name field holding suggestedName:
    // the chosen path (the dialog has asked before replacing a file), or
    // none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveTarget(QString suggestedName) = 0;
    // The upload chooser (a sheet at the bottom); none when dismissed.
    virtual QCoro::Task<std::optional<UploadChoice>> chooseUpload() = 0;
    // The upload options dialog on the given state; true when "Hochladen"
    // closed it (the state then holds the choice).
    virtual QCoro::Task<bool> askUploadOptions(UploadOptionsState *state) = 0;
    // The member picker on the given state; true for "Übernehmen".
    virtual QCoro::Task<bool> pickMembers(MemberPickerState *state) = 0;
    // The version history on the given state.
    virtual QCoro::Task<HistoryChoice> showVersionHistory(VersionHistoryState *state) = 0;

    // A job's summary as a notice; with failures the notice offers "Details",
    // a list of them with "Erneut versuchen". The front may also tell the
    // desktop when the window is not active. Completes when the notice is
    // gone (at once without failures).
    virtual QCoro::Task<SummaryChoice> showSummary(JobSummary summary)
    {
        showNotice(summary.text);
        co_return SummaryChoice::Dismissed;
    }
};

} // namespace aktenhort
