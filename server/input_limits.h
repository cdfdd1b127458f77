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

// Parts of one multipart/form-data body (a survey's pages and its fields): a body with more
// is refused with 413 "payload_too_large" at the part past the bound, the rest unparsed.
constexpr std::size_t maxMultipartParts = 64;

// Texts of the workspace settings that administrators write (422 beyond them).
constexpr std::size_t maxAdminNameLength = 200;     // template and symbol names, codes, keys
constexpr std::size_t maxAdminTextLength = 100'000;  // footnotes and other free texts
constexpr std::size_t maxAdminDocumentBytes = 512 * 1024; // one template's document, as JSON

// Sign-in by e-mail code. Code requests and wrong codes are counted per e-mail address
// only: never per client address, which every client of a server on loopback, behind a
// proxy or behind one router shares, so that a count of it would stop everyone's sign-in.
// The first k of each are free; after n of them (n >= k), the next request for the address
// is taken only 2^(n - k) seconds after the last, at most `longestSignInDelay`; before
// then it is answered 429 "too_many_attempts" with Retry-After (the seconds left), whatever
// it carries, the right code included, unless it carries the cookie of the device that
// asked for the code (auth_routes.h). One count of an address is forgotten for each
// `signInCountLeak` seconds since its last; `drelk-server clear-sign-in-limits` forgets
// them at once.
constexpr int freeCodeRequests = 10; // code requests for one address
constexpr int freeWrongCodes = 10;   // wrong codes for one address, all its codes together
// Shorter than a code lives (600 s), so the code the owner waits with is still good after it.
constexpr std::int64_t longestSignInDelay = 480;
constexpr std::int64_t signInCountLeak = 3600;
// A device keeps at most this many live codes of an address (a further request of its
// replaces its oldest), and a code checked without a device's cookie is compared with the
// address's newest this many. A device's codes die after `codeAttempts` (server settings,
// 5) of its wrong guesses, and at its first once the address's free wrong codes are spent.
constexpr int liveCodesPerAddress = 3;
// What this gives an attacker who guesses one address's code, from any number of client
// addresses, in a year of 31,536,000 s: a guess made while the address's count is 19 or
// more (2^(19 - 10) = 512 s, so the longest delay) comes at least 480 s after the one
// before: at most 65,700 of them. The count rises by one with each guess and falls by
// one an hour at most, 8,760 times a year, so at most 19 + 8,760 = 8,779 guesses are made
// below 19. That is at most 74,479 guesses a year. A guess names one of 1,000,000
// six-digit codes and matches at most the 3 live ones, so it hits with a chance of at
// most 3 in 1,000,000: the expected number of guesses to a hit is at least 333,334,
// which takes 333,334 / 74,479 ≈ 4.5 years, and within one year the chance of a hit is at
// most 74,479 × 3 / 1,000,000 ≈ 22 %. (Every code ends after 600 s, so the attacker must
// also ask for new ones, delayed in their turn; that only slows them.) An attacker who
// guesses with a cookie of its own is not held by those waits but guesses only at the
// codes it asked for: 10 guesses in all while the address's free wrong codes last, then
// one per code request, which the same count of code requests holds to at most 74,479 a
// year, each at one of at most 3 codes of 1,000,000: at most another 22 % a year, so both
// together still expect more than two years to a hit. The owner with the device's cookie
// never waits; without it, at most 8 minutes for a try, and not at all after a few typos.

} // namespace server
