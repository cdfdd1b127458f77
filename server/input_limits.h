#pragma once
// The bounds the server holds a client's input to, in one place. What a client gets when
// it meets one is named beside each.
#include <cstddef>
#include <cstdint>

namespace server {

// JSON request bodies: arrays and objects nested deeper than this are refused with 400
// "invalid_json" before anything is built from them.
constexpr int maxJsonDepth = 64;
// A pushed change's attributes: values nested deeper than this (the attribute map itself
// is level 1; records and documents use a few levels) make the operation
// "rejected_validation".
constexpr int maxAttributeDepth = 16;

// Texts of the workspace settings that administrators write (422 beyond them).
constexpr std::size_t maxAdminNameLength = 200;     // template and symbol names, codes, keys
constexpr std::size_t maxAdminTextLength = 100'000;  // footnotes and other free texts
constexpr std::size_t maxAdminDocumentBytes = 512 * 1024; // one template's document, as JSON

// Sign-in by e-mail code. Each count runs over a fixed window of `signInWindow` seconds;
// beyond it the request is answered 429 "too_many_attempts" with a Retry-After header
// (the seconds to the window's end).
constexpr std::int64_t signInWindow = 3600;
constexpr int codeRequestsPerAddress = 10;  // code requests for one e-mail address
constexpr int codeRequestsPerClient = 100;  // code requests from one client address
constexpr int wrongCodesPerAddress = 10;    // wrong codes for one e-mail address, all its codes together
constexpr int wrongCodesPerClient = 100;    // wrong codes from one client address
// An address holds at most this many live codes (each device that asked keeps its own);
// a further request replaces the oldest.
constexpr int liveCodesPerAddress = 3;
// What this gives an attacker who guesses one address's code, from any number of client
// addresses: at most 10 wrong codes an hour (fixed windows allow no more on average),
// 24 × 365 × 10 = 87,600 a year. A guess names one of 1,000,000 six-digit codes and
// matches at most the 3 live ones, so it hits with a chance of at most 3 in 1,000,000;
// the expected number of guesses to a hit is at least 333,334, which takes
// 333,334 / 87,600 ≈ 3.8 years, and within one year the chance of a hit is at most
// 87,600 × 3 / 1,000,000 ≈ 26 %. (Each code also dies after `codeAttempts` wrong guesses,
// which only slows the attacker further.)

} // namespace server
