/*
 * Makes listings in which each entry follows from its index and the arguments, so the same call
 * gives the same data in every run. Names, types and visibilities are picked from fixed tables by
 * modulo. envelope then copies such a listing into an answer object and turns it into text. The
 * calls share no state.
 */
#include "listing_data.h"

#include <cstdio>
#include <string>

using aktenhort::Json;

namespace bench {

Json listingData(int folders, int documents, qint64 firstFolderId, qint64 firstDocumentId)
{
    const char *folderNames[] = {"Verträge",     "Rechnungen", "Protokolle", "Personal",
                                 "Steuern",      "Übergaben",  "Gutachten",  "Korrespondenz",
                                 "Prüfberichte", "Archiv"};
    const char *stems[] = {"Mietvertrag_Büro",   "Rechnung_März",   "Protokoll_Sitzung",
                           "Gehaltsabrechnung",  "Steuerbescheid",  "Übergabeprotokoll",
                           "Prüfbericht_Aufzug", "Angebot_Fenster", "Kündigung",
                           "Vollmacht"};
    const char *types[][2] = {{"pdf", "application/pdf"},
                              {"docx", "application/vnd.openxmlformats-officedocument."
                                       "wordprocessingml.document"},
                              {"jpg", "image/jpeg"},
                              {"xlsx", "application/vnd.openxmlformats-officedocument."
                                       "spreadsheetml.sheet"}};
    const char *visibility[] = {"all", "admin", "selected"};

    Json ordner = Json::array();
    for (int i = 0; i < folders; ++i) {
        Json f = Json::object();
        f["id"] = firstFolderId + i;
        // With up to 20 folders the names all differ: 0 is "Verträge 2024" and 10 is "Verträge
        // 2023". From 20 on they repeat, while the ids stay unique.
        f["name"] = std::string(folderNames[i % 10]) + (i >= 10 ? " 2023" : " 2024");
        f["parent_id"] = nullptr;
        f["created_at"] = "2024-01-15T09:30:00+01:00";
        ordner.push_back(std::move(f));
    }
    Json dokumente = Json::array();
    for (int i = 0; i < documents; ++i) {
        const auto &type = types[i % 4];
        Json d = Json::object();
        d["id"] = firstDocumentId + i;
        // Stem, year and type repeat together after 20 documents: 3 is
        // "Gehaltsabrechnung_2023.xlsx", and so is 23.
        d["original_filename"] =
            std::string(stems[i % 10]) + "_" + std::to_string(2020 + i % 5) + "." + type[0];
        d["file_size"] = 10000 + i * 7919;
        d["mime_type"] = type[1];
        d["description"] =
            i % 3 ? Json("Abgelegt von der Verwaltung, bitte nicht löschen") : Json(nullptr);
        char date[40];
        // Days end at 28, so they exist in every month. Document 13 gets
        // "2024-02-14T13:13:31.013169+01:00", 32 characters, which fit the buffer with the closing
        // null.
        std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:%02d:%02d.%06d%s", 1 + i % 12,
                      1 + i % 28, i % 24, i % 60, (i * 7) % 60, i * 1013 % 1000000,
                      i % 2 ? "+01:00" : "+02:00");
        d["created_at"] = date;
        // Every fourth document lies in no folder. Testing folders first also keeps the modulo
        // from dividing by zero. With 20 folders from 1000, document 25 goes to 1005.
        d["folder_id"] = folders > 0 && i % 4 ? Json(firstFolderId + i % folders) : Json(nullptr);
        d["visibility"] = visibility[i % 3];
        d["has_password"] = i % 7 == 0;
        d["uploaded_by"] = "Anna Weiß";
        dokumente.push_back(std::move(d));
    }
    Json data = Json::object();
    data["ordner"] = std::move(ordner);
    data["dokumente"] = std::move(dokumente);
    data["total"] = documents;
    return data;
}

QByteArray envelope(const Json &data)
{
    Json answer = Json::object();
    answer["ok"] = true;
    answer["data"] = data;
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace bench
