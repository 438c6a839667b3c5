/*
 * Plays the user in tests of code that talks to a UiPort, with no window opened. A test fills the
 * public answer lists and script functions first, runs the flow, then reads the counters and
 * recorded questions. Each simple question is recorded and then takes the front entry of its list,
 * so answers are used up in call order; an empty list means the user cancelled. Dialogs that work
 * on a state object hand it to a script coroutine and return that coroutine's result.
 */
#pragma once

#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/upload_options.h"
#include "screens/dialogs/version_history.h"
#include "screens/ui_port.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace aktenhort::test {

// Answers the flows' questions from a script and records what was asked and
// the notices shown.
class ScriptedUiPort : public QObject, public UiPort {
public:
    QList<std::optional<QString>> qrAnswers;       // one per QR dialog, in order
    // An entry of nullopt cancels that one dialog while later entries stay in line. With {"a",
    // nullopt} the first call gives "a", the second and any further call give nullopt, and
    // passwordDialogs still counts them all.
    QList<std::optional<QString>> passwordAnswers; // one per password dialog
    int qrDialogs = 0;
    int passwordDialogs = 0;
    QStringList notices;
    QList<QPair<QString, QString>> picturesShown; // path, title
    QStringList filesOpened;
    // Called while a picture is "on screen"; the viewer closes when it returns.
    std::function<void()> whilePictureShown;
    // Stays in force for each openFile call until the test clears it.
    bool refuseOpenFile = false;

    QList<bool> confirmAnswers; // one per confirmation; none left: "Abbrechen"
    QList<ConfirmQuestion> confirmations;
    QList<std::optional<QString>> textAnswers;
    QList<TextQuestion> textQuestions;
    // An entry holding an empty QStringList is an answer with no files, which differs from
    // nullopt.
    QList<std::optional<QStringList>> fileAnswers;
    QList<FileQuestion> fileQuestions;
    QList<std::optional<QString>> saveTargetAnswers; // none left: cancelled
    QStringList saveTargetNames;                     // the suggested names asked with
    QList<std::optional<UploadChoice>> uploadChoices;
    int uploadChoosers = 0;
    // The dialogs that work on a state: each script does what a user would
    // (and may wait for the state's load); without one the dialog is cancelled.
    std::function<QCoro::Task<bool>(UploadOptionsState *)> uploadOptionsScript;
    QStringList uploadOptionsTitles;
    std::function<QCoro::Task<bool>(MemberPickerState *)> memberPickerScript;
    int memberPickers = 0;
    std::function<QCoro::Task<HistoryChoice>(VersionHistoryState *)> historyScript;
    int histories = 0;

    QCoro::Task<std::optional<QString>> askQrPayload() override
    {
        ++qrDialogs;
        co_return qrAnswers.isEmpty() ? std::nullopt : qrAnswers.takeFirst();
    }
    void showNotice(const QString &text) override { notices.append(text); }

    QCoro::Task<std::optional<QString>> askPassword() override
    {
        ++passwordDialogs;
        co_return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.takeFirst();
    }
    QCoro::Task<void> showPicture(QString filePath, QString title) override
    {
        picturesShown.append({filePath, title});
        // Runs synchronously after the picture was recorded, so the callback already finds it in
        // picturesShown.
        if (whilePictureShown)
            whilePictureShown();
        co_return;
    }
    QCoro::Task<void> openFile(QString filePath) override
    {
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller when
        // it awaits. The refused path is not added to filesOpened.
        if (refuseOpenFile)
            throw std::runtime_error("Die Datei konnte nicht an den Desktop übergeben werden.");
        filesOpened.append(filePath);
        co_return;
    }
    QCoro::Task<bool> confirm(ConfirmQuestion question) override
    {
        confirmations.append(question);
        // The emptiness test must come first, because takeFirst needs a non-empty list.
        co_return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> askText(TextQuestion question) override
    {
        textQuestions.append(question);
        co_return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QStringList>> chooseFiles(FileQuestion question) override
    {
        fileQuestions.append(question);
        co_return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> chooseSaveTarget(QString suggestedName) override
    {
        saveTargetNames.append(suggestedName);
        co_return saveTargetAnswers.isEmpty() ? std::nullopt : saveTargetAnswers.takeFirst();
    }
    QCoro::Task<std::optional<UploadChoice>> chooseUpload() override
    {
        ++uploadChoosers;
        co_return uploadChoices.isEmpty() ? std::nullopt : uploadChoices.takeFirst();
    }
    QCoro::Task<bool> askUploadOptions(UploadOptionsState *state) override
    {
        // Recorded before the script check, so a dialog cancelled for want of a script shows up
        // too.
        uploadOptionsTitles.append(state->title());
        if (!uploadOptionsScript)
            co_return false;
        // If the script is a capturing lambda coroutine, its captures live in the std::function,
        // not in the task. Don't replace or clear the member while the task is still suspended.
        auto script = uploadOptionsScript(state);
        co_return co_await script;
    }
    QCoro::Task<bool> pickMembers(MemberPickerState *state) override
    {
        ++memberPickers;
        if (!memberPickerScript)
            co_return false;
        auto script = memberPickerScript(state);
        co_return co_await script;
    }
    QCoro::Task<HistoryChoice> showVersionHistory(VersionHistoryState *state) override
    {
        ++histories;
        if (!historyScript)
            co_return HistoryChoice::Closed;
        auto script = historyScript(state);
        co_return co_await script;
    }
};

} // namespace aktenhort::test
