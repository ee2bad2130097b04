// What the server sends besides state and frames: the page (built into the binary, never read
// from a path a request names) and the click sound, made in code.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host::serve {

struct PageFile {
    std::string_view path;  // "/panel.js"; index.html is also served as "/"
    std::string_view type;  // Content-Type
    std::string_view text;
};
std::span<const PageFile> page_files();

// A short click: 16-bit mono PCM WAV, 22050 Hz, 45 ms.
const std::string& click_wav();

}  // namespace host::serve
