// The rows written on one connection, kept to go into the file together:
// from construction until commit() the connection's writes form one group
// that does not end on its own, however long it runs or large it grows. A
// kill or a power cut meanwhile leaves the file as it was. commit() stores
// every row, discard() leaves the file byte for byte as it was, and so does
// the destructor of one neither committed nor discarded.
#pragma once

namespace db {

class Connection;

class WholeWrite {
public:
    // `connection` is open for reading and writing; throws db::Error when
    // another writer holds its file.
    explicit WholeWrite(Connection& connection);
    ~WholeWrite();
    WholeWrite(const WholeWrite&) = delete;
    WholeWrite& operator=(const WholeWrite&) = delete;

    // Throws db::Error, storing nothing, when the group was dropped on the
    // way (a failure of the file) or cannot be committed.
    void commit();
    void discard();

private:
    Connection& connection_;
    bool ended_ = false;
};

}  // namespace db
