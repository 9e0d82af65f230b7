/*
 * Runs one fuzz input through a single decoder, picked by its second byte, for the file generation
 * picked by its first byte. Paged payloads are written after a header from headerPage into one
 * reused in-memory file, which is read through a read-only Pager with no password. Each kind's
 * fixed prefix (a row length, a map pointer, a descriptor length or a code page choice) is read
 * before the pages. Per-row and per-column failures are caught so the rest are still decoded, and
 * any other jet::Error ends the input quietly.
 */
#include "fuzz/decoder_input.h"
#include "fuzz/exercise.h"
#include "fuzz/memory_file.h"
#include "fuzz/targets.h"
#include "jet/catalog/properties.h"
#include "jet/core/text_codec.h"
#include "jet/database.h"
#include "jet/storage/usage_map.h"
#include "jet/table/long_value.h"
#include "jet/table/row_codec.h"
#include "jet/table/table.h"

namespace fuzzing {

namespace {

// Writes the payload's pages after a made-up header and returns the file's
// path. A last partial page is padded so that even a short payload yields a
// page.
const std::string& pagedFile(jet::Version v, jet::ByteSpan pages) {
    // One file serves the whole process and is overwritten by each call, so the returned path is
    // the same every time.
    static MemoryFile file;
    jet::Bytes header = headerPage(v);
    // Pads the payload to whole pages. With a 4096-byte page and 5000 bytes of payload, tail is
    // 904 and padding is 3192, giving a header and two pages.
    std::size_t tail = pages.size() % header.size();
    jet::Bytes padding(tail ? header.size() - tail : 0, 0);
    file.assign({header, pages, padding});
    return file.path();
}

jet::Pager pagerOver(jet::Version v, jet::ByteSpan pages) {
    return jet::Pager(pagedFile(v, pages), "", jet::Pager::Mode::ReadOnly);
}

void readTable(jet::Pager& pager, jet::TableDef def) {
    jet::Table table(pager, std::move(def), "fuzzed");
    for (jet::RowId id : table.rowIds()) {
        try {
            for (const jet::Value& v : table.readRow(id)) render(v);
        } catch (const jet::Error&) {}
    }
}

void decodeRow(jet::Version v, jet::ByteSpan payload) {
    std::size_t length = jet::u16(payload, 0);
    jet::ByteSpan row = jet::sub(payload, 2, length);
    jet::Pager pager = pagerOver(v, payload.subspan(2 + length));
    jet::TableDef def = jet::readTableDef(pager, 1);
    jet::RowDecoder decoder(pager, def);
    // The layout depends on whether the definition has variable-length columns.
    jet::RowLayout layout = jet::parseRowLayout(pager.format(), row, def.varColumnCount > 0);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        try {
            render(decoder.decodeColumn(row, layout, i));
        } catch (const jet::Error&) {}
    }
}

void decodeText(jet::Version v, jet::ByteSpan payload) {
    std::uint16_t codePage = kCodePages[jet::u8(payload, 0) % kCodePageCount];
    jet::ByteSpan text = payload.subspan(1);
    // Jet3 formats decode with the chosen code page. Later formats ignore the choice and use
    // decodeStoredText.
    if (jet::formatFor(v).jet3) (void)jet::decodeCodePage(text, codePage);
    else (void)jet::decodeStoredText(text);
}

void decode(jet::Version v, DecoderKind kind, jet::ByteSpan payload) {
    switch (kind) {
        case DecoderKind::Database: {
            jet::Database database(pagedFile(v, payload), "");
            readEverything(database);
            break;
        }
        case DecoderKind::TableDef: {
            jet::Pager pager = pagerOver(v, payload);
            readTable(pager, jet::readTableDef(pager, 1));
            break;
        }
        case DecoderKind::Row: decodeRow(v, payload); break;
        case DecoderKind::UsageMap: {
            std::uint32_t pointer = jet::u32(payload, 0);
            jet::Pager pager = pagerOver(v, payload.subspan(4));
            (void)jet::readUsageMap(pager, pointer).pages(pager);
            break;
        }
        case DecoderKind::LongValue: {
            std::size_t length = jet::u8(payload, 0);
            jet::ByteSpan descriptor = jet::sub(payload, 1, length);
            jet::Pager pager = pagerOver(v, payload.subspan(1 + length));
            (void)jet::readLongValue(pager, descriptor);
            break;
        }
        // Properties need no pages, so no file is made, and the code page passed is 0.
        case DecoderKind::Properties: (void)jet::parseProperties(jet::formatFor(v), 0, payload); break;
        case DecoderKind::Text: decodeText(v, payload); break;
    }
}

}  // namespace

// Inputs shorter than two bytes are ignored. The modulo maps any byte to a valid generation and
// decoder kind.
void decodersOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    auto v = static_cast<jet::Version>(data[0] % kVersions);
    auto kind = static_cast<DecoderKind>(data[1] % kDecoderKinds);
    try {
        decode(v, kind, jet::ByteSpan(data + 2, size - 2));
    } catch (const jet::Error&) {}
}

}  // namespace fuzzing
