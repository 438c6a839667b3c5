/*
 * Fills an empty store with a fixed sample organisation and leaves a store with content alone.
 * Members are added first, then folders, then documents and versions, because later steps refer to
 * earlier ones by id. Member ids are written as plain numbers and follow from the order of the
 * people table, whereas folder and document ids are taken from the calls that create them. Seeder
 * writes each file's bytes before its record and goes straight to the store, so the checks of the
 * upload routes don't apply here. Bulk invoices and receipts are computed from a running number,
 * which gives them the same names, amounts and dates on each new store.
 */
#include "seed.h"

#include "crypto.h"
#include "sample_files.h"
#include "store.h"
#include "text_util.h"

#include <cstdio>
#include <vector>

namespace demo {

namespace {

// A null pointer means the member lacks that value; text() turns it into an empty optional when
// the user is stored. The role must not be null, because it is assigned directly.
struct Person {
    const char *firstname;
    const char *lastname;
    const char *email;
    const char *username; // none: a member without an account
    const char *role;
    const char *secondFactor;
};

// The sample organisation: a property management. Two members have no
// account; one has only a first name and one no name at all.
const std::vector<Person> kPeople = {
    {"Anna", "Schmidt", "anna.schmidt@lindenhof.example", "anna", "admin", nullptr},
    {"Jonas", "Weber", "jonas.weber@lindenhof.example", "jonas", "member", nullptr},
    {"Lena", "Fischer", "lena.fischer@lindenhof.example", "lena", "member", "email"},
    {"Markus", "Becker", "markus.becker@lindenhof.example", "markus", "admin", "totp"},
    {"Petra", nullptr, "petra@lindenhof.example", "petra", "member", nullptr},
    {nullptr, nullptr, "buchhaltung@lindenhof.example", "buchhaltung", "member", nullptr},
    {"Klaus", "Neumann", "k.neumann@lindenhof.example", nullptr, "member", nullptr},
    {"Sabine", "Hoffmann", nullptr, nullptr, "member", nullptr},
};

// The null test is needed because building a std::string from a null pointer is undefined.
std::optional<std::string> text(const char *value)
{
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Keeps only a reference, so the store must outlive the Seeder.
class Seeder {
public:
    explicit Seeder(Store &store) : m_store(store) {}

    // Every sample folder belongs to user 1, so the members have to be stored before the first
    // folder. Returns the id, which serves as the parent of nested folders and as the target for
    // documents.
    std::int64_t folder(const std::string &name, std::optional<std::int64_t> parent = {})
    {
        return m_store.createFolder(name, parent, 1).id;
    }

    // By default a document is visible to all and has neither description nor password. No value
    // is checked: visibility has to be one of the words the upload route accepts, "viewers"
    // matters together with "selected", and uploader and viewers must be ids of members already
    // stored.
    std::int64_t document(std::optional<std::int64_t> folder, const std::string &name,
                          const std::string &bytes, std::int64_t createdAt, std::int64_t uploader,
                          const std::string &visibility = "all",
                          std::optional<std::string> description = {},
                          std::optional<std::string> password = {},
                          std::vector<std::int64_t> viewers = {})
    {
        NewDocument document;
        document.folderId = folder;
        document.filename = name;
        document.file = m_store.files().write(bytes);
        document.visibility = visibility;
        document.description = std::move(description);
        // Only the hash goes into the record, as with an upload.
        if (password)
            document.passwordHash = crypto::hashPassword(*password);
        document.viewers = std::move(viewers);
        document.uploadedBy = uploader;
        // Set explicitly, so the samples carry their own dates rather than the time of seeding.
        document.createdAt = createdAt;
        return m_store.addDocument(document);
    }

    // Adds a further version to an existing document; the name may differ from the earlier one.
    // Versions are numbered by the store, so call this in the order in which they should appear.
    void version(std::int64_t document, const std::string &name, const std::string &bytes,
                 const std::string &note, std::int64_t uploader, std::int64_t at)
    {
        m_store.addVersion(document, name, m_store.files().write(bytes), note, uploader, at);
    }

private:
    Store &m_store;
};

// Calculates in whole cents, which avoids rounding errors of floating point, and pads the cents to
// two digits: 4805 becomes "48,05 €". Meant for amounts that aren't negative, since the remainder
// would carry a minus sign of its own.
std::string money(int cents)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d,%02d €", cents / 100, cents % 100);
    return buffer;
}

// Adds 36 invoices for 2024, three a month, and three for late 2023. The multipliers only spread
// the values; nothing is random. For n = 4 this gives 3 February at 12:52, a total of 364,76 € and
// member 6 as uploader.
void seedInvoices(Seeder &seed, std::int64_t folder2023, std::int64_t folder2024)
{
    struct Vendor {
        const char *name;
        const char *file;
        const char *service;
    };
    const std::vector<Vendor> vendors = {
        {"Stadtwerke Musterstadt", "Stadtwerke", "Allgemeinstrom Treppenhaus und Keller"},
        {"Gebäudereinigung Blitzblank", "Blitzblank", "Treppenhausreinigung"},
        {"Aufzugsdienst Schneider GmbH", "Aufzug_Schneider", "Wartung Personenaufzug"},
        {"Grünwerk Gartenpflege", "Gruenwerk", "Pflege der Außenanlagen"},
        {"Schornsteinfegermeister Koch", "Schornsteinfeger", "Feuerstättenschau"},
        {"Wasserversorgung Musterstadt", "Wasser", "Wasser und Abwasser, Abschlag"},
    };
    for (int n = 1; n <= 36; ++n) {
        // 7 leaves a remainder of 1 when divided by the six vendors, so they take turns: n = 1
        // picks index 1, n = 6 wraps to index 0. Each vendor ends up with six invoices. With
        // another number of vendors the sequence changes.
        const Vendor &vendor = vendors[(n * 7) % vendors.size()];
        // Three consecutive numbers share a month: 1 to 3 fall in January, 34 to 36 in December.
        // More than 36 invoices would lead to month 13.
        const int month = (n - 1) / 3 + 1;
        // Gives the 3rd, 12th and 21st, days that exist in every month.
        const int day = 3 + ((n - 1) % 3) * 9;
        // Lies between 48,00 € and 977,99 €; n = 1 gives 4800 + 7919 = 12719 cents, or 127,19 €.
        const int cents = 4800 + (n * 7919) % 93000;
        char number[16], date[16], file[96];
        std::snprintf(number, sizeof number, "2024-%03d", n);
        std::snprintf(date, sizeof date, "%02d.%02d.2024", day, month);
        std::snprintf(file, sizeof file, "Rechnung_%s_%s.pdf", number, vendor.file);
        // The net amount is derived from the total by * 100 / 119 and rounded down to a cent:
        // 12719 gives 10688, or 106,88 €. Multiplying first keeps the precision, and even the
        // largest total stays within an int.
        const std::string pdf = makePdf({
            std::string("Rechnung Nr. ") + number,
            vendor.name,
            "",
            "An: Hausverwaltung Lindenhof, Lindenstraße 12, 12345 Musterstadt",
            std::string("Rechnungsdatum: ") + date,
            std::string("Leistung: ") + vendor.service,
            "Nettobetrag: " + money(cents * 100 / 119),
            "Gesamtbetrag (inkl. 19 % MwSt.): " + money(cents),
            "",
            "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
        });
        // Upload times fall between 8:00 and 16:59 UTC on the invoice date. Every fourth invoice
        // is uploaded by member 6, the others by member 1.
        seed.document(folder2024, file, pdf, utcMicros(2024, month, day, 8 + n % 9, (n * 13) % 60),
                      n % 4 == 0 ? 6 : 1);
    }
    // Numbers 101 to 103, dated the 12th of October, November and December; the first amounts to
    // 28990 + 1250 cents, or 302,40 €.
    for (int n = 1; n <= 3; ++n) {
        const std::string name =
            "Rechnung_2023-" + std::to_string(100 + n) + "_Heizungsbau_Wolf.pdf";
        seed.document(folder2023, name,
                      makePdf({"Rechnung Nr. 2023-" + std::to_string(100 + n), "Heizungsbau Wolf",
                               "", "Leistung: Heizungswartung und Thermenprüfung",
                               "Gesamtbetrag: " + money(28990 + n * 1250)}),
                      utcMicros(2023, 9 + n, 12, 10), 6);
    }
}

// Enough receipts that one folder fills more than one page of a listing
// (the client asks for 200 entries at a time).
void seedReceipts(Seeder &seed, std::int64_t folder)
{
    struct Shop {
        const char *name;
        const char *file;
        const char *item;
    };
    const std::vector<Shop> shops = {
        {"Baumarkt Hammer", "Baumarkt", "Schrauben, Dübel und Silikon"},
        {"Bürobedarf Papierkorb", "Buerobedarf", "Druckerpapier und Ordner"},
        {"Deutsche Post, Filiale Musterstadt", "Porto", "Porto für Einschreiben"},
        {"Schlüsseldienst Sicher", "Schluessel", "Nachschlüssel Kellertür"},
        {"Drogerie Sauber", "Drogerie", "Reinigungsmittel Treppenhaus"},
        {"Tankstelle am Ring", "Tankstelle", "Kraftstoff Hausmeisterfahrzeug"},
        {"Elektro Funke", "Elektro", "Leuchtmittel Flurbeleuchtung"},
    };
    // Has to stay above 200, or the folder would fit on a single page.
    constexpr int kReceipts = 250;
    const std::int64_t newYear = utcMicros(2023, 1, 1);
    // Timestamps are in microseconds, so a day is too; the LL suffix is needed because the product
    // exceeds 32 bits.
    constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000000;
    for (int n = 1; n <= kReceipts; ++n) {
        // 3 and the seven shops have no common factor, so all shops come up before one repeats.
        const Shop &shop = shops[(n * 3) % shops.size()];
        // Spreads the receipts over the year. The division by kReceipts happens before the
        // multiplication by kDay and yields whole days, from 0 for the first to 362 for the last,
        // so none slips into 2024. An hour from 9 to 16 and a minute are added: n = 2 lands on 2
        // January at 11:34.
        const std::int64_t at = newYear + (n - 1) * 364 / kReceipts * kDay +
                                (9 + n % 8) * kDay / 24 + (n * 17 % 60) * kDay / 1440;
        // Between 1,90 € and 181,89 €; n = 1 gives 42,89 €.
        const int cents = 190 + (n * 4099) % 18000;
        const std::string iso = isoUtc(at);
        // Rearranges year, month and day for the German form, "2023-01-02" to "02.01.2023". Taken
        // from the timestamp itself, so the printed date always matches the document's.
        const std::string date = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
        char number[16], file[96];
        std::snprintf(number, sizeof number, "2023-%03d", n);
        std::snprintf(file, sizeof file, "Beleg_%s_%s.pdf", number, shop.file);
        seed.document(folder, file,
                      makePdf({std::string("Kassenbeleg ") + number, shop.name, "",
                               std::string("Artikel: ") + shop.item,
                               "Betrag (inkl. MwSt.): " + money(cents), "Datum: " + date}),
                      at, 6);
    }
}

} // namespace

// An existing store keeps whatever users have changed in it, so this can be called at every start.
void seedIfEmpty(Store &store)
{
    if (!store.isEmpty())
        return;
    // Computed once and shared by all accounts, which therefore have the same password.
    const std::string passwordHash = crypto::hashPassword(kDemoPassword);
    for (const Person &person : kPeople) {
        User user;
        user.firstname = text(person.firstname);
        user.lastname = text(person.lastname);
        user.email = text(person.email);
        user.username = text(person.username);
        user.role = person.role;
        user.secondFactor = text(person.secondFactor);
        // Without a user name no password hash is stored; that is what makes someone a member
        // without an account.
        if (person.username)
            user.passwordHash = passwordHash;
        // 20 random bytes give 32 Base32 characters, the form authenticator apps accept. Each new
        // store gets a different secret; the current code can be fetched from /demo/totp.
        if (user.secondFactor == "totp")
            user.totpSecret = crypto::base32Encode(crypto::randomBytes(20));
        store.addUser(user);
    }
    // Ids in the order above: 1 Anna, 2 Jonas, 3 Lena, 4 Markus, 5 Petra, 6 Buchhaltung.
    Seeder seed(store);

    // Parents come before their children, because a subfolder needs the id of its parent.
    const auto contracts = seed.folder("Verträge");
    const auto leases = seed.folder("Mietverträge", contracts);
    const auto maintenance = seed.folder("Wartungsverträge", contracts);
    const auto invoices = seed.folder("Rechnungen");
    const auto invoices2023 = seed.folder("2023", invoices);
    const auto invoices2024 = seed.folder("2024", invoices);
    const auto receipts2023 = seed.folder("Belege 2023", invoices);
    const auto staff = seed.folder("Personal");
    const auto applications = seed.folder("Bewerbungen", staff);
    const auto minutes = seed.folder("Protokolle");
    const auto photos = seed.folder("Fotos");

    // Without a folder id the document lies outside all folders. Its long description also shows
    // how a client copes with a text of several sentences.
    seed.document(
        std::nullopt, "Willkommen.txt",
        "Willkommen im Dokumenten-Safe der Hausverwaltung Lindenhof!\n\n"
        "Hier liegen Verträge, Rechnungen, Protokolle und Fotos unserer Objekte.\n"
        "Bitte legt neue Dokumente immer im passenden Ordner ab.\n",
        utcMicros(2024, 1, 8, 9, 15), 1, "all",
        "Diese Datei erklärt, wie der Dokumenten-Safe aufgebaut ist: Im Ordner "
        "„Verträge“ liegen Miet- und Wartungsverträge, unter „Rechnungen“ die "
        "Eingangsrechnungen nach Jahren getrennt, unter „Protokolle“ die Niederschriften "
        "der Eigentümerversammlungen und Beiratssitzungen. Personalunterlagen sind nur für "
        "die Verwaltung sichtbar. Fragen zur Ablage bitte an Anna Schmidt; neue Zugänge "
        "richtet Markus Becker ein. Dokumente mit Passwort erhaltet ihr auf Nachfrage.");
    seed.document(std::nullopt, "Hausordnung_2024.pdf",
                  makePdf({"Hausordnung Lindenstraße 12", "",
                           "1. Ruhezeiten: werktags 22 bis 6 Uhr, sonn- und feiertags ganztägig.",
                           "2. Das Treppenhaus ist von Fahrrädern und Kinderwagen freizuhalten.",
                           "3. Mülltonnen werden dienstags an die Straße gestellt.",
                           "4. Grillen auf Balkonen nur mit Elektrogrill.", "",
                           "Musterstadt, im Januar 2024 – Hausverwaltung Lindenhof"}),
                  utcMicros(2024, 1, 15, 14, 7), 1, "all", "Gültig ab 1. Februar 2024.");

    // The one sample with a password, which makes it the document for trying the 401 and 403
    // answers of the download.
    seed.document(
        leases, kProtectedSampleName,
        makePdf({"Mietvertrag Wohnung 3", "", "Vermieter: Eigentümergemeinschaft Lindenstraße 12",
                 "Mieter: Familie Müller", "Mietbeginn: 01.04.2024",
                 "Kaltmiete: 840,00 € monatlich", "Nebenkostenvorauszahlung: 210,00 €"}),
        utcMicros(2024, 3, 5, 13, 7), 1, "all",
        "Mit Dokument-Passwort geschützt (steht im Konsolenfenster des Demo-Servers).",
        kSampleDocumentPassword);
    // The name in the text contains a dotless "ı", which the PDF's encoding lacks, so it is
    // printed as "?".
    seed.document(leases, "Mietvertrag_Wohnung_5_Yilmaz.pdf",
                  makePdf({"Mietvertrag Wohnung 5", "", "Mieterin: Aylin Yılmaz",
                           "Mietbeginn: 01.07.2023", "Kaltmiete: 690,00 € monatlich"}),
                  utcMicros(2023, 6, 20, 10, 30), 1);
    seed.document(maintenance, "Wartungsvertrag_Aufzug.pdf",
                  makePdf({"Wartungsvertrag Personenaufzug", "",
                           "Auftragnehmer: Aufzugsdienst Schneider GmbH",
                           "Leistung: vierteljährliche Wartung, Notruf rund um die Uhr",
                           "Laufzeit: 01.01.2024 bis 31.12.2026"}),
                  utcMicros(2023, 12, 1, 11, 0), 4);
    seed.document(contracts, "Hausmeistervertrag_Nowak.txt",
                  "Hausmeistervertrag\n\nHausmeisterdienst Nowak übernimmt ab 1. Mai 2024 den "
                  "Winterdienst, die Pflege der Mülltonnenplätze und kleinere Reparaturen.\n",
                  utcMicros(2024, 4, 22, 16, 45), 2);

    seedInvoices(seed, invoices2023, invoices2024);
    seedReceipts(seed, receipts2023);

    // Restricted to administrators, so signing in as an ordinary member shows the difference in
    // the listing.
    seed.document(staff, "Gehaltsübersicht_2024.csv",
                  "Name;Funktion;Monatsgehalt\nNowak, Piotr;Hausmeister;2850,00\n"
                  "Klein, Mara;Bürokraft (Teilzeit);1620,00\n",
                  utcMicros(2024, 2, 1, 8, 0), 1, "admin", "Nur für die Verwaltung.");
    // Viewers 2 and 5 are ids from the people table and match the names in the description.
    // Reordering that table means changing them here as well. The nullopt stands for "no password"
    // and is needed only to reach the last parameter.
    seed.document(staff, "Urlaubsplanung_2024.txt",
                  "Urlaubsplanung 2024\n\nJonas: 15.07.–02.08.\nPetra: 23.12.–31.12.\n",
                  utcMicros(2024, 1, 20, 12, 0), 1, "selected",
                  "Sichtbar für Jonas Weber und Petra.", std::nullopt, {2, 5});
    seed.document(
        applications, "Bewerbung_Mara_Klein.pdf",
        makePdf({"Bewerbung als Bürokraft", "", "Mara Klein", "Gartenweg 4, 12345 Musterstadt"}),
        utcMicros(2023, 11, 3, 9, 20), 4, "admin");

    // The id is kept because two more versions are added to this document below.
    const auto protocol =
        seed.document(minutes, "Protokoll_Eigentümerversammlung_2024.txt",
                      "Protokoll der Eigentümerversammlung vom 12.03.2024\n\nEntwurf.\n",
                      utcMicros(2024, 3, 13, 18, 30), 1, "all",
                      "Niederschrift der ordentlichen Eigentümerversammlung.");
    // Each version comes from another member and has a later date than the one before, so the
    // history reads in order.
    seed.version(protocol, "Protokoll_Eigentümerversammlung_2024.txt",
                 "Protokoll der Eigentümerversammlung vom 12.03.2024\n\n"
                 "TOP 1: Wirtschaftsplan 2024 – angenommen (9 Ja, 1 Enthaltung)\n",
                 "Abstimmungsergebnisse ergänzt", 3, utcMicros(2024, 3, 15, 9, 5));
    // Uses a different file name, which gives the version list a case where the name changes
    // between versions.
    seed.version(protocol, "Protokoll_Eigentümerversammlung_2024_final.txt",
                 "Protokoll der Eigentümerversammlung vom 12.03.2024\n\n"
                 "TOP 1: Wirtschaftsplan 2024 – angenommen (9 Ja, 1 Enthaltung)\n"
                 "TOP 2: Dachsanierung – Angebote werden eingeholt\n",
                 "Tippfehler korrigiert, TOP 2 nachgetragen", 4, utcMicros(2024, 3, 18, 17, 40));
    seed.document(minutes, "Protokoll_Beiratssitzung_März.pdf",
                  makePdf({"Beiratssitzung am 04.03.2024", "", "Anwesend: Schmidt, Becker, Fischer",
                           "Thema: Vorbereitung der Eigentümerversammlung"}),
                  utcMicros(2024, 3, 4, 19, 0), 3);

    // The picture is generated and gives the samples an image next to the PDF and text files.
    seed.document(photos, "Hausansicht_Lindenstraße_12.png", makeHousePicture(),
                  utcMicros(2024, 5, 2, 10, 12), 4, "all",
                  "Straßenansicht nach dem Fassadenanstrich.");
}

} // namespace demo
