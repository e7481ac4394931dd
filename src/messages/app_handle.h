// What the back end's layers get from the desktop shell: managed state by type and the delivery of
// events to the pages. The shell implements EventHost on its web views; tests hand in fakes.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "base/shared_text.h"
#include "base/expected.h"

namespace tabulon {

// One shared object per type. Registering a type a second time keeps the first object.
class ManagedState {
 public:
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    std::unique_lock lock(mutex_);
    return objects_.emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  // The registered object, or nullptr when nothing of that type is registered yet.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::shared_lock lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// An object behind its own lock, as the commands share the model and the hardware handle.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    explicit Lock(Guarded& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Lock lock() { return Lock(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

// An event's payload text, written once and shared, never changed, by everything it goes to. Most
// are one piece; a payload that repeats most of an earlier one shares its pieces with it.
using SharedJson = std::shared_ptr<const base::SharedText>;

inline SharedJson shared_json(std::string text) { return std::make_shared<const base::SharedText>(std::move(text)); }

// Delivery of one event to the pages; nothing inside the back end listens to events.
class EventHost {
 public:
  virtual ~EventHost() = default;

  // For each open page, in a stable order, hands `json` to the page's listeners for `name`; a page
  // without such a listener is skipped. Deliveries of concurrent calls never interleave. Stops at
  // the first failure and returns its cause.
  virtual base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) = 0;
  // The same for a shared text, which a host may keep for its pages instead of copying it.
  virtual base::Expected<void, std::string> deliver_shared_to_pages(std::string_view name, const SharedJson& json) {
    return deliver_to_pages(name, json->joined());
  }
};

// The application handle the layers pass around: managed state and the pages' event host.
struct AppHandle {
  std::shared_ptr<ManagedState> state = std::make_shared<ManagedState>();
  std::shared_ptr<EventHost> events;
};

}  // namespace tabulon
