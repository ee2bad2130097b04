// Decoded bitmaps by resource id, fetched once each, within one budget for the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/render/image.h"

namespace host::render {

class BitmapStore {
public:
    using Fetch = std::function<std::optional<std::vector<uint8_t>>(uint32_t id)>;  // DIB bytes
    // `owner` names the module in error lines, since a panel draws several.
    explicit BitmapStore(Fetch fetch, std::string owner = {});
    ~BitmapStore();
    BitmapStore(const BitmapStore&) = delete;
    BitmapStore& operator=(const BitmapStore&) = delete;

    // nullptr when there is no such bitmap; throws HostError naming the id when it is malformed
    // or when its picture would take the process past its budget of decoded pictures.
    const Image* get(uint32_t id);

    // Bytes of decoded pictures all stores of this process hold now.
    static std::uint64_t bytes_held();

private:
    [[noreturn]] void fail(uint32_t id, const std::string& why) const;

    Fetch fetch_;
    std::string owner_;
    std::map<uint32_t, std::optional<Image>> cache_;
    std::uint64_t charged_ = 0;  // this store's share of the budget
};

}  // namespace host::render
