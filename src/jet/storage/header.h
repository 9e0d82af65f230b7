// The database header (page 0): format generation, the masked region that
// holds the password and the page-encoding key, the default sort order and
// code page.
#pragma once

#include <cstdint>
#include <string>

#include "jet/core/bytes.h"
#include "jet/storage/format.h"

namespace jet {

// A text sort order: the locale value and the version of its key tables.
struct SortOrder {
    std::uint16_t value = 0;
    std::int8_t version = 0;  // -1 General 97, 0 General legacy, 1 General 2010+
    bool operator==(const SortOrder&) const = default;
};

constexpr std::uint16_t kGeneralSortOrderValue = 1033;
constexpr SortOrder kGeneral97{kGeneralSortOrderValue, -1};
constexpr SortOrder kGeneralLegacy{kGeneralSortOrderValue, 0};
constexpr SortOrder kGeneral{kGeneralSortOrderValue, 1};

std::string sortOrderName(SortOrder s);

struct DatabaseHeader {
    const Format* format = nullptr;
    Bytes page;  // the whole header page with the masked region unmasked
    std::uint16_t codePage = 0;
    SortOrder sortOrder;
    double creationDate = 0;  // Jet 4 and later; the password mask derives from it

    std::uint32_t encodingKey() const { return u32(page, HeaderLayout::kEncodingKeyOffset); }
    // The database password kept in the header (Jet 3 and Jet 4), empty when none.
    std::string storedPassword() const;
};

// Reads the version from the first bytes and unmasks the header page. `page`
// must hold at least one whole page of the detected format. Throws
// Error(NotADatabase) when the bytes do not start an Access database.
Version detectVersion(ByteSpan firstBytes);
DatabaseHeader parseHeader(ByteSpan page);

// The page as it is stored in the file, masked again, for writing back.
Bytes maskedHeaderPage(const DatabaseHeader& header);

// Keeps `password` in the header (Jet 4), masked as Access masks it with
// the creation date, which must be set first. Throws Error(Usage) when it
// is longer than the header holds.
void storePassword(DatabaseHeader& header, const std::string& password);

// Throws Error(WrongPassword) when the header holds a database password that
// `password` does not match. A database without one accepts any password, as
// the Access providers do.
void verifyDatabasePassword(const DatabaseHeader& header, const std::string& password);

}  // namespace jet
