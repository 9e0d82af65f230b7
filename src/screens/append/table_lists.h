// Filling the table lists of the table selection screen from the two
// databases named on the database selection screen.
#pragma once

#include "app/controls/list_box.h"
#include "app/services.h"
#include "screens/connection_builder.h"

namespace screens {

// The tables of database #1 (Text1, opened with Text2) into List1, the first
// entry selected. A file that is missing or cannot be listed leaves List1 as
// it was; the listing tells the user through `show` itself.
void FillTableList1(const DatabaseEntries& entries, app::ListBox& List1, const app::TableLister& listTables,
                    const db::MessageSink& show);

// The tables of database #2 (Text3, opened with Text4) into List2, the
// second entry selected, so that one file named twice starts on two
// different tables.
void FillTableList2(const DatabaseEntries& entries, app::ListBox& List2, const app::TableLister& listTables,
                    const db::MessageSink& show);

}  // namespace screens
