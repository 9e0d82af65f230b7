/*
 * Fuzzes opening a database and reading all of it. The first byte gives the password length, that
 * many bytes give the password, and the rest is the file, held in one MemoryFile that is reused
 * across inputs.
 */
#include <string>

#include "fuzz/exercise.h"
#include "fuzz/memory_file.h"
#include "fuzz/targets.h"
#include "jet/database.h"

namespace fuzzing {

void wholeFileOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (size < 1) return;
    std::size_t passwordLength = data[0];
    if (size < 1 + passwordLength) return;
    std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    file.assign({jet::ByteSpan(data + 1 + passwordLength, size - 1 - passwordLength)});
    try {
        jet::Database database(file.path(), password);
        readEverything(database);
    } catch (const jet::Error&) {}
}

}  // namespace fuzzing
