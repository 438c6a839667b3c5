/*
 * Turns what curl reported about a failed transfer into one German sentence for the user.
 * transportFailureText judges a proxy's refusal first, then the curl code; where one code covers
 * several causes, it looks at the errno, the verify result or the flag for a silent peer. The
 * remaining functions give fixed texts for failures that have no curl code here, such as an
 * unusable address or a refused redirect. Nothing is stored between calls: each text depends on
 * the arguments alone.
 */
#include "http/transport_failures.h"

#include <curl/curl.h>

#include <cerrno>

namespace aktenhort::http {

namespace {

// curl's verify result before OpenSSL's is read, then OpenSSL's
// X509_V_ERR_CERT_NOT_YET_VALID, _HAS_EXPIRED and _HOSTNAME_MISMATCH.
constexpr long kNotReadYet = 1;
constexpr long kCertNotYetValid = 9;
constexpr long kCertExpired = 10;
constexpr long kHostnameMismatch = 62;

QString cutOffText()
{
    return QStringLiteral("Die Verbindung zum Server wurde unterbrochen, bevor seine Antwort "
                          "vollständig war. Bitte versuche es erneut.");
}

// Unlike cutOffText, this is for a peer that went silent, so it names the host and points the user
// to the network.
QString lostText(const FailureFacts &facts)
{
    return QStringLiteral("Die Verbindung zum Server „%1“ ist abgerissen. Prüfe die "
                          "Netzwerkverbindung und versuche es erneut.")
        .arg(facts.host);
}

QString tlsText(const FailureFacts &facts)
{
    // curl checks the host name itself once OpenSSL accepted the chain, and
    // fails before it reads OpenSSL's result: the value is then still the
    // one curl starts with (1, "not OK").
    if (facts.tlsVerify == kNotReadYet || facts.tlsVerify == 0 ||
        facts.tlsVerify == kHostnameMismatch)
        return QStringLiteral("Das Zertifikat des Servers gilt nicht für „%1“. Prüfe die "
                              "Serveradresse; die Verbindung wurde aus Sicherheitsgründen nicht "
                              "aufgebaut.")
            .arg(facts.host);
    // Both ends of the validity period share one text, so it has to name both possibilities: 10
    // (expired) and 9 (not yet valid) read the same.
    if (facts.tlsVerify == kCertExpired || facts.tlsVerify == kCertNotYetValid)
        return QStringLiteral("Das Zertifikat des Servers „%1“ ist abgelaufen oder noch nicht "
                              "gültig; die Verbindung wurde aus Sicherheitsgründen nicht "
                              "aufgebaut.")
            .arg(facts.host);
    // Every verify result not picked out above ends here, for example 20, an issuer that cannot be
    // found.
    return QStringLiteral("Dem Zertifikat des Servers „%1“ wird nicht vertraut; die Verbindung "
                          "wurde aus Sicherheitsgründen nicht aufgebaut.")
        .arg(facts.host);
}

QString connectText(const FailureFacts &facts)
{
    // A refusal means that the host, or something in front of it, replied, so the port is the
    // likelier mistake. Any other errno, 0 included, gets the general text about an unreachable
    // server.
    if (facts.osError == ECONNREFUSED)
        return QStringLiteral("Der Server „%1“ hat die Verbindung abgelehnt. Prüfe die "
                              "Serveradresse und den Port.")
            .arg(facts.host);
    return QStringLiteral("Der Server „%1“ ist nicht erreichbar. Prüfe die Internetverbindung "
                          "und versuche es später erneut.")
        .arg(facts.host);
}

} // namespace

QString transportFailureText(const FailureFacts &facts)
{
    // This has to come before the switch: the curl code alone would pick a text that blames the
    // server for the proxy's answer. 0 means no CONNECT answer and 200 to 299 an open tunnel, and
    // both go on to the code; 407 returns here with "(407)" in the text.
    if (facts.proxyStatus != 0 && (facts.proxyStatus < 200 || facts.proxyStatus > 299))
        return QStringLiteral("Der Proxy-Server hat die Verbindung zum Server abgelehnt (%1).")
            .arg(facts.proxyStatus);
    // The facts carry the code as a plain int, which keeps curl's header out of ours; the cast
    // brings back the enum for the case labels.
    switch (CURLcode(facts.code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Der Server „%1“ wurde nicht gefunden. Prüfe die Serveradresse "
                              "und die Internetverbindung.")
            .arg(facts.host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Der Proxy-Server wurde nicht gefunden. Prüfe die "
                              "Proxy-Einstellungen des Systems.");
    case CURLE_COULDNT_CONNECT:
        return connectText(facts);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Der Server „%1“ antwortet nicht. Bitte versuche es später erneut.")
            .arg(facts.host);
    case CURLE_PEER_FAILED_VERIFICATION:
        return tlsText(facts);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Die sichere Verbindung (TLS) zum Server „%1“ konnte nicht "
                              "aufgebaut werden.")
            .arg(facts.host);
    // The fault lies with the local CA store, so the text leaves out the server's name.
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Die Zertifikate des Systems konnten nicht gelesen werden; ohne "
                              "sie ist keine sichere Verbindung möglich.");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        // Either sign is enough to call the connection lost. With neither, the peer ended it early
        // and the text says that the answer was incomplete.
        if (facts.peerStoppedAnswering || facts.osError == ETIMEDOUT)
            return lostText(facts);
        return cutOffText();
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Der Server hat die Verbindung ohne Antwort beendet. Bitte "
                              "versuche es erneut.");
    case CURLE_SEND_ERROR:
        // The same test as for receiving, but the fallback speaks of sending, as the request may
        // not have gone out completely.
        if (facts.peerStoppedAnswering || facts.osError == ETIMEDOUT)
            return lostText(facts);
        return QStringLiteral("Die Verbindung zum Server wurde beim Senden unterbrochen. Bitte "
                              "versuche es erneut.");
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer in no HTTP version curl speaks
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Der Server „%1“ hat keine gültige HTTP-Antwort gesendet.")
            .arg(facts.host);
    case CURLE_OUT_OF_MEMORY:
        return outOfMemoryText();
    default:
        // Codes without a sentence of their own keep their number for a support request: 16 gives
        // "(Fehler 16)".
        return QStringLiteral("Die Verbindung zum Server „%1“ ist fehlgeschlagen (Fehler %2).")
            .arg(facts.host)
            .arg(facts.code);
    }
}

QString invalidAddressText()
{
    return QStringLiteral("Die Serveradresse ist unvollständig oder ungültig. Gib sie mit "
                          "https:// und dem Namen des Servers an, zum Beispiel "
                          "https://server.example");
}

QString unsupportedSchemeText()
{
    return QStringLiteral("Die Serveradresse muss mit https:// (oder http://) beginnen, zum "
                          "Beispiel https://server.example");
}

QString redirectRefusedText()
{
    return QStringLiteral("Der Server hat die Anfrage an eine andere Adresse weitergeleitet. Aus "
                          "Sicherheitsgründen folgt Aktenhort nur Weiterleitungen auf denselben "
                          "Server.");
}

QString tooManyRedirectsText()
{
    return QStringLiteral("Der Server leitet die Anfrage immer wieder weiter; sie wurde deshalb "
                          "abgebrochen.");
}

QString outOfMemoryText()
{
    return QStringLiteral("Für die Antwort des Servers reicht der Arbeitsspeicher nicht.");
}

QString answerTooLargeText()
{
    return QStringLiteral("Die Antwort des Servers ist zu groß; sie wurde abgebrochen.");
}

QString notARegularFileText(const QString &fileName)
{
    // A single arg call inserts the name as it is, even when it contains "%1" itself.
    return QStringLiteral("Die Datei „%1“ ist keine gewöhnliche Datei.").arg(fileName);
}

QString fileChangedText(const QString &fileName)
{
    return QStringLiteral("Die Datei „%1“ hat sich während des Hochladens geändert.").arg(fileName);
}

} // namespace aktenhort::http
