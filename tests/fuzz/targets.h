// The fuzz targets. Each takes any bytes and must return normally: bad
// input may end in a jet::Error, which the target swallows, but never in a
// crash, a hang, a sanitizer report or another exception. The libFuzzer
// mains and the normal suite's smoke test call these same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "jet/core/bytes.h"

namespace fuzzing {

// The page and row decoders, one chosen by the input (decoder_input.h).
void decodersOneInput(const std::uint8_t* data, std::size_t size);

// A whole file: u8 password length, the password, then the file itself,
// header included, opened and read in full.
void wholeFileOneInput(const std::uint8_t* data, std::size_t size);

// Rows appended to a whole file: u8 password length, the password, u8
// recipe length, the recipe, then the file. The file is written to a
// temporary folder and opened for writing; the recipe chooses the user
// tables, the rows (copies of each table's first rows, moved a little) and
// values of its own for some of their columns. The rows are committed and
// the file read back in full. Besides a crash, a hang or a sanitizer
// report, any access to another file, or a write far past the end of the
// file, is a failure.
void appendOneInput(const std::uint8_t* data, std::size_t size);

// A data file for import: u8 whose low bit chooses JSON lines over CSV,
// then the file, read through to its end. A line the reader refuses ends
// in cli::DataFileError, which the target swallows.
void dataReadersOneInput(const std::uint8_t* data, std::size_t size);

// Seed inputs for each target built from the sample databases in `fixtures`.
std::vector<jet::Bytes> decoderSeeds(const std::filesystem::path& fixtures);
std::vector<jet::Bytes> wholeFileSeeds(const std::filesystem::path& fixtures);
std::vector<jet::Bytes> appendSeeds(const std::filesystem::path& fixtures);
// Small CSV and JSON-lines files of their own, not cut from the samples.
std::vector<jet::Bytes> dataReaderSeeds();

}  // namespace fuzzing
