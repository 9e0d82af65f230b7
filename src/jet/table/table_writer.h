// Adding rows to a table. Rows go into the pager's current write group,
// which spans many rows; each insert is a savepoint of its own: the row, its
// long values, its index entries, the usage maps and the table's counters
// are staged together, or, when any rule of the table (required fields,
// unique indexes, enforced relationships, the row size) refuses the row,
// the group is left exactly as it was before it. The table's counters are
// held back as decoded values until the group commits (GroupMember).
//
// A row's index entries go into its table's index batches (index_batch.h)
// and from there into the trees in index order: when the group commits,
// when a reader of the indexes asks (settle()), or between rows once the
// batches take half the writer's memory budget.
//
// A database has one writer per table (Tables::writer), so that every
// row added to a table on one connection builds on the same counters.
//
// A row of a table with complex columns takes one new complex id, shared by
// all of them; the child records given for a column go into its hidden
// table through that table's own writer, under the same savepoint.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/index/index_batch.h"
#include "jet/index/index_tree.h"
#include "jet/schema/table_def.h"
#include "jet/storage/page_allocator.h"
#include "jet/table/calculated.h"
#include "jet/table/complex_column.h"
#include "jet/table/long_value_writer.h"

namespace jet {

class Tables;

class TableWriter : public GroupMember, private MemoryBudget::User {
public:
    // Throws Error(Unsupported) naming the feature when the table holds
    // something this engine cannot keep right while adding rows.
    TableWriter(Tables& tables, TableDef def, std::string name);
    ~TableWriter() override;
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    const TableDef& def() const { return def_; }

    // `values` has one entry per column (design order), each already
    // converted for its column or null when not assigned. Auto-numbers left
    // null are generated; calculated columns are computed and must be left
    // null (Error(Constraint), calculatedFieldMessage); a complex column
    // takes null (no records) or a ComplexValue whose records it copies.
    // Returns where the row was staged. A group that is due is committed
    // first; a failure of that commit refuses this row.
    RowId insert(std::vector<Value> values);
    // The same without committing a group that is due, for a change that
    // spans several tables and must reach the file in one group.
    RowId insertIntoGroup(std::vector<Value> values);

    // The complex columns' hidden tables, by position in the definition.
    const ComplexColumn* complexColumn(std::size_t column) const;

    // Rows that insert() staged and a failed commit lost, since the last call.
    std::vector<RowId> takeLostRows();

    // Whether the index holds the key, counting the rows of the open group.
    bool holdsKey(std::size_t realIndex, ByteSpan key);

    void stage() override;
    Bytes heldPage(std::uint32_t page) override;
    std::size_t heldPageCount() const override { return definitionHeld_ ? def_.pages.size() : 0; }
    void forget() override;
    void settle() override;
    void committed() override { groupRows_.clear(); }
    void savepoint() override;
    void releaseSavepoint() override { saved_.release(); }
    void rollbackToSavepoint() override;

private:
    // What a row changes besides pages, kept whole to undo it: the one
    // change of the writer's savepoint. The per-index parts live in
    // savedIndexes_ and savedBatchMarks_, refilled in place at every
    // savepoint so that a row costs no allocation.
    struct Saved {
        std::uint32_t rowCount = 0;
        std::uint32_t autoNumber = 0;
        std::uint32_t complexAutoNumber = 0;
        std::uint32_t lastDataPage = 0;
        bool definitionHeld = false;
        std::size_t groupRows = 0;
    };
    // The tree of one physical index and the entries waiting for it.
    struct IndexSlot {
        std::unique_ptr<IndexTree> tree;
        std::unique_ptr<IndexBatch> batch;
    };

    // A complex column with the writer of its hidden table.
    struct ComplexSlot {
        std::size_t column = 0;
        ComplexColumn hidden;
        TableWriter* children = nullptr;
    };

    void resolveComplexColumns();
    void prepare();
    RowId stageRow(std::vector<Value> values);
    std::vector<Value> takeComplexValues(std::vector<Value>& values);
    void addChildRecords(const std::vector<Value>& copies, std::int32_t complexId);
    void holdDefinition();
    void assignAutoNumbers(std::vector<Value>& values);
    void checkRequired(const std::vector<Value>& values) const;
    void checkRelationships(const std::vector<Value>& values);
    RowId placeRow(const Bytes& row);
    void addIndexEntries(const std::vector<Value>& values, RowId id);
    IndexSlot& index(std::size_t realIndex);
    IndexTree& tree(std::size_t realIndex) { return *index(realIndex).tree; }
    void applyBatches();
    void applyBatchesBetweenRows();
    std::size_t memoryUse() const override;
    // The entries leave memory for their trees between rows (prepare()).
    void listUses(MemoryBudget::Kind, std::vector<MemoryBudget::Use>&) const override {}
    void releaseBefore(std::uint64_t, MemoryBudget::Kind) override {}
    void reload();

    Tables& tables_;
    TableDef def_;
    std::string name_;
    PageAllocator allocator_;
    std::uint32_t lastDataPage_ = 0;
    // Kept between rows so that index pages are not decoded again for each
    // one; they refer to def_'s index records, which therefore never move.
    std::vector<IndexSlot> indexes_;
    LongValueWriter longValues_;
    CalculatedColumns calculated_;
    std::uint64_t epoch_ = 0;  // the pager's lock epoch def_ was read under
    bool definitionHeld_ = false;
    std::vector<PageRef> definitionPages_;  // as stored when first held, for their headers
    std::vector<ComplexSlot> complex_;      // empty for most tables, which then pay nothing for them
    UndoLog<Saved> saved_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> savedIndexes_;  // row count, root page
    std::vector<std::size_t> savedBatchMarks_;
    std::vector<RowId> groupRows_;  // staged in the current group
    std::vector<RowId> lostRows_;
};

// Why the table cannot take new rows, or an empty text when it can.
std::string writeProblem(const TableDef& def);

}  // namespace jet
