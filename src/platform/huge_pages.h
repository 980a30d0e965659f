#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace vennic {

// Asks the kernel to back a large, not yet touched buffer with huge pages. Writing a 50 MB
// library file into fresh memory otherwise costs one page fault per 4 KB, which takes longer
// than the encoding itself. Only a hint: without transparent huge pages nothing changes.
inline void adviseHugePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  constexpr std::size_t kWorthIt = std::size_t{8} << 20;
  if (size < kWorthIt) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace vennic
