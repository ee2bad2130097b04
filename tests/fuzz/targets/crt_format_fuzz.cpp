// Any format and any arguments through the msvcrt and wsprintf engine, and any text through
// atof: a format it does not take is one FormatError, and what it keeps is the first `keep`
// characters of what it counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/crt/msvcrt_atof.h"
#include "host/crt/msvcrt_format.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

// The arguments as the input's bytes after the format: each read takes what it needs, zeros
// once they run out, as a guest stack of garbage would give.
class ByteArgs : public host::crt::FormatArgs {
public:
    explicit ByteArgs(std::string_view bytes) : bytes_(bytes) {}
    int32_t int32() override { return static_cast<int32_t>(next<uint32_t>()); }
    int64_t int64() override { return static_cast<int64_t>(next<uint64_t>()); }
    double real() override { return next<double>(); }
    std::optional<std::string> text(std::size_t limit) override {
        uint8_t length = next<uint8_t>();
        if (length == 0xFF) return std::nullopt;  // a null pointer
        std::string_view s = bytes_.substr(0, length);
        bytes_.remove_prefix(s.size());
        s = s.substr(0, std::min(limit, s.find('\0')));
        return std::string(s);
    }

private:
    template <class T> T next() {
        T value{};
        std::size_t n = std::min(sizeof value, bytes_.size());
        std::memcpy(&value, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return value;
    }
    std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace host::crt;
    if (size < 2) return 0;
    // Byte 0: the dialect and how much to keep; then the format up to a NUL, then the arguments.
    const Dialect dialect = data[0] & 1 ? Dialect::wsprintf : Dialect::msvcrt;
    const std::size_t keep = data[1] == 0xFF ? std::size_t{1} << 20 : data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string_view format = rest.substr(0, rest.find('\0'));
    std::string_view arguments = rest.substr(std::min(rest.size(), format.size() + 1));
    ByteArgs args(arguments);
    try {
        Formatted out = host::crt::format(dialect, format, args, keep);
        FUZZ_CHECK(out.text.size() == std::min<uint64_t>(keep, out.length));
    } catch (const FormatError& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
    }
    // atof reads a prefix: after a text that is not all white space, a space and whatever
    // follows it change nothing.
    if (format.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos) return 0;
    double alone = host::crt::atof(format);
    double followed = host::crt::atof(std::string(format) + " " + std::string(arguments));
    FUZZ_CHECK(std::memcmp(&alone, &followed, sizeof alone) == 0);
    return 0;
}
