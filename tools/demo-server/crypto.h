#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small cryptographic helpers on top of OpenSSL. Nothing here keeps state.
namespace demo::crypto {

// n bytes from the operating system's random source.
std::string randomBytes(std::size_t n);
// A random token of n bytes written as lower-case hex (2n characters).
std::string randomToken(std::size_t n = 32);
// A uniformly drawn decimal code with the given number of digits.
std::string randomDigits(int digits);

// Compares without leaking through timing where the texts differ.
bool equalConstantTime(std::string_view a, std::string_view b);

std::string toHex(std::string_view bytes);
std::string sha256Hex(std::string_view data);

// Base64 with the standard alphabet and padding. decode refuses anything that
// is not exactly that (no line breaks, no missing padding).
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
// How many bytes a well-formed Base64 text decodes to, without decoding it;
// for a malformed text an estimate that is never below zero.
std::size_t base64DecodedSize(std::string_view text);

// RFC 4648 Base32 (upper case, no padding on output; decode ignores padding,
// blanks and case).
std::string base32Encode(std::string_view bytes);
std::optional<std::string> base32Decode(std::string_view text);

// Salted password hashes: "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and
// hash in Base64. verify compares in constant time.
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

// RFC 4226 HOTP with HMAC-SHA1 and RFC 6238 time steps.
std::string hotp(std::string_view key, std::uint64_t counter, int digits = 6);
std::uint64_t totpStep(std::int64_t unixSeconds, int stepSeconds = 30);

} // namespace demo::crypto
