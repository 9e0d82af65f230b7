// Hash functions over OpenSSL, in the shape the Office key derivations need:
// a digest of several pieces laid end to end.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "jet/core/bytes.h"

struct evp_md_st;
struct evp_md_ctx_st;

namespace jet::crypto {

enum class HashAlgorithm { Sha1, Sha256, Sha384, Sha512 };

std::size_t digestSize(HashAlgorithm algorithm);
std::string_view hashName(HashAlgorithm algorithm);

// Keeps one OpenSSL context for its whole life: a password check hashes a
// hundred thousand times, and setting up a context each time would dominate.
class Hasher {
public:
    explicit Hasher(HashAlgorithm algorithm);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    HashAlgorithm algorithm() const { return algorithm_; }
    std::size_t size() const { return digestSize(algorithm_); }

    Bytes digest(std::initializer_list<ByteSpan> parts);
    // The same into a buffer of size() bytes, without allocating.
    void digestInto(std::initializer_list<ByteSpan> parts, MutableByteSpan out);

private:
    HashAlgorithm algorithm_;
    evp_md_st* md_ = nullptr;
    evp_md_ctx_st* ctx_ = nullptr;
};

Bytes hash(HashAlgorithm algorithm, std::initializer_list<ByteSpan> parts);

}  // namespace jet::crypto
