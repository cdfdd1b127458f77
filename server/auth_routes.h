#pragma once
// Sign-in: e-mail codes, the browser page "/authorize" with PKCE (S256), the exchange of
// its authorisation code for a token, and sign-out (revoking the caller's token).
//
//   POST   /api/v1/auth/email/start   {"email", "app"}                      → 200 {"message"}
//   POST   /api/v1/auth/email/verify  {"email", "code", "app", device…}     → token answer
//   POST   /api/v1/auth/exchange      {"code", "code_verifier", device…}    → token answer
//   DELETE /api/v1/auth/tokens        (bearer token)                        → 200 {}
//   GET    /authorize?app&redirect_uri&code_challenge&code_challenge_method&state…
//   POST   /authorize                 the page's form: e-mail, then code, then redirect
//
// Token answer: {"token", "user": {"uuid", "name", "email"}, "workspace": {"name",
// "timezone"}, "device": {"uuid", "name", "platform"}, "abilities": [...]}.
// Tokens, e-mail codes and authorisation codes are stored only as SHA-256 digests.
// E-mail codes expire and are used once; each device that asks keeps its own few codes,
// bound to it by a secret its answer sets as the cookie "drelk_sign_in" (HttpOnly, Secure,
// for the code's check). A code sent with that cookie is checked at once against the
// device's own codes, whatever others do at the address, and only that device's wrong
// guesses end them. Code requests and wrong codes are counted per e-mail address
// (input_limits.h): past the free ones, each next request waits longer, and one sooner is
// answered 429 "too_many_attempts" with Retry-After (a code checked without its cookie
// waits too, against the address's newest codes).
// Authorisation codes expire and are used once, also when the verifier was wrong.
// A device uuid that one user signed in with is never moved to another user: that
// sign-in gets a new device uuid, in its answer. Signing out ends the token and the
// device's claims on holes.

#include <string>

namespace server {

class Database;
class Routes;
struct ServerContext;

void registerAuthRoutes(Routes& routes, ServerContext& context);

// Forgets the sign-in counts of the e-mail address `email`, or of every address when it is
// empty, so that their next requests wait for nothing; gives the number of counts dropped.
int clearSignInLimits(Database& db, std::string email);

} // namespace server
