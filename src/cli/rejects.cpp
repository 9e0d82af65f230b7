/*
 * Keeps the rows an append or import refuses as JSON lines in one file. The constructor refuses,
 * up front, a file that is already there unless replacing is allowed. add writes one line for each
 * refused row and opens, truncating, the file only at the first one. finish is called once at the
 * end: it flushes and reports a failed write, or, when no row was refused, removes a file it was
 * allowed to replace.
 */
#include "cli/rejects.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "cli/commands.h"
#include "cli/json_writer.h"

namespace cli {

RejectsFile::RejectsFile(std::string path, bool replace) : path_(std::move(path)), replace_(replace) {
    std::error_code ec;
    // The error_code overload makes a failed existence check count as "not there" instead of
    // throwing.
    if (!replace_ && std::filesystem::exists(path_, ec))
        throw NothingDone("the rejects file \"" + path_ + "\" is already there; give --force to replace it");
}

void RejectsFile::add(std::int64_t row, const db::Error& why, const std::vector<std::string>& names,
                      const std::vector<db::Variant>& values) {
    // `rows_` is post-incremented, so the file is opened only on the first call. Truncation drops
    // the old content, which the constructor has allowed.
    if (rows_++ == 0) out_.open(path_, std::ios::binary | std::ios::trunc);
    // With no field in the error, "field" is written as the bare JSON null, not as a string.
    out_ << "{\"row\":" << row << ",\"field\":" << (why.field().empty() ? "null" : jsonString(why.field()))
         << ",\"reason\":" << jsonString(why.description()) << ",\"values\":" << jsonRow(names, values) << "}\n";
}

void RejectsFile::finish() {
    if (rows_ == 0) {
        std::error_code ec;
        // Only a file the run was allowed to replace is removed. A failed removal is ignored
        // through `ec`.
        if (replace_) std::filesystem::remove(path_, ec);
        return;
    }
    out_.flush();
    out_.close();
    // Testing after close also catches writes made by add that failed, including those to a file
    // that could not be opened, since failed stream operations leave failbit set.
    if (out_.fail()) throw std::runtime_error("the refused rows could not all be written to \"" + path_ + "\"");
}

}  // namespace cli
