// Process-wide single objects. A registry holds one entry per class: the class's one instance and
// how many holders it has. Acquiring creates the instance on first use (count 1) and otherwise
// returns the existing one (count + 1); releasing lowers the count and destroys the instance, and
// removes its entry, when the count reaches 0. Whatever is still registered at program end is
// destroyed then, last registered first.
//
// Threads: acquiring and releasing are serialised by a mutex, so any thread may call them; the
// instances themselves are not synchronised (the setup engine is used from the main thread only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>

namespace orvista {

class TzelSingleton {
 public:
  virtual ~TzelSingleton();
  TzelSingleton(const TzelSingleton&) = delete;
  TzelSingleton& operator=(const TzelSingleton&) = delete;

  // The number of holders of the class's instance; 0 when there is none.
  template <class T>
  static int32_t InstanceCount() {
    return EntryCount(typeid(T));
  }

 protected:
  TzelSingleton() = default;

  // The one instance of T (created with `new T` on first use); its count goes up by 1.
  template <class T>
  static T& AcquireInstance() {
    return static_cast<T&>(
        AcquireEntry(typeid(T), [] { return std::unique_ptr<TzelSingleton>(new T); }));
  }
  // Lowers T's count; at 0 the instance is destroyed. Does nothing when T has no instance.
  template <class T>
  static void ReleaseInstance() {
    ReleaseEntry(typeid(T));
  }

 private:
  static TzelSingleton& AcquireEntry(std::type_index type,
                                     const std::function<std::unique_ptr<TzelSingleton>()>& make);
  static void ReleaseEntry(std::type_index type);
  static int32_t EntryCount(std::type_index type);
};

}  // namespace orvista
