// Small file and process queries. Texts are newly allocated: the caller frees
// them with FreeWiped(text, 0) (or free).
#pragma once

namespace llk {

// The system's temporary folder, ending in the folder separator; null when
// memory runs out.
char* TempFolder();
// True when a file or folder exists at the path.
bool FileExists(const char* path);
// A copy of the variable's value; null when it is missing or empty.
char* EnvironmentValue(const char* name);
// The path of the executable or library that contains the address (the library
// passes an address of its own to find its folder); null on failure.
char* ModulePathOf(const void* address);

}  // namespace llk
