// Whether a shared object keeps its thread-local state in the static TLS
// block: a library loaded with dlopen must have no dynamic TLS block, which
// the sanitizers' thread scanners misread (LeakSanitizer's tracer crashes on
// one at exit).
#pragma once
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace simtest {

// Empty when the file has no TLS segment or the linker marked it
// DF_STATIC_TLS; else what is wrong.
inline std::string DynamicTlsProblem(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (bytes.size() < sizeof header)
    return path + ": not readable";
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return path + ": no 64-bit ELF file";
  bool tls = false;
  uint64_t flags = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    const size_t at = header.e_phoff + size_t{i} * header.e_phentsize;
    if (at + sizeof segment > bytes.size())
      return path + ": program headers beyond the file";
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type == PT_TLS)
      tls = true;
    if (segment.p_type != PT_DYNAMIC)
      continue;
    for (size_t d = segment.p_offset; d + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz &&
                                      d + sizeof(Elf64_Dyn) <= bytes.size();
         d += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry{};
      std::memcpy(&entry, bytes.data() + d, sizeof entry);
      if (entry.d_tag == DT_NULL)
        break;
      if (entry.d_tag == DT_FLAGS)
        flags = entry.d_un.d_val;
    }
  }
  if (tls && !(flags & DF_STATIC_TLS))
    return path + ": thread-local state in a dynamic TLS block";
  return {};
}

} // namespace simtest
