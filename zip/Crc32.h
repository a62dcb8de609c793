#pragma once
// CRC-32 as zlib computes it (the ZIP format's), folded with carry-less multiplication
// where the processor has it: four times as fast over the large blocks that a ZIP entry's
// bytes come in, which both the compressors and the extractor's writer sum.
#include <cstddef>
#include <cstdint>

namespace qrvn::zipfmt {

// The CRC of the bytes that follow those `crc` was the CRC of (0 to begin).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t n);

}  // namespace qrvn::zipfmt
