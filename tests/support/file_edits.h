// Changes to copies of the sample databases that give them what no sample
// has. Plain files only: the bytes are changed where they are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jet/core/bytes.h"
#include "jet/storage/format.h"

namespace testsupport {

jet::Bytes readFile(const std::string& path);
// Replaces the file's content; throws when it cannot.
void writeFile(const std::string& path, const jet::Bytes& bytes);

// Lets `edit` change the definition block of one column (TdefLayout::Column::size
// bytes) of a table whose columns are defined on its first definition page.
void editColumnDefinition(const std::string& path, const std::string& table, const std::string& column,
                          const std::function<void(const jet::Format&, jet::MutableByteSpan)>& edit);

// Sets the code page the header names as the file's own.
void setHeaderCodePage(const std::string& path, std::uint16_t codePage);

}  // namespace testsupport
