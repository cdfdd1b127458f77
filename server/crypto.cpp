/*
 * Draws random secrets, codes and UUIDs from OpenSSL and turns SHA-256 digests into text. Every
 * random value starts in randomBytes, which throws when the generator fails, so no caller receives
 * bytes that were not drawn. Secrets and one of the digest forms share the same Base64 helper.
 * Nothing is kept between calls.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace server {
namespace {

std::vector<unsigned char> randomBytes(int count)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    if (RAND_bytes(bytes.data(), count) != 1)
        throw std::runtime_error("the random generator failed");
    return bytes;
}

std::string base64Url(const unsigned char* data, size_t size)
{
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte, which the resize cuts off
    // again. For 32 bytes the buffer is 4 * 11 + 1 = 45, the encoded text 44 characters, and 43
    // once its one "=" is gone.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
    text.resize(static_cast<size_t>(length));
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::vector<unsigned char> sha256(std::string_view bytes)
{
    std::vector<unsigned char> digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

} // namespace

std::string randomSecret(int bytes)
{
    const auto data = randomBytes(bytes);
    return base64Url(data.data(), data.size());
}

std::string randomDigits(int digits)
{
    std::string code;
    while (static_cast<int>(code.size()) < digits) {
        // Rejection sampling keeps every digit equally likely.
        const unsigned char byte = randomBytes(1)[0];
        // 250 is the largest multiple of 10 that fits a byte; keeping 250 to 255 would give 0 to 5
        // one chance more than 6 to 9. A byte of 237 adds "7".
        if (byte < 250)
            code.push_back(static_cast<char>('0' + byte % 10));
    }
    return code;
}

std::string randomUuid()
{
    auto b = randomBytes(16);
    // The high four bits of byte 6 become the version and the top two of byte 8 the variant, so
    // 0xb7 turns into 0x47 and 0xff into 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool isUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string sha256Hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : sha256(bytes)) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

std::string sha256Base64Url(std::string_view bytes)
{
    const auto digest = sha256(bytes);
    return base64Url(digest.data(), digest.size());
}

bool sameSecret(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads the same number of bytes from both texts, so unequal sizes have to be
    // ruled out first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace server
