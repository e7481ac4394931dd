#include "shell/bridge/allowance.h"

#include <utility>

namespace tabulon::shell::bridge {

Place Allowance::take(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (held_.count >= bound_.count || bytes > bound_.bytes - held_.bytes) return nullptr;
    ++held_.count;
    held_.bytes += bytes;
  }
  // The place keeps its allowance alive, so it can be given back after the page has gone.
  class Held {
   public:
    Held(std::shared_ptr<Allowance> allowance, std::size_t bytes) : allowance_(std::move(allowance)), bytes_(bytes) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { allowance_->give_back(bytes_); }

   private:
    std::shared_ptr<Allowance> allowance_;
    std::size_t bytes_;
  };
  return std::make_shared<const Held>(shared_from_this(), bytes);
}

Bound Allowance::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void Allowance::give_back(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  --held_.count;
  held_.bytes -= bytes;
}

}  // namespace tabulon::shell::bridge
