// Change notification for the window's model, without any toolkit: a signal
// that observers subscribe to, and a published value that stores every
// assignment and then announces it on its owner's signal, so that an
// observer reads the new value.
#ifndef TESSAVIN_APP_OBSERVABLE_H
#define TESSAVIN_APP_OBSERVABLE_H

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tessavin::app {

// Keeps one observer subscribed; ending or resetting it unsubscribes. Safe
// to end after the signal itself has gone.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  bool isActive() const { return cancel_ != nullptr; }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// Calls its observers, in the order they subscribed, every time it is sent.
// An observer may subscribe or unsubscribe others (or itself) while it runs:
// one that is removed is not called again, one that is added hears only the
// next send.
template <class... Args>
class Signal {
 public:
  using Observer = std::function<void(const Args&...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription subscribe(Observer observer) {
    auto slot = std::make_shared<Slot>(Slot{std::move(observer), true});
    slots_->push_back(slot);
    std::weak_ptr<Slots> weakList = slots_;
    std::weak_ptr<Slot> weakSlot = slot;
    return Subscription([weakList, weakSlot] {
      auto list = weakList.lock();
      auto target = weakSlot.lock();
      if (!list || !target) return;
      target->alive = false;
      std::erase(*list, target);
    });
  }

  void send(const Args&... args) const {
    const Slots snapshot = *slots_;
    for (const auto& slot : snapshot)
      if (slot->alive) slot->observer(args...);
  }

 private:
  struct Slot {
    Observer observer;
    bool alive;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

// A value that belongs to an observable object. Every assignment stores the
// value, then sends the owner's signal (whether or not the value differs),
// then hands it to the value stream's subscribers.
template <class T>
class Published {
 public:
  Published(const Signal<>& ownerChanged, T initial)
      : changed_(ownerChanged), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  void set(T value) {
    value_ = std::move(value);
    changed_.send();
    values_.send(value_);
  }
  Published& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  // The stream of values: `observer` receives the current value at once,
  // then every value assigned from now on.
  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> observer) {
    observer(value_);
    return values_.subscribe(std::move(observer));
  }

 private:
  const Signal<>& changed_;
  T value_;
  Signal<T> values_;
};

}  // namespace tessavin::app

#endif
