// Keyed containers against std::unordered_map: insertion, lookup by number and
// by text, and listing in insertion order, for 10^5 entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "llk/containers/cDictionary.h"
#include "llk/containers/cNumber64.h"
#include "llk/containers/cObjectMap.h"
#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"

namespace {

// Times the llk containers and std::unordered_map on the same 100,000 entries. In() builds the
// inputs once, so each container gets equal keys, names and values in the same order, and building
// them stays out of the timed loops. The insertion benchmarks make a new container in every
// iteration, which puts its growth and its destruction into the measured time. The lookup and
// listing ones fill a container before the loop and time reads alone. All of them report
// iterations times kEntries as items, so the printed rates are per entry.
constexpr int kEntries = 100000;

// Shared inputs: random numeric keys, feature-like text keys and the objects
// to store, made once.
struct Inputs {
  std::vector<uint64_t> keys;
  std::vector<std::string> names;
  std::vector<llk::pObject*> objects;

  // Fills the three vectors in step: index i stands for one entry, with its numeric key, its name
  // and its object.
  Inputs() {
    llk::ScopedPool pool;
    // A fixed seed gives the same key sequence in every run, so results of different runs can be
    // compared.
    std::mt19937_64 random(42);
    for (int i = 0; i < kEntries; ++i) {
      keys.push_back(random());
      char name[48];
      // The running number keeps the names distinct, and every third one is shorter: 0 gives
      // "DeviceFeature0", 1 gives "DeviceControlFeature1". The longest,
      // "DeviceControlFeature99999", has 25 characters and fits the buffer.
      std::snprintf(name, sizeof name, "Device%sFeature%d", (i % 3) ? "Control" : "", i);
      names.emplace_back(name);
      // The extra reference keeps the object alive after this constructor's pool has drained; the
      // destructor gives it back.
      objects.push_back(llk::cNumber64::FromInt64(i)->Retain());
    }
  }
  ~Inputs() {
    for (llk::pObject* o : objects) o->Release();
  }
};

const Inputs& In() {
  // Built on the first call. The benchmarks make that call, directly or through FilledMap, before
  // their timed loop starts.
  static const Inputs inputs;
  return inputs;
}

// Builds the map for the lookup and listing benchmarks, with text or numeric keys. The Ref holds
// the map across the drain of the local pool, so the caller gets a live map while temporaries of
// the filling are gone.
llk::Ref<llk::cObjectMap> FilledMap(bool byText) {
  llk::ScopedPool pool;
  llk::Ref<llk::cObjectMap> map = llk::cObjectMap::Create(0, 0, true);
  for (int i = 0; i < kEntries; ++i) {
    if (byText) {
      map->SetObjectForName(In().names[i].c_str(), In().objects[i]);
    } else {
      map->SetObjectForKey(In().keys[i], In().objects[i]);
    }
  }
  return map;
}

// Insertion -------------------------------------------------------------------

void BM_ObjectMapInsertNumber(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    // One pool per iteration: the map is given up when the pool ends, so maps don't pile up over
    // the run and their teardown counts as part of the iteration.
    llk::ScopedPool pool;
    llk::cObjectMap* map = llk::cObjectMap::Create(0, 0, true);
    for (int i = 0; i < kEntries; ++i) map->SetObjectForKey(in.keys[i], in.objects[i]);
    // Using the count keeps the compiler from treating the filled map as unused work.
    benchmark::DoNotOptimize(map->Count());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ObjectMapInsertText(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    llk::ScopedPool pool;
    llk::cObjectMap* map = llk::cObjectMap::Create(0, 0, true);
    // The name goes in as a bare C string without its length, unlike the std::string keys of the
    // standard map.
    for (int i = 0; i < kEntries; ++i) map->SetObjectForName(in.names[i].c_str(), in.objects[i]);
    benchmark::DoNotOptimize(map->Count());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_DictionaryInsertText(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    llk::ScopedPool pool;
    llk::cDictionary* d = llk::cDictionary::Create(0, 0);
    // Stores the index as a number and not an object pointer, so the work per value differs from
    // that of the two other text insertions.
    for (int i = 0; i < kEntries; ++i) d->SetUInt64(in.names[i].c_str(), static_cast<uint64_t>(i));
    benchmark::DoNotOptimize(d->Count());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdMapInsertNumber(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    std::unordered_map<uint64_t, llk::pObject*> map;
    // The standard map holds plain pointers and takes no references; the objects live on through
    // Inputs. Nothing is reserved up front, so rehashing during growth is included.
    for (int i = 0; i < kEntries; ++i) map[in.keys[i]] = in.objects[i];
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdMapInsertText(benchmark::State& state) {
  const Inputs& in = In();
  for (auto _ : state) {
    std::unordered_map<std::string, llk::pObject*> map;
    // Each new entry copies the std::string key into the map.
    for (int i = 0; i < kEntries; ++i) map[in.names[i]] = in.objects[i];
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Lookup ----------------------------------------------------------------------

void BM_ObjectMapLookupNumber(benchmark::State& state) {
  const Inputs& in = In();
  llk::Ref<llk::cObjectMap> map = FilledMap(false);
  for (auto _ : state) {
    // Looks the keys up in the order they were inserted, and each of them is present, so misses
    // are not measured.
    for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(map->ObjectForKey(in.keys[i]));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_ObjectMapLookupText(benchmark::State& state) {
  const Inputs& in = In();
  llk::Ref<llk::cObjectMap> map = FilledMap(true);
  for (auto _ : state) {
    for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(map->ObjectForName(in.names[i].c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_DictionaryLookupText(benchmark::State& state) {
  const Inputs& in = In();
  llk::ScopedPool pool;
  // The Ref is declared after the pool and so lets go of the dictionary before the pool drains.
  llk::Ref<llk::cDictionary> d = llk::cDictionary::Create(0, 0);
  for (int i = 0; i < kEntries; ++i) d->SetUInt64(in.names[i].c_str(), static_cast<uint64_t>(i));
  for (auto _ : state) {
    uint64_t value = 0;
    for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(d->GetUInt64(in.names[i].c_str(), &value));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdMapLookupNumber(benchmark::State& state) {
  const Inputs& in = In();
  std::unordered_map<uint64_t, llk::pObject*> map;
  for (int i = 0; i < kEntries; ++i) map[in.keys[i]] = in.objects[i];
  for (auto _ : state) {
    // The iterator is used without a check against end(), which holds only because the same keys
    // filled the map above. A lookup of other keys would need that check.
    for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(map.find(in.keys[i])->second);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdMapLookupText(benchmark::State& state) {
  const Inputs& in = In();
  std::unordered_map<std::string, llk::pObject*> map;
  for (int i = 0; i < kEntries; ++i) map[in.names[i]] = in.objects[i];
  for (auto _ : state) {
    // The stored std::string is passed as it is, so no temporary key is built in the timed loop.
    for (int i = 0; i < kEntries; ++i) benchmark::DoNotOptimize(map.find(in.names[i])->second);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Listing in insertion order --------------------------------------------------

void BM_ObjectMapListInOrder(benchmark::State& state) {
  llk::Ref<llk::cObjectMap> map = FilledMap(false);
  for (auto _ : state) {
    uint64_t key = 0;
    // Walks by position and fetches the key along with the object. Count() is called again at each
    // step and is part of the time.
    for (uint32_t i = 0; i < map->Count(); ++i) benchmark::DoNotOptimize(map->ObjectAt(i, &key));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// The nearest counterpart to the ordered listing: the standard map visits its entries in an order
// of its own, and only the values are read here.
void BM_StdMapIterate(benchmark::State& state) {
  const Inputs& in = In();
  std::unordered_map<uint64_t, llk::pObject*> map;
  for (int i = 0; i < kEntries; ++i) map[in.keys[i]] = in.objects[i];
  for (auto _ : state) {
    for (const auto& entry : map) benchmark::DoNotOptimize(entry.second);
  }
  // Matches the number of entries visited only while the random keys are distinct, since
  // operator[] overwrites the value of a repeated key.
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Registered in pairs or triples that do the same job, so the rows to compare stand together. An
// iteration covers all entries: 2 ms means 20 ns per entry.
BENCHMARK(BM_ObjectMapInsertNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapInsertNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectMapInsertText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryInsertText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapInsertText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectMapLookupNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookupNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectMapLookupText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryLookupText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookupText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectMapListInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapIterate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
