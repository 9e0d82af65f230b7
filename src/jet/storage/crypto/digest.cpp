/*
 * Wraps OpenSSL message digests for the four SHA variants in HashAlgorithm. Hasher fetches the
 * digest and allocates one context in its constructor, frees both in its destructor, and
 * reinitialises the context on every digest call, so one Hasher can serve any number of digests in
 * turn. hash() is a one-shot form that builds a temporary Hasher.
 */
#include "jet/storage/crypto/digest.h"

#include <openssl/evp.h>

namespace jet::crypto {

namespace {

// The switch covers all four enumerators; the trailing return only handles a value outside them.
const char* opensslName(HashAlgorithm a) {
    switch (a) {
        case HashAlgorithm::Sha1: return "SHA1";
        case HashAlgorithm::Sha256: return "SHA256";
        case HashAlgorithm::Sha384: return "SHA384";
        case HashAlgorithm::Sha512: return "SHA512";
    }
    return "SHA1";
}

[[noreturn]] void opensslFailure() {
    throw Error(ErrorCode::Unsupported, "the OpenSSL library refused a hash computation");
}

}  // namespace

// Sizes are in bytes; 0 only for a value outside the enumerators.
std::size_t digestSize(HashAlgorithm a) {
    switch (a) {
        case HashAlgorithm::Sha1: return 20;
        case HashAlgorithm::Sha256: return 32;
        case HashAlgorithm::Sha384: return 48;
        case HashAlgorithm::Sha512: return 64;
    }
    return 0;
}

std::string_view hashName(HashAlgorithm a) {
    switch (a) {
        case HashAlgorithm::Sha1: return "SHA-1";
        case HashAlgorithm::Sha256: return "SHA-256";
        case HashAlgorithm::Sha384: return "SHA-384";
        case HashAlgorithm::Sha512: return "SHA-512";
    }
    return "?";
}

// The digest is fetched once here rather than named in every init call,
// which in OpenSSL 3 would look it up in the provider table each time.
Hasher::Hasher(HashAlgorithm a) : algorithm_(a) {
    md_ = EVP_MD_fetch(nullptr, opensslName(a), nullptr);
    ctx_ = EVP_MD_CTX_new();
    // OpenSSL's free functions ignore null pointers, so whichever of the two was obtained is
    // released before the throw.
    if (!md_ || !ctx_) {
        EVP_MD_free(md_);
        EVP_MD_CTX_free(ctx_);
        opensslFailure();
    }
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
}

void Hasher::digestInto(std::initializer_list<ByteSpan> parts, MutableByteSpan out) {
    // out must hold size() bytes before EVP_DigestFinal_ex writes into it.
    requireRange(out, 0, size());
    // Reinitialising on every call clears any earlier state, and the parts are then hashed in
    // order as if laid end to end.
    if (EVP_DigestInit_ex2(ctx_, md_, nullptr) != 1) opensslFailure();
    for (ByteSpan p : parts)
        if (EVP_DigestUpdate(ctx_, p.data(), p.size()) != 1) opensslFailure();
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, out.data(), &len) != 1) opensslFailure();
}

Bytes Hasher::digest(std::initializer_list<ByteSpan> parts) {
    Bytes out(size());
    digestInto(parts, out);
    return out;
}

Bytes hash(HashAlgorithm a, std::initializer_list<ByteSpan> parts) { return Hasher(a).digest(parts); }

}  // namespace jet::crypto
