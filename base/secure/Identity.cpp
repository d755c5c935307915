/*
 * Loads a private key and its certificate from a folder, making both when either is missing, and
 * returns them as PEM text with the key's fingerprint. LoadOrCreate holds a file lock from before
 * the first read until it returns, so two processes starting together end up with the same pair.
 * Make only writes the files; the caller reads them back, so a new identity passes the same checks
 * as an old one.
 */
#include "base/secure/Identity.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "base/secure/PrivateFile.h"

namespace secure {

namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// The BIO reads the string's own memory without copying it, so the string must outlive the BIO.
Owned<BIO> Reader(const std::string& pem)
{
    return Owned<BIO>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

void Make(const std::filesystem::path& folder, const std::string& commonName)
{
    Owned<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Owned<X509> cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("cannot make a key pair");
    // X.509 versions count from zero, so 2 means v3.
    X509_set_version(cert.get(), 2);
    std::uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    // Starting a day back keeps a new certificate valid for a peer whose clock is up to 24 hours
    // slow.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    std::string cn = commonName.empty() ? "quorvantelis" : commonName.substr(0, 64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.data()),
        static_cast<int>(cn.size()), -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Ed25519 does its own hashing, so X509_sign must be given no digest.
    if (X509_sign(cert.get(), key.get(), nullptr) <= 0)
        throw std::runtime_error("cannot sign a certificate");
    Owned<BIO> keyOut(BIO_new(BIO_s_mem())), certOut(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
        || !PEM_write_bio_X509(certOut.get(), cert.get()))
        throw std::runtime_error("cannot write a key pair");
    // The certificate last: a key without one is made again.
    WriteAtomically(folder / Identity::KEY_FILE, BioText(keyOut.get()));
    WriteAtomically(folder / Identity::CERTIFICATE_FILE, BioText(certOut.get()));
}

}

Identity Identity::LoadOrCreate(const std::filesystem::path& folder, const std::string& commonName)
{
    MakePrivateFolder(folder);
    FileLock lock(folder / ".lock");
    auto key = ReadWhole(folder / KEY_FILE);
    auto cert = ReadWhole(folder / CERTIFICATE_FILE);
    // One missing file is enough to replace both. That means a new key and a new fingerprint,
    // which peers that pinned the old one will not recognise.
    if (!key || !cert) {
        Make(folder, commonName);
        key = ReadWhole(folder / KEY_FILE);
        cert = ReadWhole(folder / CERTIFICATE_FILE);
        if (!key || !cert)
            throw std::runtime_error("the identity in " + folder.string() + " vanished");
    }
    Owned<EVP_PKEY> k(PEM_read_bio_PrivateKey(Reader(*key).get(), nullptr, nullptr, nullptr));
    Owned<X509> c(PEM_read_bio_X509(Reader(*cert).get(), nullptr, nullptr, nullptr));
    if (!k || !c)
        throw std::runtime_error("the identity in " + folder.string() + " cannot be read");
    // Both files may parse and still come from different pairs, for instance after one was copied
    // in by hand; a TLS handshake could not work with them.
    if (X509_check_private_key(c.get(), k.get()) != 1)
        throw std::runtime_error("the key and certificate in " + folder.string() + " do not belong together");
    Identity id;
    id.keyPem_ = std::move(*key);
    id.certificatePem_ = std::move(*cert);
    id.fingerprint_ = secure::KeyFingerprint(k.get());
    return id;
}

}
