// What an operation that can fail gives back: its value, or the failure. A check that gives no
// value gives std::optional<Failure>, none where it passed. The one shape of failure below the
// run's top, where the driver decides what is printed.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace morvidex {

// The conditions whose message is one of the run's fixed texts (the driver spells them), where
// a failure is one of those; the readers' ImageError and LoadError map onto them.
enum class FixedText {
    None,  // the failure is told in words
    OpenFailed,
    ReadFailed,
    NoMemory,
    CreateFailed,
    WriteFailed,
};

// A failure: the message as the user reads it (or the code of its fixed text), and the file it
// concerns, which the driver puts before the message in a run of several inputs (empty for a
// failure of the run as a whole).
struct Failure {
    std::string message;
    std::string file;
    FixedText text = FixedText::None;
};

// A failure whose message is a fixed text.
inline Failure fixedFailure(FixedText text, std::string file = {}) {
    return Failure{{}, std::move(file), text};
}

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
