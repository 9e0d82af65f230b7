// The memory one writer may keep for the pages of its write group: the
// pages the pager holds for the group, the decoded pages of its index trees
// and the index entries its tables have not put into their trees yet. One
// budget per pager, so that a table with many indexes and one with a single
// index live under the same bound.
//
// Every user stamps what it keeps with the budget's clock when it uses it.
// When the whole passes the limit, relieveIfOver() asks each user to let go
// of what it last used before a cut in that clock, so that what leaves
// memory first is what was used longest ago, whoever holds it. What is
// unchanged goes first, as letting it go costs no write: index trees drop
// decoded pages they can read again. Only then do changed pages go: trees
// hand theirs to the pager, which puts the pages it holds into the file
// ahead of the commit (pager.h, "Pages ahead of the commit"). Users join in
// the order they should let go within one cut: the pager joins first and
// goes last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet {

class MemoryBudget {
public:
    // What a user is asked to let go of.
    enum class Kind { Unchanged, Any };
    // Something a user could let go of: when it was last used, and what it
    // takes.
    struct Use {
        std::uint64_t at;
        std::size_t bytes;
    };
    class User {
    public:
        virtual ~User() = default;
        virtual std::size_t memoryUse() const = 0;
        // Adds what of `kind` it could let go of to `out`.
        virtual void listUses(Kind kind, std::vector<Use>& out) const = 0;
        // Lets go of what of `kind` it last used before `cut`.
        virtual void releaseBefore(std::uint64_t cut, Kind kind) = 0;
    };

    // The limit of budgets made from now on: as set by setDefaultLimit(),
    // else as many megabytes as VELLAMOND_MEMORY_MB names, else 64 MB.
    static std::size_t defaultLimit();
    static void setDefaultLimit(std::size_t bytes);
    static constexpr std::size_t kMinimumLimit = 1u << 20;

    explicit MemoryBudget(std::size_t limit = defaultLimit()) { setLimit(limit); }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::size_t limit() const { return limit_; }
    void setLimit(std::size_t bytes);

    std::uint64_t tick() { return ++clock_; }

    void join(User& user);
    void leave(User& user);

    std::size_t used() const;
    // When more than the limit is in use, lets go of what was used longest
    // ago until three quarters of the room beside what cannot go are free:
    // the pager's part goes into the file in one batch, with one flush, so
    // batches are made large.
    void relieveIfOver();

private:
    // Lets go of the oldest things of `kind`, as many as free `bytes` or all
    // there are; returns what that freed.
    std::size_t release(Kind kind, std::size_t bytes);

    std::size_t limit_ = 0;
    std::uint64_t clock_ = 0;
    std::vector<User*> users_;
};

// Lets the process keep the memory it frees for its next allocations rather
// than hand it back to the system at once. A writer frees and allocates
// pages by the thousand as they pass through its budget; given back and
// taken again, each costs a page fault. For programs, called once at
// start: a library must not change its host's allocator.
void keepFreedMemoryForReuse();

}  // namespace jet
