/*
 * Looks up decoded pictures by id, decoding each on first use and keeping it until the store is
 * destroyed. A miss goes through fetch, header check, budget reservation, decode and caching, in
 * that order. The budget is one atomic counter shared by all stores, while each store remembers
 * its own share so that its destructor hands back exactly that much.
 */
#include "host/render/bitmap_store.h"

#include <atomic>

#include "host/base/hex.h"
#include "host/limits.h"
#include "host/module/module_runtime.h"
#include "host/render/dib.h"

namespace host::render {
namespace {

// Every store's pictures count against one figure: a window of many gauges, or a live
// panel's sessions, must not multiply it.
std::atomic<std::uint64_t> held{0};

// Takes `bytes` from the budget if it has them.
bool reserve(std::uint64_t bytes) {
    std::uint64_t now = held.load();
    do {
        // Subtracting from the limit cannot wrap, because held only grows through this check. A
        // failed exchange reloads now, so the test runs again on the fresh figure.
        if (bytes > limits::kDecodedBitmapBytes - now) return false;
    } while (!held.compare_exchange_weak(now, now + bytes));
    return true;
}

std::string mib(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

BitmapStore::BitmapStore(Fetch fetch, std::string owner) : fetch_(std::move(fetch)), owner_(std::move(owner)) {}

BitmapStore::~BitmapStore() { held -= charged_; }

std::uint64_t BitmapStore::bytes_held() { return held.load(); }

void BitmapStore::fail(uint32_t id, const std::string& why) const {
    throw HostError((owner_.empty() ? "" : owner_ + ": ") + "bitmap " + hex(id) + ": " + why);
}

const Image* BitmapStore::get(uint32_t id) {
    auto it = cache_.find(id);
    if (it == cache_.end()) {
        std::optional<Image> image;
        if (std::optional<std::vector<uint8_t>> dib = fetch_(id)) {
            DibInfo info;
            try {
                info = parse_dib(*dib);
            } catch (const HostError& e) {
                fail(id, e.what());
            }
            // Reserved before the pixels are made, so a refused picture costs nothing.
            const std::uint64_t bytes =
                static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) * sizeof(Rgb);
            if (!reserve(bytes))
                fail(id, "its " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                             " picture would take the decoded bitmaps past the host's " +
                             mib(limits::kDecodedBitmapBytes) + " (" + mib(held.load()) + " held)");
            try {
                image = decode_dib(*dib);
            } catch (const HostError& e) {
                // These bytes are not yet in charged_, so the destructor would not return them.
                held -= bytes;
                fail(id, e.what());
            } catch (...) {
                held -= bytes;
                throw;
            }
            charged_ += bytes;
        }
        // A missing bitmap is cached as nullopt and not fetched again; a failure throws before
        // this line, so the next call retries. Map nodes do not move, so returned pointers stay
        // valid as long as the store.
        it = cache_.emplace(id, std::move(image)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace host::render
