#include "jet/core/type_capabilities.h"

namespace jet {

namespace {

struct Row {
    DataType type;
    TypeCapabilities can;
};

// type, {index key, calculated result, designable, .accdb only, in an index design}
constexpr Row kTypes[] = {
    {DataType::Boolean, {true, true, true, false, true}},     {DataType::Byte, {true, true, true, false, true}},
    {DataType::Integer, {true, true, true, false, true}},     {DataType::Long, {true, true, true, false, true}},
    {DataType::Currency, {true, true, true, false, true}},    {DataType::Single, {true, true, true, false, true}},
    {DataType::Double, {true, true, true, false, true}},      {DataType::DateTime, {true, true, true, false, true}},
    {DataType::Binary, {true, false, true, false, true}},     {DataType::Text, {true, true, true, false, true}},
    {DataType::OLE, {false, false, true, false, false}},      {DataType::Memo, {true, true, true, false, false}},
    {DataType::Guid, {true, false, true, false, true}},       {DataType::Numeric, {true, true, true, false, true}},
    {DataType::Complex, {true, false, false, false, true}},   {DataType::BigInt, {true, false, true, true, true}},
    {DataType::ExtDateTime, {true, false, true, true, true}},
};

// A type code no row names (a damaged or newer file) can do nothing.
constexpr TypeCapabilities kUnknown{};

}  // namespace

const TypeCapabilities& capabilitiesOf(DataType type) {
    for (const Row& row : kTypes)
        if (row.type == type) return row.can;
    return kUnknown;
}

}  // namespace jet
