// Arguments for the formatting engine from a list, checked to be taken in order and by type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "host/crt/msvcrt_format.h"

namespace crt_test {

using Arg = std::variant<int32_t, int64_t, double, const char*>;

// Hands a formatter its arguments from a fixed list, front to back. The typed getters all go
// through next(), which throws std::logic_error when the list is used up or the value there has
// another type, and taken() tells a test how many were consumed.
class ListArgs final : public host::crt::FormatArgs {
public:
    explicit ListArgs(std::vector<Arg> args) : args_(std::move(args)) {}
    int32_t int32() override { return next<int32_t>(); }
    int64_t int64() override { return next<int64_t>(); }
    double real() override { return next<double>(); }
    std::optional<std::string> text(std::size_t limit) override {
        const char* s = next<const char*>();
        if (s == nullptr) return std::nullopt;
        // The whole string is copied before the cut, so it must be null-terminated even under a
        // small limit.
        return std::string(s).substr(0, limit);
    }
    std::size_t taken() const { return at_; }

private:
    template <typename T>
    T next() {
        if (at_ >= args_.size()) throw std::logic_error("the format took more arguments than given");
        // The position moves before the type check, so a mistyped argument still counts as taken.
        const Arg& a = args_[at_++];
        if (!std::holds_alternative<T>(a)) throw std::logic_error("argument taken as the wrong type");
        return std::get<T>(a);
    }
    std::vector<Arg> args_;
    std::size_t at_ = 0;
};

}  // namespace crt_test
