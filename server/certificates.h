#pragma once
// The server's own certificate authority and its server certificate for localhost,
// 127.0.0.1 and the names and addresses the server is reached at, made with OpenSSL on
// first start and kept in the data folder.
#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct CertificateFiles {
    std::filesystem::path caCertificate; // ca.pem: the file clients are given to trust
    std::filesystem::path certificate;   // server-cert.pem
    std::filesystem::path privateKey;    // server-key.pem (owner-only)
};

// Reuses the files in `folder` when they are all there and the server certificate names
// localhost, 127.0.0.1 and each of `names` (host names or IP addresses; 0.0.0.0 and :: are
// left out); otherwise makes what is missing or short (a new CA when its certificate or key
// is missing, then a new server certificate). The CA, which devices were given, is kept.
CertificateFiles ensureCertificates(const std::filesystem::path& folder, const std::vector<std::string>& names = {});

} // namespace server
