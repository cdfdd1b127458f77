#pragma once
// The server's own certificate authority and its server certificate for 127.0.0.1 and
// localhost, made with OpenSSL on first start and kept in the data folder.
#include <filesystem>

namespace server {

struct CertificateFiles {
    std::filesystem::path caCertificate; // ca.pem: the file clients are given to trust
    std::filesystem::path certificate;   // server-cert.pem
    std::filesystem::path privateKey;    // server-key.pem (owner-only)
};

// Reuses the files in `folder` when they are all there; otherwise makes what is missing
// (a new CA when its certificate or key is missing, then a new server certificate).
CertificateFiles ensureCertificates(const std::filesystem::path& folder);

} // namespace server
