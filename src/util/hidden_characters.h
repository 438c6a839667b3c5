#pragma once

#include <QString>

#include <utility>

namespace aktenhort {

// Characters that change how a name reads without showing themselves: the
// bidirectional controls (U+202E turns "Rechnung\u202Efdp.exe" into what
// reads as "Rechnungexe.pdf") and invisible characters that hide text. The
// joiners U+200C and U+200D stay: scripts and emoji need them.
constexpr bool hidesText(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C || c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

// text with every character that hidesText() replaced by `with`.
inline QString withHiddenCharactersReplaced(QString text, QChar with)
{
    for (QChar &c : text) {
        if (hidesText(c.unicode()))
            c = with;
    }
    return text;
}

// Outside text as the screens show it: a hidden character becomes U+FFFD,
// so the reader sees that something is there.
inline QString shownText(QString text)
{
    return withHiddenCharactersReplaced(std::move(text), QChar(0xFFFD));
}

} // namespace aktenhort
