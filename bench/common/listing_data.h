#pragma once

// Listing answers as the service sends them, with German names, umlauts,
// descriptions and both time zone forms, for the benchmarks to serve and
// parse.

#include "api/records.h"

#include <QByteArray>

namespace bench {

// A folder's listing, the "data" of the answer: `folders` sub-folders with
// ids from firstFolderId, then `documents` documents with ids from
// firstDocumentId ("ordner", "dokumente", "total").
aktenhort::Json listingData(int folders, int documents, qint64 firstFolderId = 1000,
                            qint64 firstDocumentId = 50000);

// The whole answer's body: {"ok":true,"data":…}.
QByteArray envelope(const aktenhort::Json &data);

} // namespace bench
