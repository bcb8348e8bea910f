# Warning and sanitizer flags shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(KTR_WERROR)
  add_compile_options(-Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports inlined standard-library copies (std::string, vector
    # growth) as overlapping or out of bounds at -O3; keep them as warnings.
    add_compile_options(-Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()

# Thread-local state lives in the static TLS block in every build. The
# producers are always loaded with dlopen, and the library may be: the
# dynamic blocks of a loaded library are what the sanitizers' thread
# scanners misread (LeakSanitizer's tracer crashes at exit reading one,
# ThreadSanitizer misjudges one's size). Each library needs only a few dozen
# bytes of it, well within what the loader keeps for libraries loaded later.
add_compile_options(-ftls-model=initial-exec)

if(KTR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KTR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KTR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KTR_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Fuzzing instruments every library for coverage; the fuzz targets themselves
# link libFuzzer.
if(KTR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KTR_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each source folder becomes one static library made of every .cpp below it, so a
# subsystem grows by adding files, without touching the build.
function(ktr_add_folder_library name folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.c")
  if(NOT _srcs)
    set(_srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
