/*
 * Keeps a small certificate authority and the server certificate it signs as PEM files in one
 * folder. ensureCertificates builds the list of names, returns early when the stored certificate
 * covers it, and otherwise loads or makes the authority and issues a fresh server key and
 * certificate. Keys and certificates travel in owning pointers, and check turns a failed step into
 * an exception.
 */
#include "server/certificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace server {
namespace fs = std::filesystem;
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("could not make the certificates: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells "hash" whose public key to digest and "keyid" whose identifier to copy:
    // the subject is cert, the issuer is issuer.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, at the end for -1, so the extension made here is still ours to
    // free.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, valid from an hour ago for `days`; the
// issuer is the certificate itself when `issuer` is null.
Cert newCertificate(EVP_PKEY* key, const char* commonName, int days, X509* issuer, EVP_PKEY* issuerKey,
                    const std::string& altNames = {})
{
    Cert cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, the version that has extensions.
    X509_set_version(cert.get(), 2);
    BIGNUM* serial = BN_new();
    // 120 random bits take at most 16 bytes as an integer, within the 20 that X.509 allows a
    // serial number.
    BN_rand(serial, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kelvorand local server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // Must come before the extensions: the subject key identifier is a hash of this key.
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer ? issuer : cert.get();
    // Without an issuer this is the authority itself, and pathlen:0 allows no further authority
    // beneath it.
    if (issuer == nullptr) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
        // Copied from the issuer's subject key identifier; keyid:always makes this step fail when
        // the issuer has none.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
    }
    // Comes last because the signature covers the fields set above. Without an issuer key the
    // certificate is signed with its own.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

// Writes `text` to `path` with the given permissions, replacing the file (never
// writing through a link placed there).
void writeFile(const fs::path& path, const std::string& text, mode_t mode)
{
    fs::remove(path);
    // O_EXCL needs the name to be free, hence the removal first. A new file also takes mode at
    // creation, less the umask, where an existing one would keep its old permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    check(fd >= 0, "file creation");
    // A short write counts as a failure, and the result is held until the descriptor is closed
    // because check may throw.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    check(ok, "file write");
}

// The PEM text that `write` puts into a memory buffer.
std::string pemText(const std::function<int(BIO*)>& write)
{
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    check(write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the buffer and go with it, so they are copied out by length.
    return std::string(data, static_cast<size_t>(size));
}

std::string pemOf(X509* cert)
{
    return pemText([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

std::string pemOf(EVP_PKEY* key)
{
    return pemText([key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

Cert readCertificate(const fs::path& path)
{
    Bio bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    check(bio != nullptr, "reading the CA certificate");
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    check(cert != nullptr, "reading the CA certificate");
    return cert;
}

Key readKey(const fs::path& path)
{
    Bio bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    check(bio != nullptr, "reading the CA key");
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    check(key != nullptr, "reading the CA key");
    return key;
}

bool isAddress(const std::string& name)
{
    unsigned char address[16];
    return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

// True when the certificate names every one of `names`.
bool namesAll(X509* cert, const std::vector<std::string>& names)
{
    // Addresses and host names are separate kinds of entry, so each name is checked by the call
    // for its kind. An empty list gives true.
    return std::all_of(names.begin(), names.end(), [cert](const std::string& name) {
        return isAddress(name) ? X509_check_ip_asc(cert, name.c_str(), 0) == 1
                               : X509_check_host(cert, name.c_str(), name.size(), X509_CHECK_FLAG_NO_WILDCARDS, nullptr) == 1;
    });
}

} // namespace

CertificateFiles ensureCertificates(const fs::path& folder, const std::vector<std::string>& names)
{
    const CertificateFiles files { folder / "ca.pem", folder / "server-cert.pem", folder / "server-key.pem" };
    const fs::path caKeyPath = folder / "ca-key.pem";
    std::vector<std::string> wanted { "localhost", "127.0.0.1" };
    // A comma would split one entry into two in the list built next, and a name already in wanted
    // is not added again.
    for (const auto& name : names)
        if (!name.empty() && name != "0.0.0.0" && name != "::" && std::find(wanted.begin(), wanted.end(), name) == wanted.end()
            && name.find_first_of(",\r\n") == std::string::npos)
            wanted.push_back(name);
    std::string altNames;
    for (const auto& name : wanted)
        altNames += (altNames.empty() ? "" : ",") + std::string(isAddress(name) ? "IP:" : "DNS:") + name;
    // The existence tests come first because readCertificate throws on a file it cannot open.
    if (fs::exists(files.caCertificate) && fs::exists(caKeyPath) && fs::exists(files.certificate) && fs::exists(files.privateKey)
        && namesAll(readCertificate(files.certificate).get(), wanted))
        return files;

    Key caKey(nullptr, EVP_PKEY_free);
    Cert ca(nullptr, X509_free);
    // Signing needs the key and the certificate together, so if either is missing a new pair
    // replaces both.
    if (fs::exists(files.caCertificate) && fs::exists(caKeyPath)) {
        caKey = readKey(caKeyPath);
        ca = readCertificate(files.caCertificate);
    } else {
        caKey = newKey();
        ca = newCertificate(caKey.get(), "Kelvorand local server CA", 3650, nullptr, nullptr);
        writeFile(caKeyPath, pemOf(caKey.get()), 0600);
        writeFile(files.caCertificate, pemOf(ca.get()), 0644);
    }
    // The server key is made anew with each certificate, even when the authority was kept.
    Key key = newKey();
    Cert cert = newCertificate(key.get(), "127.0.0.1", 825, ca.get(), caKey.get(), altNames);
    writeFile(files.privateKey, pemOf(key.get()), 0600);
    writeFile(files.certificate, pemOf(cert.get()), 0644);
    return files;
}

} // namespace server
