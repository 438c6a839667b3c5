#pragma once

#include "api/records.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace aktenhort {

class DocumentsScreenState;

// Opening a document: the offline copy first (online, only one of the size
// the listing gives: another size means it is out of date), otherwise a
// download (asking for the document password when the record says there is
// one) that becomes the offline copy as it arrives, then the picture viewer
// or the desktop's application. Runs in the screen's busy frame.
class OpeningFlow {
public:
    explicit OpeningFlow(DocumentsScreenState &screen) : m_screen(screen) {}

    QCoro::Task<> open(SafeDocument document);
    // "Speichern unter …": a copy at a place the user chooses, from the
    // offline copy or, without one, from a download that becomes it.
    QCoro::Task<> saveAs(SafeDocument document);

private:
    QCoro::Task<> openOrDownload(SafeDocument document);
    QCoro::Task<> saveCopy(SafeDocument document);
    QCoro::Task<> show(QString path, SafeDocument document);

    DocumentsScreenState &m_screen;
};

} // namespace aktenhort
