/*
 * Builds the text shown to the person at the server's console and carries out the commands typed
 * there. startupInfo() gathers accounts, second factors and the fault state into lines without
 * printing them; runConsoleCommand() splits a line into words, acts on the store, the sign-in
 * service or the fault switch, and prints through the console. The "info" command goes back
 * through startupInfo(), so both show the same text with current values.
 */
#include "operator_console.h"

#include "auth_service.h"
#include "console.h"
#include "faults.h"
#include "seed.h"
#include "store.h"
#include "text_util.h"

#include <algorithm>
#include <sstream>

namespace demo {

namespace {

// Fills up with blanks on the right and never cuts: a text of `width` characters or more comes
// back unchanged.
std::string pad(std::string text, std::size_t width)
{
    // Counts characters, not bytes, so umlauts do not shift the columns.
    std::size_t length = 0;
    // In UTF-8 every byte after a character's first has the form 10xxxxxx and is skipped here.
    // "Jörg" has 5 bytes but counts 4, so a width of 6 adds two blanks.
    for (unsigned char c : text)
        length += (c & 0xC0) != 0x80;
    // Without this check the unsigned subtraction would wrap to a huge count for a longer text.
    if (length < width)
        text += std::string(width - length, ' ');
    return text;
}

std::string secondFactorText(const User &user)
{
    if (user.secondFactor == "email")
        return "zweiter Faktor: Code per E-Mail (erscheint hier in der Konsole)";
    if (user.secondFactor == "totp")
        return "zweiter Faktor: Authenticator-App";
    return "ohne zweiten Faktor";
}

// The user must have a TOTP secret, since it is dereferenced unchecked; both callers test for it
// first. The code is worked out at the moment of the call, so lines kept for later show an old
// one.
std::vector<std::string> totpLines(const User &user)
{
    const std::string issuer = "Aktenhort-Demo";
    return {
        "  Authenticator (" + user.username.value_or("") + "): Secret " + *user.totpSecret +
            ", aktueller Code " + AuthService::currentTotp(*user.totpSecret),
        "    otpauth://totp/" + issuer + ":" + user.email.value_or("") + "?secret=" +
            *user.totpSecret + "&issuer=" + issuer + "&algorithm=SHA1&digits=6&period=30",
    };
}

} // namespace

std::vector<std::string> startupInfo(Store &store, AuthService &auth, FaultSwitch &faults,
                                     const std::string &baseUrl)
{
    std::vector<std::string> lines = {
        "",
        "Aktenhort-Demo-Server läuft: " + baseUrl,
        "",
        "Demo-Zugänge (Passwort für alle: " + kDemoPassword + "):",
    };
    // Collected apart from the account lines, so the table stays in one piece and the
    // authenticator lines follow below it.
    std::vector<std::string> totp;
    const auto users = store.users();
    std::size_t nameWidth = 0;
    // With width 0 pad() adds nothing, so this is the byte length. It is never below the character
    // count, so the longest name still gets at least its two blanks.
    for (const User &user : users)
        nameWidth = std::max(nameWidth, pad(user.displayName(), 0).size());
    for (const User &user : users) {
        if (!user.hasAccount())
            continue;
        lines.push_back("  " + pad(user.email.value_or(""), 34) +
                        pad(user.username.value_or(""), 13) +
                        pad(user.isAdmin() ? "Admin" : "Mitglied", 10) +
                        pad(user.displayName(), nameWidth + 2) + secondFactorText(user));
        if (user.totpSecret)
            for (const std::string &line : totpLines(user))
                totp.push_back(line);
    }
    lines.insert(lines.end(), totp.begin(), totp.end());
    lines.push_back("  Dokument-Passwort von „" + kProtectedSampleName +
                    "“: " + kSampleDocumentPassword);
    // Each call asks for a new QR text, so "info" does not repeat the one from the start. The line
    // is left out when none is issued.
    if (const auto qr = auth.issueQrText())
        lines.push_back("  QR-Anmeldung (einmalig, 15 Minuten gültig): " + *qr);
    lines.insert(
        lines.end(),
        {
            "",
            "Neuer QR-Text:   curl " + baseUrl +
                "/demo/qr   (für ein anderes Konto: /demo/qr?login=jonas)",
            "E-Mail-Code:     curl " + baseUrl + "/demo/code?login=lena",
            "Störungen:       curl -d mode=proxy502 " + baseUrl + "/demo/fault",
            "                 curl -d 'mode=delay&ms=3000' " + baseUrl + "/demo/fault",
            "                 curl -d mode=off " + baseUrl + "/demo/fault",
            "Konsole:         qr [login] · totp · fault proxy502|delay <ms>|off · info · quit",
            "Störung jetzt:   " + faults.describe(),
            "",
        });
    return lines;
}

bool runConsoleCommand(const std::string &line, Store &store, AuthService &auth,
                       FaultSwitch &faults, Console &console, const std::string &baseUrl)
{
    std::istringstream words(line);
    std::string command, argument, extra;
    // Missing words stay empty and anything after the third is ignored. A blank line therefore
    // leaves `command` empty and just keeps the console going.
    words >> command >> argument >> extra;
    if (command.empty())
        return true;
    if (command == "quit" || command == "exit" || command == "beenden")
        return false;
    if (command == "qr") {
        // Without a login `argument` is empty and is passed on as such.
        const auto text = auth.issueQrText(argument);
        console.line(text ? "QR-Anmeldung (einmalig, 15 Minuten gültig): " + *text
                          : "Unbekanntes Konto: " + argument);
    } else if (command == "totp") {
        bool any = false;
        for (const User &user : store.users())
            if (user.totpSecret) {
                console.lines(totpLines(user));
                any = true;
            }
        if (!any)
            console.line("Kein Konto mit Authenticator-App.");
    } else if (command == "fault") {
        // Stays 0 for the modes that take no time.
        int milliseconds = 0;
        if (argument == "delay") {
            try {
                // Throws for a missing or non-numeric word as well as for a number beyond int, so
                // "fault delay" alone ends in the hint below.
                milliseconds = std::stoi(extra);
            } catch (const std::exception &) {
                console.line("Aufruf: fault delay <Millisekunden>");
                return true;
            }
        }
        // The switch itself decides whether it knows the mode; false leads to the hint with the
        // valid forms.
        if (faults.apply(argument, milliseconds))
            console.line("Störung: " + faults.describe());
        else
            console.line("Aufruf: fault proxy502 | fault delay <ms> | fault off");
    } else if (command == "info" || command == "help" || command == "hilfe") {
        console.lines(startupInfo(store, auth, faults, baseUrl));
    } else {
        console.line("Unbekannter Befehl „" + command +
                     "“. Befehle: qr [login] · totp · fault proxy502|delay <ms>|off · info · quit");
    }
    return true;
}

} // namespace demo
