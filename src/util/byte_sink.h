#pragma once

#include <QtGlobal>

namespace aktenhort {

// Where a streamed download puts the document's content. The caller hands
// it to the call and keeps it; the call writes to it on the network thread
// while it runs, and only the body of an answer that the call accepts
// (status 200). Whether the body arrived whole is told by the call's
// outcome, not by the target.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // The next block of the body. Throws to stop the transfer; the call then
    // fails with that exception.
    virtual void write(const char *data, qint64 size) = 0;
};

} // namespace aktenhort
