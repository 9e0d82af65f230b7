// The type --create gives a column, from every value the data holds for
// it: Yes/No when each is true or false, Long when each is a whole number
// a Long holds, Currency when each has the same two or four places after
// the point (as money is written, and as export writes Currency), Double
// when each is a number, Date/Time when each is an ISO 8601 date, else
// Text as long as the longest value, or Memo past 255 characters. Empty
// values say nothing; a column of none is Text(255).
#pragma once

#include <cstddef>
#include <string>

#include "jet/schema/table_design.h"

namespace cli {

class ColumnGuess {
public:
    void see(const std::string& text);
    jet::ColumnDesign design(const std::string& name) const;

private:
    bool any_ = false;
    bool yesNo_ = true;
    bool whole_ = true;
    bool money_ = true;
    bool number_ = true;
    bool date_ = true;
    int places_ = -1;  // after the point, in every value so far
    std::size_t longest_ = 0;
};

}  // namespace cli
