// Loading and unloading of shared libraries and binding their functions by name.
#pragma once

namespace llk::platform {

using LibraryHandle = void*;

// Loads the library and resolves all its references at once; null on failure
// (LastLibraryError() then says why).
LibraryHandle OpenLibrary(const char* path);
// The address of an exported function or variable; null when there is none.
void* LibrarySymbol(LibraryHandle library, const char* name);
void CloseLibrary(LibraryHandle library);
// The calling thread's reason for the last failure of the functions above, or
// null; valid until the next call of them on this thread.
const char* LastLibraryError();

}  // namespace llk::platform
