/*
 * Reads whole files and tables for the append tests. `fileDigest` hashes every byte of a file with
 * SHA-256 and writes the digest as lowercase hex, two digits per byte. `readTableRows` opens a
 * database with its password and reads every row in the order `rowIds` returns them.
 */
#include "support/append_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "jet/database.h"
#include "jet/storage/crypto/digest.h"

namespace testsupport {

std::string fileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable path throws instead of hashing empty content, which would give a digest that
    // looks like a real file.
    if (!in) throw std::runtime_error("cannot read " + path);
    jet::Bytes content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jet::Bytes digest = jet::crypto::hash(jet::crypto::HashAlgorithm::Sha256, {content});
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Puts the high nibble first, then the low one: byte 0x3c becomes "3c", so a 32-byte digest
    // gives 64 characters.
    for (std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::vector<Row> readTableRows(const std::string& file, const std::string& password, const std::string& table) {
    jet::Database database(file, password);
    auto t = database.openTable(table);
    std::vector<Row> rows;
    for (jet::RowId id : t->rowIds()) rows.push_back(t->readRow(id));
    return rows;
}

}  // namespace testsupport
