/*
 * Checks one complex column's ids in two passes. addRow checks each value as it comes and feeds
 * its id into an ExternalSorter, keyed to sort numerically and numbered by the row's place.
 * rowProblems then reads the ids in id order to find repeats, and merges those with addRow's
 * problems by place. countOrphans sorts the flat table's parent ids the same way and walks both
 * sorted streams together.
 */
#include "jet/check/complex_id_check.h"

#include <algorithm>
#include <iterator>

#include "jet/database.h"

namespace jet {

namespace {

// An id as a key that sorts in numeric order.
Bytes idKey(std::int32_t id) {
    // Flipping the sign bit and storing the bytes big-endian makes byte order follow signed order:
    // -1 gives 7F FF FF FF and 0 gives 80 00 00 00.
    const std::uint32_t v = static_cast<std::uint32_t>(id) ^ 0x80000000u;
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::int32_t idOfKey(ByteSpan key) {
    const std::uint32_t v =
        (std::uint32_t{key[0]} << 24) | (std::uint32_t{key[1]} << 16) | (std::uint32_t{key[2]} << 8) | key[3];
    return static_cast<std::int32_t>(v ^ 0x80000000u);
}

}  // namespace

ComplexIdCheck::ComplexIdCheck(const TableDef& table, std::size_t column, std::size_t memoryBytes)
    : column_(column),
      counter_(table.complexAutoNumber),
      label_("the complex column \"" + table.columns[column].name + "\""),
      memoryBytes_(memoryBytes),
      ids_(memoryBytes) {}

void ComplexIdCheck::addRow(const std::vector<Value>& row, std::uint64_t place) {
    const Value& value = row[column_];
    if (!value.is<std::int32_t>()) {
        problems_.emplace_back(place, label_ + " holds no complex id in a row");
        return;
    }
    const std::int32_t id = value.as<std::int32_t>();
    // With a counter of 10, ids 1 to 10 pass. An id out of range is still sorted below, so its
    // repeats are found too.
    if (id <= 0 || static_cast<std::uint32_t>(id) > counter_)
        problems_.emplace_back(place, label_ + " holds the id " + std::to_string(id) +
                                          ", outside the table's complex counter (" + std::to_string(counter_) + ")");
    ids_.add(idKey(id), place);
}

std::vector<std::string> ComplexIdCheck::rowProblems() {
    const std::vector<Problem> repeated = repeatedIds();
    std::vector<Problem> merged;
    // Both lists are in place order when rows come in storage order, so one merge keeps that
    // order. On equal places the entry from problems_ comes first.
    std::ranges::merge(problems_, repeated, std::back_inserter(merged), {}, &Problem::first, &Problem::first);
    std::vector<std::string> texts;
    for (Problem& p : merged) texts.push_back(std::move(p.second));
    return texts;
}

// A problem for each row whose id a row before it holds: the ids come
// sorted by id, then by place, so the first of each id is the one it
// belongs to.
std::vector<ComplexIdCheck::Problem> ComplexIdCheck::repeatedIds() {
    std::vector<Problem> repeated;
    ExternalSorter::Reader reader = ids_.read();
    Bytes previous;
    while (const SortedEntry* e = reader.next()) {
        // The first key never matches the empty previous. Three rows with one id give two
        // problems.
        if (std::ranges::equal(e->key, previous))
            repeated.emplace_back(e->number,
                                  label_ + " holds the id " + std::to_string(idOfKey(e->key)) + " in two rows");
        previous.assign(e->key.begin(), e->key.end());
    }
    std::ranges::sort(repeated, {}, &Problem::first);
    return repeated;
}

std::uint64_t ComplexIdCheck::countOrphans(Database& database, const ComplexColumn& hidden) {
    auto flat = database.openTable(hidden.flatTableName);
    ExternalSorter parents(memoryBytes_);
    std::uint64_t orphans = 0;
    flat->forEachRowId([&](RowId id) {
        const std::vector<Value> child = flat->readRow(id);
        const Value& parent = child[hidden.foreignKey];
        if (parent.is<std::int32_t>()) parents.add(idKey(parent.as<std::int32_t>()), 0);
        else ++orphans;
    });
    ExternalSorter::Reader wanted = parents.read();
    ExternalSorter::Reader held = ids_.read();
    const SortedEntry* h = held.next();
    while (const SortedEntry* p = wanted.next()) {
        while (h && std::ranges::lexicographical_compare(h->key, p->key)) h = held.next();
        // h only moves forward and stays on a match, so children sharing a parent all find it.
        // Each child with no matching id counts once.
        if (!h || !std::ranges::equal(h->key, p->key)) ++orphans;
    }
    return orphans;
}

}  // namespace jet
