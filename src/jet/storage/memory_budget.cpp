#include "jet/storage/memory_budget.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace jet {

namespace {

constexpr std::size_t kDefaultMegabytes = 64;
constexpr char kVariable[] = "VELLAMOND_MEMORY_MB";

std::atomic<std::size_t> chosenLimit{0};

// What the process may keep free at the top of its heap, and the size from
// which a block is mapped on its own (and unmapped when freed): fixed, so
// that a writer's buffers of a few megabytes come from the heap too.
constexpr int kKeptFreeBytes = 64 << 20;
constexpr int kMappedFromBytes = 32 << 20;

}  // namespace

void MemoryBudget::setDefaultLimit(std::size_t bytes) { chosenLimit.store(bytes); }

std::size_t MemoryBudget::defaultLimit() {
    if (const std::size_t chosen = chosenLimit.load()) return chosen;
    std::size_t megabytes = kDefaultMegabytes;
    if (const char* text = std::getenv(kVariable)) {
        char* end = nullptr;
        const unsigned long long given = std::strtoull(text, &end, 10);
        // A value that is not a whole number leaves the default.
        if (end != text && *end == '\0' && given > 0 && given < (1ull << 20)) megabytes = given;
    }
    return megabytes << 20;
}

void MemoryBudget::setLimit(std::size_t bytes) { limit_ = std::max(bytes, kMinimumLimit); }

void MemoryBudget::join(User& user) { users_.push_back(&user); }

void MemoryBudget::leave(User& user) { users_.erase(std::remove(users_.begin(), users_.end(), &user), users_.end()); }

std::size_t MemoryBudget::used() const {
    std::size_t bytes = 0;
    for (const User* u : users_) bytes += u->memoryUse();
    return bytes;
}

// What users cannot let go of (index entries waiting for their trees) stays;
// of the rest, three quarters of the room left beside it are freed.
void MemoryBudget::relieveIfOver() {
    const std::size_t inUse = used();
    if (inUse <= limit_) return;
    std::vector<Use> uses;
    for (const User* u : users_) u->listUses(Kind::Any, uses);
    std::size_t releasable = 0;
    for (const Use& use : uses) releasable += use.bytes;
    const std::size_t pinned = inUse > releasable ? inUse - releasable : 0;
    const std::size_t target = pinned + (limit_ > pinned ? (limit_ - pinned) / 4 : 0);
    if (inUse <= target) return;
    const std::size_t excess = inUse - target;
    const std::size_t freed = release(Kind::Unchanged, excess);
    if (freed < excess) release(Kind::Any, excess - freed);
}

// One cut for all users, so that the pager puts what it lets go of into the
// file in one batch, with one flush: the cut falls after the oldest uses
// that add up to `bytes`.
std::size_t MemoryBudget::release(Kind kind, std::size_t bytes) {
    std::vector<Use> uses;
    for (const User* u : users_) u->listUses(kind, uses);
    if (uses.empty()) return 0;
    std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.at < b.at; });
    std::size_t freed = 0;
    std::uint64_t cut = 0;
    for (const Use& use : uses) {
        freed += use.bytes;
        cut = use.at + 1;
        if (freed >= bytes) break;
    }
    const std::size_t before = used();
    // The last to join lets go first: trees hand their changed pages to
    // the pager, which joined first, within the same cut.
    for (auto u = users_.rbegin(); u != users_.rend(); ++u) (*u)->releaseBefore(cut, kind);
    const std::size_t after = used();
    return before > after ? before - after : 0;
}

void keepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

}  // namespace jet
