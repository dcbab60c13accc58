#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace orvane::shell {

// State owned by the application for the life of the process, one object per type, which any
// handler holding the application handle can look up.
class ManagedState {
 public:
  // Registers a value of type T; a second registration of the same type is ignored, as the
  // first owner may already hold a pointer to it.
  template <class T, class... Args>
  bool manage(Args&&... args) {
    auto [it, inserted] = objects_.try_emplace(std::type_index(typeid(T)));
    if (inserted) {
      it->second = std::shared_ptr<void>(new T(std::forward<Args>(args)...),
                                         [](void* p) { delete static_cast<T*>(p); });
    }
    return inserted;
  }

  template <class T>
  T* get() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace orvane::shell
