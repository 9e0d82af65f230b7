// One table row as one line of JSON.
#pragma once

#include <string>
#include <vector>

#include "db/variant.h"

namespace cli {

std::string jsonString(const std::string& utf8);
std::string jsonValue(const db::Variant& v);
std::string jsonRow(const std::vector<std::string>& names, const std::vector<db::Variant>& values);

}  // namespace cli
