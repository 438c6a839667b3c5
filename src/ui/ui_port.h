#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace aktenhort {

// What a flow asks of the user in the middle of its work. The QML front end
// implements it by opening dialogs; tests implement it with scripted answers.
// Every method may complete after the asking state object is gone: flows
// check their guard after each co_await.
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
};

} // namespace aktenhort
