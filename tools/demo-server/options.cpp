/*
 * Turns the program's arguments into a CommandLine in one pass and afterwards checks the rules
 * that only the whole line can show. Options with a value fetch it through a lambda that also
 * moves the loop on. Every rejection leaves as std::invalid_argument with a text for the user.
 */
#include "options.h"

#include <stdexcept>

namespace demo {

namespace {

int parsePort(const std::string &text)
{
    // Stays 0 when stoi throws, so a text such as "abc" fails the length comparison below. An
    // empty text passes that comparison, 0 against 0, and is caught by the -1 in `port`.
    std::size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(text, &used);
    } catch (const std::exception &) {
    }
    // stoi stops at the first character that does not fit: "80x" gives 80 with `used` 2 against a
    // size of 3 and is refused.
    if (used != text.size() || port < 0 || port > 65535)
        throw std::invalid_argument("Ungültiger Port: " + text);
    return port;
}

} // namespace

std::string usage()
{
    return "Aufruf: aktenhort-demo-server --data ORDNER [Optionen]\n"
           "  --data ORDNER        Datenordner (wird beim ersten Start mit Beispielen gefüllt)\n"
           "  --port N             Port, 0 = ein freier Port (Vorgabe: 0); die erste Zeile\n"
           "                       der Ausgabe ist PORT=<n>\n"
           "  --bind ADRESSE       Adresse, an der gelauscht wird (Vorgabe: 127.0.0.1)\n"
           "  --cert DATEI --key DATEI   HTTPS mit diesem Zertifikat und Schlüssel (PEM)\n"
           "  --fault proxy502     jede /mobile/-Anfrage wie ein gestörter Proxy beantworten\n"
           "  --fault delay=MS     jede /mobile/-Anfrage um MS Millisekunden verzögern\n"
           "  --quiet              Anfragen nicht protokollieren\n";
}

CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        // Advances `i`, so the loop does not read the value as an option. It takes the next
        // argument whatever it looks like: "--data --quiet" names a folder "--quiet". `option`
        // still refers to the option itself.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument("Bei " + option + " fehlt der Wert.");
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--data") {
            line.server.dataFolder = value();
        } else if (option == "--port") {
            line.server.port = parsePort(value());
        } else if (option == "--bind") {
            line.server.bindAddress = value();
        } else if (option == "--cert") {
            line.server.certificate = value();
        } else if (option == "--key") {
            line.server.privateKey = value();
        } else if (option == "--quiet") {
            line.server.logRequests = false;
        } else if (option == "--fault") {
            const std::string fault = value();
            // The two faults set separate fields, so giving --fault twice can switch on both.
            if (fault == "proxy502") {
                line.proxyFailure = true;
            } else if (fault.rfind("delay=", 0) == 0) {
                std::size_t used = 0;
                const std::string ms = fault.substr(6);
                try {
                    line.delayMs = std::stoi(ms, &used);
                } catch (const std::exception &) {
                    used = 0;
                }
                // The empty check is needed for "delay=": there `used` and the size are both 0 and
                // would match.
                if (ms.empty() || used != ms.size() || line.delayMs < 0)
                    throw std::invalid_argument("Ungültige Verzögerung: " + fault);
            } else {
                throw std::invalid_argument("Unbekannte Störung: " + fault +
                                            " (proxy502 oder delay=MS)");
            }
        } else {
            throw std::invalid_argument("Unbekannte Option: " + option);
        }
    }
    // Checked after the loop because the order of options is free; --help works without a folder.
    if (!line.help && line.server.dataFolder.empty())
        throw std::invalid_argument("Bitte mit --data einen Datenordner angeben.");
    if (line.server.certificate.has_value() != line.server.privateKey.has_value())
        throw std::invalid_argument("--cert und --key gehören zusammen.");
    return line;
}

} // namespace demo
