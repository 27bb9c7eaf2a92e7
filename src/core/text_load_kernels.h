#pragma once

#include <cstddef>
#include <cstdint>

namespace orelode::detail {

// What the vector check of UTF-8 carries from one block of 32 bytes to the
// next (zeros to start: as if ASCII came before).
struct Utf8ScanState {
    alignas(32) unsigned char previous[32] = {};   // the last block
    alignas(32) unsigned char incomplete[32] = {}; // non-zero: the last block ended inside a sequence
    alignas(32) unsigned char error[32] = {};      // non-zero: not UTF-8
    std::uint64_t characters = 0;
    bool carriageReturn = false;
};

// Scans whole blocks: `size` is a multiple of 32.
void scanUtf8Avx2(const char* p, std::size_t size, Utf8ScanState& state);

bool hasAvx2();

} // namespace orelode::detail
