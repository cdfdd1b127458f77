#pragma once
// Random secrets, digests and encodings of the server.
#include <string>
#include <string_view>

namespace server {

// `bytes` random bytes from OpenSSL's generator, in URL-safe Base64 without padding.
std::string randomSecret(int bytes = 32);
// A uniformly drawn decimal code of `digits` digits ("042917").
std::string randomDigits(int digits);
// A random version-4 UUID in its usual text form.
std::string randomUuid();
// Whether the text is a UUID in its usual text form (any version, either case).
bool isUuid(std::string_view text);

// SHA-256 of the bytes, as lower-case hex (how tokens and codes are stored).
std::string sha256Hex(std::string_view bytes);
// SHA-256 of the bytes, in URL-safe Base64 without padding (the PKCE S256 challenge).
std::string sha256Base64Url(std::string_view bytes);

// Compares two texts in time independent of where they differ.
bool sameSecret(std::string_view a, std::string_view b);

} // namespace server
