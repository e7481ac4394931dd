// A value or an error: the one way operations report failure. Errors are values, never exceptions.
// The interface is the part of C++23's std::expected this program uses (has_value, value, error,
// and_then, transform, transform_error), with the same meaning, so that moving to it is a rename.
// A result must be looked at: dropping one is a compile-time warning; where a failure really does
// not matter, discard it with a cast to void and say why.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class Expected;

namespace detail {

// Reading the value of an error or the error of a value is a programming error: it stops the
// program with a message instead of reading storage that holds something else.
[[noreturn]] inline void wrong_alternative(const char* what) {
  std::fputs("base::Expected: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

template <class X>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<Expected<T, E>> : std::true_type {};

// The result of calling `f` with the value of `self` (nothing for Expected<void, E>).
template <class F, class Self>
decltype(auto) call_with_value(F&& f, Self&& self) {
  if constexpr (std::is_void_v<typename std::remove_cvref_t<Self>::value_type>) {
    return std::invoke(std::forward<F>(f));
  } else {
    return std::invoke(std::forward<F>(f), std::forward<Self>(self).value());
  }
}

template <class F, class Self>
using ValueCallResult = std::remove_cvref_t<decltype(call_with_value(std::declval<F>(), std::declval<Self>()))>;

template <class F, class Self>
auto and_then(F&& f, Self&& self) {
  using Result = ValueCallResult<F, Self>;
  static_assert(IsExpected<Result>::value, "and_then: the function must return an Expected");
  static_assert(std::is_same_v<typename Result::error_type, typename std::remove_cvref_t<Self>::error_type>,
                "and_then: the function must keep the error type");
  if (!self.has_value()) return Result(unexpected(std::forward<Self>(self).error()));
  return call_with_value(std::forward<F>(f), std::forward<Self>(self));
}

template <class F, class Self>
auto transform(F&& f, Self&& self) {
  using U = std::remove_cv_t<decltype(call_with_value(std::declval<F>(), std::declval<Self>()))>;
  using Result = Expected<U, typename std::remove_cvref_t<Self>::error_type>;
  if (!self.has_value()) return Result(unexpected(std::forward<Self>(self).error()));
  if constexpr (std::is_void_v<U>) {
    call_with_value(std::forward<F>(f), std::forward<Self>(self));
    return Result();
  } else {
    return Result(call_with_value(std::forward<F>(f), std::forward<Self>(self)));
  }
}

template <class F, class Self>
auto transform_error(F&& f, Self&& self) {
  using T = typename std::remove_cvref_t<Self>::value_type;
  using G = std::remove_cv_t<std::invoke_result_t<F, decltype(std::forward<Self>(self).error())>>;
  using Result = Expected<T, G>;
  if (self.has_value()) {
    if constexpr (std::is_void_v<T>) {
      return Result();
    } else {
      return Result(std::forward<Self>(self).value());
    }
  }
  return Result(unexpected(std::invoke(std::forward<F>(f), std::forward<Self>(self).error())));
}

// What both kinds of Expected share: the error side and the operations on the whole result.
// `Self` is the Expected itself; `V` the alternative held on success (the value, or std::monostate).
template <class Self, class V, class E>
class ExpectedBase {
 public:
  using error_type = E;

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  E& error() & { return *checked_error(); }
  const E& error() const& { return *checked_error(); }
  E&& error() && { return std::move(*checked_error()); }

  // f(value) → Expected<U, E>, called only with a value; an error passes through.
  template <class F>
  auto and_then(F&& f) & { return detail::and_then(std::forward<F>(f), self()); }
  template <class F>
  auto and_then(F&& f) const& { return detail::and_then(std::forward<F>(f), self()); }
  template <class F>
  auto and_then(F&& f) && { return detail::and_then(std::forward<F>(f), std::move(*this).self()); }

  // f(value) → U, giving Expected<U, E>; an error passes through.
  template <class F>
  auto transform(F&& f) & { return detail::transform(std::forward<F>(f), self()); }
  template <class F>
  auto transform(F&& f) const& { return detail::transform(std::forward<F>(f), self()); }
  template <class F>
  auto transform(F&& f) && { return detail::transform(std::forward<F>(f), std::move(*this).self()); }

  // f(error) → G, giving Expected<T, G>; a value passes through.
  template <class F>
  auto transform_error(F&& f) & { return detail::transform_error(std::forward<F>(f), self()); }
  template <class F>
  auto transform_error(F&& f) const& { return detail::transform_error(std::forward<F>(f), self()); }
  template <class F>
  auto transform_error(F&& f) && { return detail::transform_error(std::forward<F>(f), std::move(*this).self()); }

 protected:
  template <std::size_t I, class... A>
  explicit ExpectedBase(std::in_place_index_t<I> which, A&&... args) : state_(which, std::forward<A>(args)...) {}

  std::variant<V, E> state_;

 private:
  Self& self() & { return static_cast<Self&>(*this); }
  const Self& self() const& { return static_cast<const Self&>(*this); }
  Self&& self() && { return static_cast<Self&&>(*this); }

  E* checked_error() {
    if (auto* error = std::get_if<1>(&state_)) return error;
    wrong_alternative("error() read on a value");
  }
  const E* checked_error() const { return const_cast<ExpectedBase*>(this)->checked_error(); }
};

}  // namespace detail

template <class T, class E>
class [[nodiscard]] Expected : public detail::ExpectedBase<Expected<T, E>, T, E> {
  using Base = detail::ExpectedBase<Expected<T, E>, T, E>;

 public:
  using value_type = T;

  Expected(T value) : Base(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Expected(Unexpected<G> failure) : Base(std::in_place_index<1>, E(std::move(failure.error))) {}

  T& value() & { return *checked_value(); }
  const T& value() const& { return *checked_value(); }
  T&& value() && { return std::move(*checked_value()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  T* checked_value() {
    if (auto* value = std::get_if<0>(&this->state_)) return value;
    detail::wrong_alternative("value() read on an error");
  }
  const T* checked_value() const { return const_cast<Expected*>(this)->checked_value(); }
};

// Success carries nothing. The monostate is success: no optional whose empty state could be read
// as an error.
template <class E>
class [[nodiscard]] Expected<void, E> : public detail::ExpectedBase<Expected<void, E>, std::monostate, E> {
  using Base = detail::ExpectedBase<Expected<void, E>, std::monostate, E>;

 public:
  using value_type = void;

  Expected() : Base(std::in_place_index<0>) {}
  template <class G>
  Expected(Unexpected<G> failure) : Base(std::in_place_index<1>, E(std::move(failure.error))) {}

  // Like std::expected<void, E>::value(): checks that there is no error.
  void value() const {
    if (!this->has_value()) detail::wrong_alternative("value() read on an error");
  }
};

}  // namespace base
