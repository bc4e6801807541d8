// What an operation that can fail in words gives back: its value, or the failure. Failures
// with a fixed text of their own travel as enums (ImageError, LoadError) instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace morvidex {

// A failure told in words: the message as the user reads it, and the file it concerns, which
// the driver puts before the message in a run of several inputs (empty for a failure of the
// run as a whole).
struct Failure {
    std::string message;
    std::string file;
};

template <class T>
class Outcome {
  public:
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only where ok().
    T& value() { return *std::get_if<0>(&state_); }
    const T& value() const { return *std::get_if<0>(&state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    // Only where !ok().
    const Failure& failure() const { return *std::get_if<1>(&state_); }

  private:
    std::variant<T, Failure> state_;
};

}  // namespace morvidex
