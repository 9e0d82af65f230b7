#include "jet/table/table_writer.h"

#include <openssl/rand.h>

#include <optional>
#include <tuple>
#include <utility>

#include "jet/index/index_key.h"
#include "jet/schema/value_convert.h"
#include "jet/storage/data_page.h"
#include "jet/storage/usage_map.h"
#include "jet/table/calculated.h"
#include "jet/table/row_encoder.h"
#include "jet/table/table.h"
#include "jet/table/tables.h"

namespace jet {

namespace {

constexpr std::uint8_t kGuidVersion4 = 0x40;
constexpr std::uint8_t kGuidVariant = 0x80;

Guid randomGuid() {
    Guid g;
    if (RAND_bytes(g.bytes.data(), static_cast<int>(g.bytes.size())) != 1)
        throw Error(ErrorCode::Io, "no random numbers are available for a new GUID");
    // Stored order keeps the version in the high nibble of byte 7.
    g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | kGuidVersion4);
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | kGuidVariant);
    return g;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + ("\"" + n + "\"");
    return out;
}

// The name users know for a physical index that several named indexes may
// share, such as a primary key and the hidden index of a relationship: the
// primary key's, else the first.
std::string indexName(const TableDef& t, std::size_t realIndex) {
    const LogicalIndex* found = nullptr;
    for (const LogicalIndex& li : t.indexes)
        if (li.realIndex == realIndex && (!found || (li.isPrimary() && !found->isPrimary()))) found = &li;
    return found ? found->name : "#" + std::to_string(realIndex);
}

const LogicalIndex* logicalByNumber(const TableDef& t, std::int32_t number) {
    for (const LogicalIndex& li : t.indexes)
        if (static_cast<std::int32_t>(li.number) == number) return &li;
    return nullptr;
}

}  // namespace

std::string writeProblem(const TableDef& def) {
    std::vector<std::string> unknown;
    for (const ColumnDef& c : def.columns)
        if (!c.isCalculated() && !c.isKnownType()) unknown.push_back(c.name);
    CalculatedColumns calculated(def);
    if (!calculated.problem().empty()) return calculated.problem();
    if (!unknown.empty()) return "it has columns of a type this program cannot write (" + joinNames(unknown) + ")";
    for (const LogicalIndex& li : def.indexes)
        if (auto why = keyProblem(def, def.realIndexes[li.realIndex]))
            return "its index \"" + li.name + "\" cannot be kept: " + *why;
    return {};
}

TableWriter::TableWriter(Tables& tables, TableDef def, std::string name)
    : tables_(tables),
      def_(std::move(def)),
      name_(std::move(name)),
      allocator_(tables.pager()),
      longValues_(tables.pager(), allocator_, def_),
      calculated_(def_) {
    std::string problem = writeProblem(def_);
    if (!problem.empty())
        throw Error(ErrorCode::Unsupported, "rows cannot be added to the table \"" + name_ + "\": " + problem);
    resolveComplexColumns();
    tables_.pager().join(*this);
    tables_.pager().budget().join(*this);
}

// The hidden tables' writers exist before any row, so that they take part
// in every row's savepoint from its start.
void TableWriter::resolveComplexColumns() {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        if (!def_.columns[i].isComplex()) continue;
        try {
            ComplexColumn hidden = resolveComplexColumn(tables_, def_.columns[i]);
            TableWriter& children = tables_.writer(*tables_.openTable(hidden.flatTableName));
            complex_.push_back({i, std::move(hidden), &children});
        } catch (const Error& e) {
            throw Error(e.code(), "rows cannot be added to the table \"" + name_ + "\": " + e.what());
        }
    }
}

const ComplexColumn* TableWriter::complexColumn(std::size_t column) const {
    for (const ComplexSlot& slot : complex_)
        if (slot.column == column) return &slot.hidden;
    return nullptr;
}

TableWriter::~TableWriter() {
    // The trees leave the pager before the writer does.
    indexes_.clear();
    tables_.pager().budget().leave(*this);
    tables_.pager().leave(*this);
}

void TableWriter::assignAutoNumbers(std::vector<Value>& values) {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        Value& v = values[i];
        if (c.isAutoGuid()) {
            if (v.isNull()) v = Value(randomGuid());
        } else if (c.isAutoLong()) {
            auto counter = static_cast<std::int32_t>(def_.autoNumber);
            if (v.isNull()) {
                if (counter == INT32_MAX)
                    throw Error(ErrorCode::Constraint, "the auto-number of \"" + c.name + "\" has run out", c.name);
                v = Value(counter + 1);
                def_.autoNumber = static_cast<std::uint32_t>(counter + 1);
            } else if (v.as<std::int32_t>() > counter) {
                // An assigned number moves the counter past it, so the next
                // generated one cannot repeat it.
                def_.autoNumber = static_cast<std::uint32_t>(v.as<std::int32_t>());
            }
        }
    }
}

void TableWriter::checkRequired(const std::vector<Value>& values) const {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        const Value& v = values[i];
        if (c.required && v.isNull())
            throw Error(ErrorCode::Constraint,
                        "the field \"" + c.name + "\" requires a value, and the row leaves it empty", c.name);
        if (!c.allowZeroLength && c.isTextual() && v.is<std::string>() && v.as<std::string>().empty())
            throw Error(ErrorCode::Constraint, "the field \"" + c.name + "\" cannot hold an empty text", c.name);
    }
    // A primary key, or another index marked required, takes no row with an
    // empty field in its key.
    for (std::size_t k = 0; k < def_.realIndexes.size(); ++k) {
        const RealIndex& ri = def_.realIndexes[k];
        if (!ri.required()) continue;
        for (const IndexColumn& ic : ri.columns)
            if (values[ic.column].isNull() && !def_.columns[ic.column].isBoolean())
                throw Error(ErrorCode::Constraint,
                            "the field \"" + def_.columns[ic.column].name +
                                "\" requires a value: it is part of the index \"" + indexName(def_, k) + "\"",
                            def_.columns[ic.column].name);
    }
}

void TableWriter::checkRelationships(const std::vector<Value>& values) {
    Pager& pager = tables_.pager();
    for (const LogicalIndex& li : def_.indexes) {
        // Only the referencing side of an enforced relationship is checked;
        // a table that others refer to may always gain rows.
        if (!li.isForeignKey() || li.relTableType == kIndexTypePrimary) continue;
        const RealIndex& own = def_.realIndexes[li.realIndex];
        bool anyNull = false;
        for (const IndexColumn& ic : own.columns) anyNull = anyNull || values[ic.column].isNull();
        if (anyNull) continue;

        // A table written on this connection, this one too, knows the rows
        // its group added; another is read as committed.
        TableWriter* parentWriter = tables_.existingWriter(li.relTablePage);
        TableDef parent = parentWriter ? parentWriter->def() : readTableDef(pager, li.relTablePage);
        const LogicalIndex* target = logicalByNumber(parent, li.relIndex);
        if (!target)
            throw Error(ErrorCode::Corrupt,
                        "the relationship \"" + li.name + "\" refers to an index that does not exist");
        RealIndex& ri = parent.realIndexes[target->realIndex];
        if (ri.columns.size() != own.columns.size())
            throw Error(ErrorCode::Corrupt, "the relationship \"" + li.name + "\" joins different numbers of fields");
        std::vector<Value> parentRow(parent.columns.size());
        for (std::size_t k = 0; k < ri.columns.size(); ++k) {
            const ColumnDef& pc = parent.columns[ri.columns[k].column];
            parentRow[ri.columns[k].column] = convertForColumn(pager.format(), pc, values[own.columns[k].column]);
        }
        Bytes key = encodeKey(pager.format(), parent, ri, parentRow);
        const bool found = parentWriter ? parentWriter->holdsKey(target->realIndex, key)
                                        : IndexTree(pager, allocator_, parent, ri).containsKey(key);
        if (!found) {
            const std::unique_ptr<Table> parentTable = tables_.openTableAt(li.relTablePage);
            const std::string parentName =
                parentTable ? parentTable->name() : "page " + std::to_string(li.relTablePage);
            throw Error(ErrorCode::Constraint, "the row needs a related row in the table \"" + parentName +
                                                   "\" (relationship \"" + li.name + "\"), and there is none");
        }
    }
}

RowId TableWriter::placeRow(const Bytes& row) {
    Pager& pager = tables_.pager();
    const Format& f = pager.format();
    // The maps are read only when a page changes hands, not for every row.
    std::optional<UsageMapEditor> free;
    auto freePages = [&]() -> UsageMapEditor& {
        if (!free) free.emplace(pager, allocator_, def_.freePagesPointer);
        return *free;
    };
    auto isOurDataPage = [&](std::uint32_t p) {
        if (p == 0 || p >= pager.stagedPageCount()) return false;
        PageRef page = pager.read(p);
        DataPage dp(f, *page);
        return (*page)[0] == kPageData && !dp.isLongValuePage() && dp.tdefPage() == def_.page;
    };
    // New rows go after every row the table holds, so that a scan meets them
    // in the order they were added: only the table's last page is tried, and
    // a new page is taken past it.
    std::uint32_t lastPage = lastDataPage_;
    if (lastDataPage_ == 0) {
        std::vector<std::uint32_t> pages = readUsageMap(pager, def_.ownedPagesPointer).pages(pager);
        if (!pages.empty()) lastPage = pages.back();
        if (freePages().contains(lastPage) && isOurDataPage(lastPage)) lastDataPage_ = lastPage;
    }
    if (lastDataPage_ != 0 && !rowFits(f, *pager.read(lastDataPage_), row.size())) {
        freePages().remove(lastDataPage_);
        // Rows only ever go onto the last page, so this one is done.
        pager.seal(lastDataPage_);
        lastDataPage_ = 0;
    }
    if (lastDataPage_ == 0) {
        lastDataPage_ = allocator_.allocate(lastPage);
        pager.write(lastDataPage_, newDataPage(f, def_.page));
        UsageMapEditor(pager, allocator_, def_.ownedPagesPointer).add(lastDataPage_);
        freePages().add(lastDataPage_);
    }
    Bytes page = *pager.read(lastDataPage_);
    std::uint8_t rowNumber = appendRowToPage(f, page, row);
    pager.write(lastDataPage_, std::move(page));
    return RowId{lastDataPage_, rowNumber};
}

void TableWriter::addIndexEntries(const std::vector<Value>& values, RowId id) {
    const Format& f = tables_.pager().format();
    // Every unique index is checked before any index changes, so that the
    // message names the first broken rule rather than a half-indexed row.
    std::vector<Bytes> keys(def_.realIndexes.size());
    for (std::size_t k = 0; k < def_.realIndexes.size(); ++k) {
        RealIndex& ri = def_.realIndexes[k];
        if (!rowHasEntry(def_, ri, values)) continue;
        keys[k] = encodeKey(f, def_, ri, values);
        IndexTree::checkKeyFits(f, keys[k].size());
        if (ri.unique() && !isNullKey(def_, ri, values) && holdsKey(k, keys[k])) {
            // An index of one field names it; one of several names none.
            const std::string field = ri.columns.size() == 1 ? def_.columns[ri.columns[0].column].name : "";
            throw Error(ErrorCode::Constraint,
                        "the row would duplicate a value in the index \"" + indexName(def_, k) +
                            "\", which allows no duplicates",
                        field);
        }
    }
    for (std::size_t k = 0; k < def_.realIndexes.size(); ++k)
        if (rowHasEntry(def_, def_.realIndexes[k], values)) index(k).batch->add(keys[k], id);
}

bool TableWriter::holdsKey(std::size_t k, ByteSpan key) {
    IndexSlot& slot = index(k);
    return slot.batch->containsKey(key) || slot.tree->containsKey(key);
}

// Trees and batches are made together, before the first row's entries, so
// that the trees join the pager before any commit runs through its members.
TableWriter::IndexSlot& TableWriter::index(std::size_t k) {
    if (indexes_.empty()) indexes_.resize(def_.realIndexes.size());
    IndexSlot& slot = indexes_[k];
    if (!slot.tree) {
        slot.tree = std::make_unique<IndexTree>(tables_.pager(), allocator_, def_, def_.realIndexes[k]);
        slot.batch = std::make_unique<IndexBatch>(def_.realIndexes[k].unique());
    }
    return slot;
}

void TableWriter::applyBatches() {
    for (IndexSlot& slot : indexes_) {
        if (!slot.batch || slot.batch->empty()) continue;
        slot.batch->drain([&](std::span<const NewIndexEntry> entries) { slot.tree->insertInOrder(entries); });
    }
}

// Between rows nothing else is under way: a failure leaves trees half
// filled, and the group goes with them.
void TableWriter::applyBatchesBetweenRows() {
    try {
        applyBatches();
    } catch (...) {
        tables_.pager().failGroup(std::current_exception());
    }
}

std::size_t TableWriter::memoryUse() const {
    std::size_t bytes = 0;
    for (const IndexSlot& slot : indexes_)
        if (slot.batch) bytes += slot.batch->memory();
    return bytes;
}

void TableWriter::settle() {
    if (tables_.pager().writing()) applyBatchesBetweenRows();
}

// The definition was read before this writer held the file; another writer
// may have added rows since, so counters, index roots and the last page
// are taken from the file again.
void TableWriter::reload() {
    TableDef fresh = readTableDef(tables_.pager(), def_.page);
    if (fresh.columns.size() != def_.columns.size() || fresh.realIndexes.size() != def_.realIndexes.size())
        throw Error(ErrorCode::InUse,
                    "the table \"" + name_ + "\" was redesigned by another program while it was open");
    // What the catalogue's properties say of each column still holds.
    for (std::size_t k = 0; k < fresh.columns.size(); ++k) {
        fresh.columns[k].required = def_.columns[k].required;
        fresh.columns[k].allowZeroLength = def_.columns[k].allowZeroLength;
        fresh.columns[k].rawType = def_.columns[k].rawType;
        fresh.columns[k].expression = def_.columns[k].expression;
    }
    indexes_.clear();
    def_ = std::move(fresh);
    lastDataPage_ = 0;
    longValues_.forgetPages();
    epoch_ = tables_.pager().lockEpoch();
}

RowId TableWriter::insert(std::vector<Value> values) {
    tables_.pager().commitIfDue();
    return insertIntoGroup(std::move(values));
}

RowId TableWriter::insertIntoGroup(std::vector<Value> values) {
    if (values.size() != def_.columns.size())
        throw Error(ErrorCode::Usage, "a row was given the wrong number of values");
    Pager& pager = tables_.pager();
    pager.begin();
    prepare();
    pager.savepoint();
    try {
        RowId id = stageRow(std::move(values));
        groupRows_.push_back(id);
        pager.countRow();
        pager.releaseSavepoint();
        return id;
    } catch (...) {
        pager.rollbackToSavepoint();
        throw;
    }
}

// Before the savepoint, so that it saves the counters the row builds on.
void TableWriter::prepare() {
    if (tables_.pager().lockEpoch() != epoch_) reload();
    if (memoryUse() > tables_.pager().budget().limit() / 2) applyBatchesBetweenRows();
    for (ComplexSlot& slot : complex_) slot.children->prepare();
}

RowId TableWriter::stageRow(std::vector<Value> values) {
    Pager& pager = tables_.pager();
    std::vector<Value> copies = takeComplexValues(values);
    assignAutoNumbers(values);
    // After the auto-numbers, which expressions may use.
    calculated_.compute(pager.format(), def_, values);
    checkRequired(values);
    checkRelationships(values);
    Bytes row = encodeRow(pager.format(), def_, values, [&](const ColumnDef& c, const Bytes& data, std::size_t room) {
        return longValues_.store(c, data, room);
    });
    RowId id = placeRow(row);
    addIndexEntries(values, id);
    if (!complex_.empty()) addChildRecords(copies, values[complex_.front().column].as<std::int32_t>());
    ++def_.rowCount;
    holdDefinition();
    return id;
}

// Every complex column of the row gets the same new id; what was given for
// each is returned, checked against its hidden table, to be copied there
// once the row itself is staged.
std::vector<Value> TableWriter::takeComplexValues(std::vector<Value>& values) {
    std::vector<Value> copies;
    if (complex_.empty()) return copies;
    const Format& f = tables_.pager().format();
    for (const ComplexSlot& slot : complex_)
        copies.push_back(complexForColumn(f, def_.columns[slot.column], slot.hidden, values[slot.column]));
    if (def_.complexAutoNumber >= static_cast<std::uint32_t>(INT32_MAX))
        throw Error(ErrorCode::Constraint, "the complex ids of the table \"" + name_ + "\" have run out");
    const auto id = static_cast<std::int32_t>(++def_.complexAutoNumber);
    for (const ComplexSlot& slot : complex_) values[slot.column] = Value(id);
    return copies;
}

void TableWriter::addChildRecords(const std::vector<Value>& copies, std::int32_t complexId) {
    for (std::size_t k = 0; k < complex_.size(); ++k) {
        if (copies[k].isNull()) continue;
        const ComplexSlot& slot = complex_[k];
        const ComplexColumn& hidden = slot.hidden;
        for (const std::vector<Value>& record : copies[k].as<ComplexValue>().records->records) {
            std::vector<Value> child(hidden.flatDef.columns.size());
            child[hidden.foreignKey] = Value(complexId);
            for (std::size_t f = 0; f < hidden.fields.size(); ++f) child[hidden.fields[f]] = record[f];
            try {
                slot.children->stageRow(std::move(child));
            } catch (const Error& e) {
                // The hidden table's own names mean nothing to users.
                throw Error(e.code(), "the field \"" + def_.columns[slot.column].name +
                                          "\" cannot take one of its records: " + e.what());
            }
        }
    }
}

std::vector<RowId> TableWriter::takeLostRows() { return std::exchange(lostRows_, {}); }

// The counters change with every row; the definition's pages are written
// once, when the group commits, and read from here until then.
void TableWriter::holdDefinition() {
    if (definitionHeld_) return;
    Pager& pager = tables_.pager();
    definitionPages_.clear();
    for (std::uint32_t p : def_.pages) definitionPages_.push_back(pager.read(p));
    for (std::uint32_t p : def_.pages) pager.hold(p, *this);
    definitionHeld_ = true;
}

void TableWriter::stage() {
    applyBatches();
    if (!definitionHeld_) return;
    Pager& pager = tables_.pager();
    for (std::uint32_t p : def_.pages) pager.unhold(p);
    definitionHeld_ = false;
    writeTableDef(pager, def_);
}

Bytes TableWriter::heldPage(std::uint32_t page) {
    const Format& f = tables_.pager().format();
    putCounters(f, def_);
    for (std::size_t k = 0; k < def_.pages.size(); ++k)
        if (def_.pages[k] == page) return tableDefPage(f, def_, k, *definitionPages_[k]);
    throw Error(ErrorCode::Usage, "page " + std::to_string(page) + " is not held by this table");
}

void TableWriter::forget() {
    for (IndexSlot& slot : indexes_)
        if (slot.batch) slot.batch->clear();
    definitionHeld_ = false;
    lostRows_.insert(lostRows_.end(), groupRows_.begin(), groupRows_.end());
    groupRows_.clear();
}

void TableWriter::savepoint() {
    Saved saved;
    saved.rowCount = def_.rowCount;
    saved.autoNumber = def_.autoNumber;
    saved.complexAutoNumber = def_.complexAutoNumber;
    saved.lastDataPage = lastDataPage_;
    saved.definitionHeld = definitionHeld_;
    saved.groupRows = groupRows_.size();
    savedIndexes_.resize(def_.realIndexes.size());
    for (std::size_t k = 0; k < def_.realIndexes.size(); ++k)
        savedIndexes_[k] = {def_.realIndexes[k].rowCount, def_.realIndexes[k].rootPage};
    savedBatchMarks_.assign(indexes_.size(), 0);
    for (std::size_t k = 0; k < indexes_.size(); ++k)
        if (indexes_[k].batch) savedBatchMarks_[k] = indexes_[k].batch->mark();
    saved_.begin();
    saved_.record(saved);
}

void TableWriter::rollbackToSavepoint() {
    saved_.rollback([&](const Saved& saved) {
        def_.rowCount = saved.rowCount;
        def_.autoNumber = saved.autoNumber;
        def_.complexAutoNumber = saved.complexAutoNumber;
        for (std::size_t k = 0; k < def_.realIndexes.size(); ++k)
            std::tie(def_.realIndexes[k].rowCount, def_.realIndexes[k].rootPage) = savedIndexes_[k];
        lastDataPage_ = saved.lastDataPage;
        if (definitionHeld_ && !saved.definitionHeld) {
            for (std::uint32_t p : def_.pages) tables_.pager().unhold(p);
            definitionHeld_ = false;
        }
        groupRows_.resize(saved.groupRows);
        for (std::size_t k = 0; k < indexes_.size(); ++k)
            if (indexes_[k].batch) indexes_[k].batch->truncate(k < savedBatchMarks_.size() ? savedBatchMarks_[k] : 0);
        longValues_.forgetPages();
    });
}

}  // namespace jet
