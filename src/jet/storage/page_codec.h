// Page protection schemes. A codec turns a page as stored in the file into
// the page the engine reads (decode) and back (encode). Page 0, the header,
// is never passed through a codec: its masked region is handled by header.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jet/core/bytes.h"
#include "jet/storage/format.h"

namespace jet {

class PageCodec {
public:
    virtual ~PageCodec() = default;
    virtual void decode(std::uint32_t pageNumber, MutableByteSpan page) const = 0;
    virtual void encode(std::uint32_t pageNumber, MutableByteSpan page) const = 0;
    // A short name of the scheme for diagnostics ("Jet RC4", "Agile AES-256" ...).
    virtual std::string name() const = 0;
};

// Chooses the codec that a file's header asks for. `header` is the whole
// header page with its masked region already unmasked. `password` is UTF-8.
// Returns nullptr for a file whose pages are stored plain. Throws
// Error(WrongPassword) when the scheme needs a password that does not match,
// and Error(Unsupported) for a scheme this engine does not implement.
std::unique_ptr<PageCodec> makePageCodec(const Format& format, ByteSpan header, const std::string& password);

}  // namespace jet
