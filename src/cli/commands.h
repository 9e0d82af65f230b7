// The commands of vellamond-cli. Each writes its result to `out` and
// returns the exit status; failures are thrown as exceptions whose text is
// the one-line message for stderr.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int listTables(const std::string& file, const std::string& password, std::ostream& out);
int printSchema(const std::string& file, const std::string& table, const std::string& password, std::ostream& out);
int dumpTable(const std::string& file, const std::string& table, const std::string& password, std::ostream& out);

// The query that reads every column of `table`, quoted so that the name
// survives whatever it holds; throws when no quoting can carry it.
std::string selectAllQuery(const std::string& table);

}  // namespace cli
