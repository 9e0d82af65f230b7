/*
 * Builds no page codec for any format, header page or password.
 */
#include "jet/page_codec.h"
namespace jet {
std::unique_ptr<PageCodec> makePageCodec(const Format&, ByteSpan, const std::string&) { return nullptr; }
}
