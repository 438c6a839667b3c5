// Prints how long one listing answer (20 folders, 180 documents) takes from
// response bytes to records, next to a bare JSON parse of the same bytes.

#include "api_client.h"
#include "models.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace aktenhort;

namespace {

QByteArray listingBytes()
{
    const char *folderNames[] = {"Verträge", "Rechnungen", "Protokolle", "Personal", "Steuern",
                                 "Übergaben", "Gutachten", "Korrespondenz", "Prüfberichte",
                                 "Archiv"};
    const char *stems[] = {"Mietvertrag_Büro", "Rechnung_März", "Protokoll_Sitzung",
                           "Gehaltsabrechnung", "Steuerbescheid", "Übergabeprotokoll",
                           "Prüfbericht_Aufzug", "Angebot_Fenster", "Kündigung", "Vollmacht"};
    const char *types[][2] = {{"pdf", "application/pdf"},
                              {"docx", "application/vnd.openxmlformats-officedocument."
                                       "wordprocessingml.document"},
                              {"jpg", "image/jpeg"},
                              {"xlsx", "application/vnd.openxmlformats-officedocument."
                                       "spreadsheetml.sheet"}};
    const char *visibility[] = {"all", "admin", "selected"};

    Json folders = Json::array();
    for (int i = 0; i < 20; ++i) {
        Json f = Json::object();
        f["id"] = 1000 + i;
        f["name"] = std::string(folderNames[i % 10]) + (i >= 10 ? " 2023" : " 2024");
        f["parent_id"] = nullptr;
        f["created_at"] = "2024-01-15T09:30:00+01:00";
        folders.push_back(std::move(f));
    }
    Json docs = Json::array();
    for (int i = 0; i < 180; ++i) {
        const auto &type = types[i % 4];
        Json d = Json::object();
        d["id"] = 50000 + i;
        d["original_filename"] =
            std::string(stems[i % 10]) + "_" + std::to_string(2020 + i % 5) + "." + type[0];
        d["file_size"] = 10000 + i * 7919;
        d["mime_type"] = type[1];
        d["description"] = i % 3 ? Json("Abgelegt von der Verwaltung, bitte nicht löschen")
                                 : Json(nullptr);
        char date[40];
        std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:%02d:%02d.%06d%s", 1 + i % 12,
                      1 + i % 28, i % 24, i % 60, (i * 7) % 60, i * 1013 % 1000000,
                      i % 2 ? "+01:00" : "+02:00");
        d["created_at"] = date;
        d["folder_id"] = i % 4 ? Json(1000 + i % 20) : Json(nullptr);
        d["visibility"] = visibility[i % 3];
        d["has_password"] = i % 7 == 0;
        d["uploaded_by"] = "Anna Weiß";
        docs.push_back(std::move(d));
    }
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["data"] = {{"ordner", std::move(folders)}, {"dokumente", std::move(docs)},
                        {"total", 180}};
    const std::string text = envelope.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

template <typename F>
double medianMicros(int iterations, F &&run)
{
    for (int i = 0; i < iterations / 10; ++i)  // warm-up
        run();
    std::vector<double> times;
    times.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + iterations / 2, times.end());
    return times[iterations / 2];
}

} // namespace

int main()
{
    const QByteArray bytes = listingBytes();
    const HttpResponse response{200, {{"Content-Type", "application/json"}}, bytes};
    constexpr int iterations = 1000;
    long long sink = 0;  // keeps the work observable

    const double bare = medianMicros(iterations, [&] {
        sink += Json::parse(bytes.cbegin(), bytes.cend()).size();
    });
    const double decodeOnly = medianMicros(iterations, [&] {
        sink += ApiClient::decode(response).size();
    });
    const double full = medianMicros(iterations, [&] {
        const Json data = ApiClient::decode(response);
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
    return sink > 0 ? 0 : 1;
}
