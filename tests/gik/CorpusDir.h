// The folder of real camera descriptions is optional test input: a clone
// without it skips the tests that read it instead of failing them.
#pragma once
#include <sys/stat.h>

#include <gtest/gtest.h>

inline bool CorpusPresent() {
  struct stat info {};
  return stat(KTR_CORPUS_DIR, &info) == 0 && S_ISDIR(info.st_mode);
}

#define KTR_REQUIRE_CORPUS() \
  if (!CorpusPresent()) GTEST_SKIP() << "no description corpus at " KTR_CORPUS_DIR
