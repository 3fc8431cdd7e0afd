// Clean-up that runs on every way out of a scope, the program's end by an
// exception included: any write can run the sysop's hot keys and end the
// door, so a mark set for the length of a call must not outlive it.
#pragma once

#include <utility>

// Runs its action when the scope ends.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

// Sets a value for the length of a scope and puts back the one it had.
template <typename T>
class Restored {
public:
    explicit Restored(T& place) : place_(place), saved_(place) {}
    Restored(T& place, T value) : place_(place), saved_(place) { place_ = std::move(value); }
    ~Restored() { place_ = std::move(saved_); }
    Restored(const Restored&) = delete;
    Restored& operator=(const Restored&) = delete;

private:
    T& place_;
    T saved_;
};
