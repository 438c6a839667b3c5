/*
 * Wraps OpenSSL primitives and adds hand-written text codecs, with raw bytes carried in
 * std::string. Tokens, codes and salts draw on randomBytes(). hashPassword() packs scheme, round
 * count, salt and hash into one text, which verifyPassword() splits and recomputes with the rounds
 * found there. totpStep() turns a time into a counter that hotp() can take. An OpenSSL failure in
 * hashing or random generation throws, while malformed Base64 or Base32 gives nullopt and a
 * malformed stored hash gives false.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace demo::crypto {

namespace {

// OWASP's 2023 cheat sheet names 600000 rounds for PBKDF2-HMAC-SHA256; the
// count is stored with every hash, so it can be raised later.
constexpr int kPbkdf2Iterations = 600000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr std::string_view kHashScheme = "pbkdf2-sha256";

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Reverses kBase64Alphabet. '=' gives -1 too, so padding in a wrong place is refused like a
// foreign character.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Returns kHashBytes raw bytes. A failure throws, because the zero-filled buffer must not pass for
// a hash.
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations)
{
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

} // namespace

std::string randomBytes(std::size_t n)
{
    std::string out(n, '\0');
    // Zero bytes need no call. A failed draw throws, so the zero-filled buffer is not handed out
    // as random.
    if (n > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes available");
    return out;
}

std::string randomToken(std::size_t n)
{
    return toHex(randomBytes(n));
}

std::string randomDigits(int digits)
{
    // digits must lie between 1 and 9, since ten to the tenth does not fit in 32 bits. For 6
    // digits range is 1000000 and limit 4294000000; a draw from there up is repeated, as it would
    // favour the codes 0 to 967295.
    std::uint32_t range = 1;
    for (int i = 0; i < digits; ++i)
        range *= 10;
    // Rejection sampling keeps every code equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % range;
    std::uint32_t value = 0;
    do {
        const std::string raw = randomBytes(sizeof value);
        value = 0;
        for (unsigned char c : raw)
            value = (value << 8) | c;
    } while (value >= limit);
    std::string text = std::to_string(value % range);
    // Restores leading zeros: 42 with six digits becomes "000042".
    return std::string(digits - text.size(), '0') + text;
}

bool equalConstantTime(std::string_view a, std::string_view b)
{
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // unsigned char matters here: a byte from 0x80 up could otherwise be negative and index
    // outside digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0f];
    }
    return out;
}

std::string sha256Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(std::string_view(reinterpret_cast<const char *>(digest.data()), length));
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The std::uint8_t casts keep a byte from 0x80 up from being sign-extended over its
        // neighbours.
        const std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing ones count as zero. "M" (77) gives the values
        // 19 and 16, then two padding signs: "TQ==".
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (rest == 2)
            n |= std::uint8_t(bytes[i + 1]) << 8;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::size_t base64DecodedSize(std::string_view text)
{
    // Padding counts only inside whole groups of four, so a text such as "="
    // (no group at all) gives 0 rather than wrapping below zero.
    const std::size_t size = text.size() / 4 * 3;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=')
        ++padding;
    return size > padding ? size - padding : 0;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(base64DecodedSize(text));
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding is accepted only as the third or fourth character of the last group. It
            // counts as zero bits here, and padding later tells how many bytes to leave out.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
            } else if (padding > 0 || (v[k] = base64Value(c)) < 0) {
                return std::nullopt; // a character after "=", or outside the alphabet
            }
        }
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += char((n >> 16) & 0xff);
        // Three bytes come from a full group, two after one "=", one after two: "TQ==" yields just
        // the byte 77.
        if (padding < 2)
            out += char((n >> 8) & 0xff);
        if (padding < 1)
            out += char(n & 0xff);
    }
    return out;
}

std::string base32Encode(std::string_view bytes)
{
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    // bits counts the low bits of buffer not yet written: at most 4 carried over plus 8 new ones.
    // Older bits may fall off the top, as they are already in out.
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            out += kBase32Alphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // Fills the last character with zero bits on the right. The byte 0x66 gives 12 ('M') and
    // leaves 110, which becomes 11000 = 24 ('Y'), so the result is "MY".
    if (bits > 0)
        out += kBase32Alphabet[(buffer << (5 - bits)) & 31];
    return out;
}

std::optional<std::string> base32Decode(std::string_view text)
{
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Skipped wherever they stand, so a key typed in groups decodes as well.
        if (c == '=' || c == ' ' || c == '-')
            continue;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 5) | value;
        bits += 5;
        // At most 7 bits wait before a character adds 5, so one byte per round is enough. For "MY"
        // the buffer is 408 with 10 bits, and 408 >> 2 gives 0x66 back.
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xff);
            bits -= 8;
        }
    }
    // Fewer than 8 remaining bits are the encoder's fill and are dropped.
    return out;
}

std::string hashPassword(std::string_view password)
{
    // A fresh salt per call makes equal passwords give different texts. Base64 contains no '$', so
    // the separators stay unambiguous.
    const std::string salt = randomBytes(kSaltBytes);
    return std::string(kHashScheme) + '$' + std::to_string(kPbkdf2Iterations) + '$' +
           base64Encode(salt) + '$' + base64Encode(pbkdf2(password, salt, kPbkdf2Iterations));
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = stored.find('$', start)) != std::string_view::npos;
         start = pos + 1)
        parts.push_back(stored.substr(start, pos - start));
    // The text after the last '$' has no separator behind it and is added here; without any '$'
    // the whole text is the single part.
    parts.push_back(stored.substr(start));
    if (parts.size() != 4 || parts[0] != kHashScheme)
        return false;
    int iterations = 0;
    try {
        // std::stoi throws for text that is no number or does not fit an int; both count as a
        // failed check, not as a server error.
        iterations = std::stoi(std::string(parts[1]));
    } catch (const std::exception &) {
        return false;
    }
    const auto salt = base64Decode(parts[2]);
    const auto expected = base64Decode(parts[3]);
    // The length must be exact before the comparison below, which reads kHashBytes from both
    // sides.
    if (iterations < 1 || !salt || !expected || expected->size() != kHashBytes)
        return false;
    // Uses the stored round count, not kPbkdf2Iterations, so older hashes still verify after the
    // constant is raised.
    const std::string actual = pbkdf2(password, *salt, iterations);
    return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

std::string hotp(std::string_view key, std::uint64_t counter, int digits)
{
    unsigned char message[8];
    // Writes the counter most significant byte first, whatever the byte order of the machine; HOTP
    // defines it that way.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message, sizeof message, mac,
              &macLength) ||
        macLength < 20)
        throw std::runtime_error("HMAC-SHA1 failed");
    // Dynamic truncation (RFC 4226, section 5.3).
    const int offset = mac[macLength - 1] & 0x0f;
    // offset is at most 15, so the last byte read is mac[18], inside the 20 bytes checked above.
    // Masking with 0x7f leaves 31 bits, which keeps the shift by 24 within a signed int.
    const std::uint32_t binary = ((mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) |
                                 (mac[offset + 2] << 8) | mac[offset + 3];
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    std::string text = std::to_string(binary % modulus);
    return std::string(digits - text.size(), '0') + text;
}

std::uint64_t totpStep(std::int64_t unixSeconds, int stepSeconds)
{
    // Whole steps since 1970: seconds 30 to 59 give step 1, second 60 gives step 2.
    return static_cast<std::uint64_t>(unixSeconds / stepSeconds);
}

} // namespace demo::crypto
