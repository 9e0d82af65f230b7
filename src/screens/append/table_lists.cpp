/*
 * Fills the append screen's two table lists from a table lister. fill asks the lister for the
 * file's table names; when it returns nothing, the list keeps its entries. Otherwise the entries
 * are replaced, and selectIndex is selected when the list has more entries than it. List1 selects
 * its first table, List2 its second, so a one-table database leaves List2 unselected.
 */
#include "screens/append/table_lists.h"

#include <limits>
#include <stdexcept>

namespace screens {

namespace {

// List boxes count their entries in 16 bits.
constexpr std::size_t kMostEntries = std::numeric_limits<std::int16_t>::max();

void fill(app::ListBox& list, const std::string& file, const std::string& password, int selectIndex,
          const app::TableLister& listTables, const db::MessageSink& show) {
    const std::optional<std::vector<std::string>> names = listTables(file, password, show);
    if (!names) return;
    // Thrown before clear, so an oversized result leaves the old entries in place.
    if (names->size() > kMostEntries) throw std::overflow_error("Overflow");
    list.clear();
    for (const std::string& name : *names) list.addItem(QString::fromStdString(name));
    if (list.listCount() > selectIndex) list.setListIndex(selectIndex);
}

}  // namespace

void FillTableList1(const DatabaseEntries& entries, app::ListBox& List1, const app::TableLister& listTables,
                    const db::MessageSink& show) {
    fill(List1, entries.file1, entries.password1, 0, listTables, show);
}

void FillTableList2(const DatabaseEntries& entries, app::ListBox& List2, const app::TableLister& listTables,
                    const db::MessageSink& show) {
    fill(List2, entries.file2, entries.password2, 1, listTables, show);
}

}  // namespace screens
