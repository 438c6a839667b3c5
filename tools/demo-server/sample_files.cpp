/*
 * Builds a PNG and a PDF byte by byte in memory, with zlib supplying only the compression and the
 * checksum. For the picture, every pixel's colour is computed from its coordinates, the rows are
 * packed, and the result is wrapped in chunks. For the PDF, each line of text is converted to the
 * fonts' encoding and escaped, then the numbered objects are appended while their byte offsets are
 * noted for the table at the end. Lengths and offsets are part of both formats, so each is taken
 * only once the bytes it describes are complete. The functions share no state.
 */
#include "sample_files.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace demo {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Most significant byte first, as PNG requires; char() keeps the low 8 bits of each shift. 320
// becomes 00 00 01 40.
void putUint32(std::string &out, std::uint32_t value)
{
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

// One PNG chunk: length, type, data and the CRC-32 of type and data.
void putChunk(std::string &png, const char type[4], const std::string &data)
{
    // The length covers the data alone, without type and checksum.
    putUint32(png, static_cast<std::uint32_t>(data.size()));
    // The type is given by pointer and taken as exactly four bytes.
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putUint32(png, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef *>(typed.data()), typed.size())));
}

// The shapes are tested from front to back and the first hit wins, so the order matters: lawn and
// sky come last and fill whatever is left. y grows downward.
Rgb housePixel(int x, int y)
{
    const int ground = 160;
    // Sun, upper right.
    const int sx = x - 265, sy = y - 40;
    // Compares squared distances, which avoids a root: a disc of radius 18 around (265,40).
    if (sx * sx + sy * sy < 18 * 18)
        return {255, 214, 64};
    // Roof: a triangle from (70,95) over the apex (160,40) to (250,95).
    if (y >= 40 && y < 95) {
        // Half the roof's width in this row, growing from 0 at the apex to 54 * 90 / 55 = 88 at y
        // = 94, the last roof row.
        const int half = (y - 40) * 90 / 55;
        if (x >= 160 - half && x <= 160 + half)
            return {178, 52, 40};
    }
    // Walls with two windows and a door.
    if (x >= 85 && x <= 235 && y >= 95 && y < ground) {
        if (x >= 145 && x <= 175 && y >= 115)
            return {102, 62, 32}; // door
        // Two windows of equal size; the bars run through their middle, at x = 115 and x = 205 and
        // at y = 121.
        if ((x >= 100 && x <= 130 && y >= 108 && y <= 135) ||
            (x >= 190 && x <= 220 && y >= 108 && y <= 135))
            return (x == 115 || x == 205 || y == 121) ? Rgb{240, 240, 240} : Rgb{120, 170, 220};
        return {236, 222, 196};
    }
    // Gets greener toward the horizon: red rises from 70 to 109 in the last of the 200 rows, well
    // within a byte.
    if (y >= ground)
        return {static_cast<std::uint8_t>(70 + (y - ground)), 150, 60}; // lawn
    // Sky, lighter toward the horizon.
    return {static_cast<std::uint8_t>(120 + y / 2), static_cast<std::uint8_t>(180 + y / 4), 240};
}

// UTF-8 to Windows-1252, the encoding of the PDF's standard fonts.
std::string toWinAnsi(const std::string &utf8)
{
    std::string out;
    // No increment here: the body advances i by the length of the sequence it has read.
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        std::uint32_t code = c;
        int length = 1;
        // The bounds test keeps a sequence cut off at the end from being read past it. "ä", C3 A4,
        // gives (3 << 6) | 0x24 = 0xE4.
        if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            length = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            // "€", E2 82 AC, gives 0x2000 | 0x80 | 0x2C = 0x20AC, which the switch below maps to
            // 0x80.
            code = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            length = 3;
        }
        i += length;
        // In these two ranges the Windows-1252 byte equals the Unicode number. The range 0x80 to
        // 0x9F differs, so its characters need the switch.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += char(code);
            continue;
        }
        switch (code) {
        case 0x20AC:
            out += '\x80';
            break; // €
        case 0x201E:
            out += '\x84';
            break; // „
        case 0x201C:
            out += '\x93';
            break; // “
        case 0x201D:
            out += '\x94';
            break; // ”
        case 0x2013:
            out += '\x96';
            break; // –
        case 0x2014:
            out += '\x97';
            break; // —
        case 0x2022:
            out += '\x95';
            break; // •
        default:
            // Characters not listed, such as the dotless "ı" (U+0131), are printed as a question
            // mark.
            out += '?';
        }
    }
    return out;
}

// Parentheses delimit a PDF string and the backslash escapes, so all three get a backslash: "a
// (b)" becomes "(a \(b\))".
std::string pdfString(const std::string &utf8)
{
    std::string out = "(";
    for (char c : toWinAnsi(utf8)) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

} // namespace

std::string makeHousePicture()
{
    constexpr int width = 320, height = 200;
    std::string raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // filter type "none" for every row
        for (int x = 0; x < width; ++x) {
            const Rgb p = housePixel(x, y);
            raw += char(p.r);
            raw += char(p.g);
            raw += char(p.b);
        }
    }
    // The worst-case size goes in and compress2 replaces it with the real one; the resize below
    // cuts off the unused rest.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    packed.resize(packedSize);

    std::string header;
    putUint32(header, width);
    putUint32(header, height);
    header += char(8);              // bits per channel
    header += char(2);              // colour type: RGB
    header += std::string(3, '\0'); // compression, filter, interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

// All lines go on one page without a break. The heading sits at 780, the next line at 750 and the
// rest 16 lower each, so the 48th line, at 14, is the last one above the page's lower edge.
std::string makePdf(const std::vector<std::string> &lines)
{
    std::string content = "BT\n";
    int y = 780;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool heading = i == 0;
        // Tm sets an absolute position, so no line depends on where the previous one ended.
        content += std::string(heading ? "/F2 16 Tf\n" : "/F1 11 Tf\n") + "1 0 0 1 56 " +
                   std::to_string(y) + " Tm\n" + pdfString(lines[i]) + " Tj\n";
        y -= heading ? 30 : 16;
    }
    content += "ET\n";

    // The position in this list is the object number minus one, and the "n 0 R" references rely on
    // it: 4 and 5 are the fonts, 6 is the content. Inserting an object means renumbering them.
    // /Length counts bytes, so the content has to be finished by now.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R"
        " /F2 5 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    // The bytes above 0x7F in the second line mark the file as binary for programs that guess the
    // type.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Noted before the object is appended, so it points at the object's number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[24];
        // Readers expect every entry to be exactly 20 bytes long, which is why there is a space
        // before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace demo
