// The decoded-bitmap cache: one budget for every store of the process, a refused picture
// costing nothing, and errors that name their module.
#include <gtest/gtest.h>

#include <cstring>

#include "host/limits.h"
#include "host/module/module_runtime.h"
#include "host/render/bitmap_store.h"
#include "tests/support/tool_support.h"

namespace tool_tests {
namespace {

using host::HostError;
using host::render::BitmapStore;

constexpr int32_t kSide = 4096;  // 8 bits a pixel: a 16 MiB DIB, 48 MiB decoded
constexpr std::uint64_t kDecoded = std::uint64_t{kSide} * kSide * 3;

// An all-black 8-bit DIB of kSide x kSide, made once: every id shares it.
const std::vector<uint8_t>& big_dib() {
    static const std::vector<uint8_t> dib = [] {
        std::vector<uint8_t> d(40 + 1024 + std::size_t{kSide} * kSide, 0);
        const uint32_t words[] = {40, kSide, kSide, 1u | 8u << 16};
        std::memcpy(d.data(), words, sizeof words);
        return d;
    }();
    return dib;
}

BitmapStore::Fetch every_id_big() {
    return [](uint32_t) { return std::optional(big_dib()); };
}

std::string error_of(BitmapStore& store, uint32_t id) {
    try {
        store.get(id);
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

TEST(BitmapStore, AllStoresShareOneBudgetAndGiveItBackWhenGone) {
    constexpr std::size_t kFit = host::limits::kDecodedBitmapBytes / kDecoded;
    ASSERT_GE(kFit, 2u);
    const std::uint64_t before = BitmapStore::bytes_held();
    {
        BitmapStore first(every_id_big(), "first.gau"), second(every_id_big(), "second.gau");
        for (uint32_t id = 0; id < kFit; ++id) {
            BitmapStore& store = id % 2 == 0 ? first : second;
            ASSERT_NE(store.get(id), nullptr) << "id " << id;
            EXPECT_EQ(store.get(id), store.get(id)) << "decoded once, kept";
        }
        EXPECT_EQ(BitmapStore::bytes_held(), before + kFit * kDecoded);
        // The next picture would pass the budget, whichever store asks for it.
        std::string refused = error_of(second, 100);
        EXPECT_NE(refused.find("second.gau: bitmap 0x64: its 4096x4096 picture would take the decoded bitmaps past"),
                  std::string::npos)
            << refused;
        EXPECT_EQ(refused.find('\n'), std::string::npos);
        EXPECT_EQ(BitmapStore::bytes_held(), before + kFit * kDecoded) << "a refused picture costs nothing";
        EXPECT_NE(first.get(0), nullptr) << "pictures already held stay";
    }
    EXPECT_EQ(BitmapStore::bytes_held(), before);
    BitmapStore again(every_id_big());
    EXPECT_NE(again.get(7), nullptr) << "the budget is free again";
}

TEST(BitmapStore, AMalformedBitmapNamesItsModuleAndHoldsNothing) {
    const std::uint64_t before = BitmapStore::bytes_held();
    std::vector<uint8_t> truncated(big_dib().begin(), big_dib().begin() + 4096);
    BitmapStore store([&](uint32_t) { return std::optional(truncated); }, "emulated bad.gau");
    std::string e = error_of(store, 0x1600);
    EXPECT_EQ(e.rfind("emulated bad.gau: bitmap 0x1600: malformed bitmap: truncated", 0), 0u) << e;
    EXPECT_EQ(BitmapStore::bytes_held(), before);
    BitmapStore none([](uint32_t) { return std::optional<std::vector<uint8_t>>(); });
    EXPECT_EQ(none.get(1), nullptr) << "no such bitmap is no error";
}

}  // namespace
}  // namespace tool_tests
