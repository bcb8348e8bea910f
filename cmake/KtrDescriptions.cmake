# Camera descriptions that the tests, benchmarks and fuzz seeds load. Our own
# live in the source tree; the large one is generated into the build tree by
# a script beside them. A folder of real descriptions from cameras in the
# field adds an extra run when there is one: the KTR_CORPUS_DIR variable
# (CMake or environment), else ../shared/genicam-corpus beside the project.
set(KTR_TEST_DESCRIPTIONS_DIR "${PROJECT_SOURCE_DIR}/tests/gik/descriptions")
set(KTR_GENERATED_DESCRIPTIONS_DIR "${PROJECT_BINARY_DIR}/test-descriptions")
set(KTR_LARGE_DESCRIPTION "${KTR_GENERATED_DESCRIPTIONS_DIR}/KeltraTest_GigE_Large.xml")

if(KTR_BUILD_TESTS OR KTR_BUILD_BENCH)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_generator "${KTR_TEST_DESCRIPTIONS_DIR}/make_large_description.py")
  add_custom_command(OUTPUT "${KTR_LARGE_DESCRIPTION}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${KTR_GENERATED_DESCRIPTIONS_DIR}"
    COMMAND Python3::Interpreter "${_generator}" "${KTR_LARGE_DESCRIPTION}"
    DEPENDS "${_generator}"
    COMMENT "Generating the large test description")
  add_custom_target(ktr_test_descriptions ALL DEPENDS "${KTR_LARGE_DESCRIPTION}")
endif()

set(KTR_CORPUS_DIR "" CACHE PATH
    "Folder of real camera descriptions for an extra test run (default: ../shared/genicam-corpus when it exists)")
set(KTR_EXTERNAL_CORPUS_DIR "")
if(KTR_CORPUS_DIR)
  set(KTR_EXTERNAL_CORPUS_DIR "${KTR_CORPUS_DIR}")
elseif(DEFINED ENV{KTR_CORPUS_DIR} AND NOT "$ENV{KTR_CORPUS_DIR}" STREQUAL "")
  set(KTR_EXTERNAL_CORPUS_DIR "$ENV{KTR_CORPUS_DIR}")
elseif(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/../shared/genicam-corpus")
  set(KTR_EXTERNAL_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/genicam-corpus")
endif()
if(KTR_EXTERNAL_CORPUS_DIR)
  get_filename_component(KTR_EXTERNAL_CORPUS_DIR "${KTR_EXTERNAL_CORPUS_DIR}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${KTR_EXTERNAL_CORPUS_DIR}")
    message(FATAL_ERROR "KTR_CORPUS_DIR names no folder: ${KTR_EXTERNAL_CORPUS_DIR}")
  endif()
  message(STATUS "External description corpus: ${KTR_EXTERNAL_CORPUS_DIR}")
endif()
