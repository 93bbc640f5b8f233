/*
 * Keeps one counted instance per class in a static registry keyed by type. Acquiring and releasing
 * both find the entry and change its count under the registry's mutex.
 */
#include "setup/zel_singleton.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvista {
namespace {

struct TEntry {
  std::type_index Type;
  std::unique_ptr<TzelSingleton> Instance;
  int32_t Count;
};

// The registry, in registration order. Its destructor runs at program end and destroys what is
// still registered, last registered first.
class TRegistry {
 public:
  ~TRegistry() {
    while (!Entries.empty()) {
      // The entry leaves the list before its instance is destroyed, so a destructor that releases
      // another singleton works on a consistent list.
      std::unique_ptr<TzelSingleton> instance = std::move(Entries.back().Instance);
      Entries.pop_back();
      instance.reset();
    }
  }

  std::mutex Mutex;
  std::vector<TEntry> Entries;

  std::vector<TEntry>::iterator Find(std::type_index type) {
    return std::find_if(Entries.begin(), Entries.end(),
                        [type](const TEntry& e) { return e.Type == type; });
  }
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

TzelSingleton::~TzelSingleton() = default;

TzelSingleton& TzelSingleton::AcquireEntry(
    std::type_index type, const std::function<std::unique_ptr<TzelSingleton>()>& make) {
  TRegistry& registry = Registry();
  // The lock is held while make runs and is not recursive, so a constructor must not acquire or
  // release a singleton.
  std::lock_guard lock(registry.Mutex);
  auto it = registry.Find(type);
  if (it != registry.Entries.end()) {
    ++it->Count;
    return *it->Instance;
  }
  // If make throws, no entry is added and the next call tries again.
  registry.Entries.push_back(TEntry{type, make(), 1});
  return *registry.Entries.back().Instance;
}

void TzelSingleton::ReleaseEntry(std::type_index type) {
  TRegistry& registry = Registry();
  // Declared before the lock's scope so that it outlives the lock.
  std::unique_ptr<TzelSingleton> destroyed;
  {
    std::lock_guard lock(registry.Mutex);
    auto it = registry.Find(type);
    if (it == registry.Entries.end()) return;
    if (--it->Count > 0) return;
    destroyed = std::move(it->Instance);
    registry.Entries.erase(it);
  }
  // Destroyed outside the lock, so a destructor may itself release another singleton.
}

int32_t TzelSingleton::EntryCount(std::type_index type) {
  TRegistry& registry = Registry();
  std::lock_guard lock(registry.Mutex);
  auto it = registry.Find(type);
  return it == registry.Entries.end() ? 0 : it->Count;
}

}  // namespace orvista
