// Prints how long one listing answer (20 folders, 180 documents) takes from
// response bytes to records, next to a bare JSON parse of the same bytes.

#include "api/envelope.h"
#include "api/records.h"
#include "listing_data.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace aktenhort;

namespace {

// Calls run iterations / 10 times untimed, then times each of iterations calls separately and
// returns the median in microseconds. iterations must be at least 1, since with 0 the final index
// would read from an empty vector.
template <typename F> double medianMicros(int iterations, F &&run)
{
    for (int i = 0; i < iterations / 10; ++i) // warm-up
        run();
    std::vector<double> times;
    times.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // A full sort is not needed, as only the element at iterations / 2 has to reach its sorted
    // place. For 1000 runs that is index 500, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + iterations / 2, times.end());
    return times[iterations / 2];
}

} // namespace

int main()
{
    // Built once, before any timing, so that generating the data counts in none of the three
    // figures.
    const QByteArray bytes = bench::envelope(bench::listingData(20, 180));
    const HttpResponse response{200, {{"Content-Type", "application/json"}}, bytes};
    constexpr int iterations = 1000;
    long long sink = 0; // keeps the work observable

    const double bare =
        medianMicros(iterations, [&] { sink += Json::parse(bytes.cbegin(), bytes.cend()).size(); });
    const double decodeOnly =
        medianMicros(iterations, [&] { sink += http::decodeEnvelope(response).size(); });
    // Decodes afresh in each run, so this figure contains the decode-only work plus the
    // conversion, including creating and destroying both lists.
    const double full = medianMicros(iterations, [&] {
        const Json data = http::decodeEnvelope(response);
        QList<SafeFolder> folders;
        QList<SafeDocument> docs;
        for (const Json &f : data.at("ordner"))
            folders.append(SafeFolder::fromJson(f));
        for (const Json &d : data.at("dokumente"))
            docs.append(SafeDocument::fromJson(d));
        sink += folders.size() + docs.size();
    });

    std::printf("listing answer: %lld bytes, 20 folders + 180 documents, median of %d runs\n",
                static_cast<long long>(bytes.size()), iterations);
    std::printf("listing decode only 200 entries: %.0f us\n", decodeOnly);
    std::printf("listing decode+convert 200 entries: %.0f us (bare parse: %.0f us, ratio %.2f)\n",
                full, bare, full / bare);
    // Fails if the runs counted no entries at all.
    return sink > 0 ? 0 : 1;
}
