#pragma once

#include "api/records.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace aktenhort {

class DocumentsScreenState;

// Opening a document: the offline copy first, otherwise a download (asking
// for the document password when the record says there is one) that becomes
// the offline copy as it arrives, then the picture viewer or the desktop's
// application. Runs in the screen's busy frame.
class OpeningFlow {
public:
    explicit OpeningFlow(DocumentsScreenState &screen) : m_screen(screen) {}

    QCoro::Task<> open(SafeDocument document);

private:
    QCoro::Task<> openOrDownload(SafeDocument document);
    QCoro::Task<> show(QString path, SafeDocument document);

    DocumentsScreenState &m_screen;
};

} // namespace aktenhort
