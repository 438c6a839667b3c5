#pragma once

#include <QString>

namespace aktenhort::test {

// The private folder the isolated runner made for this test run (HOME, XDG
// folders live below it); a fresh temporary folder when run by hand.
QString testRoot();

} // namespace aktenhort::test
