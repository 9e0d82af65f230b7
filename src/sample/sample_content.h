// The tables and rows of the sample database: two pairs of tables of the
// same layout whose rows append to each other, and one table of another
// width, filled with the same rows on every run.
#pragma once

#include <string>
#include <vector>

#include "db/variant.h"
#include "jet/schema/table_design.h"

namespace sample {

struct SampleTable {
    jet::TableDesign design;
    std::vector<std::vector<db::Variant>> rows;  // in the order of the design's columns
};

// "Customers" and "New Customers", "Orders" and "Orders Archive", and
// "Suppliers". The rows of each second table carry keys of another range,
// so that they append once to the first table and clash the second time.
std::vector<SampleTable> sampleTables();

}  // namespace sample
