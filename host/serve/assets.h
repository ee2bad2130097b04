// What the server sends besides state and frames: the page (built into the binary, never read
// from a path a request names) and the click sound, made in code.
#pragma once

#include <string>

namespace host::serve {

const std::string& page_html();
const std::string& page_js();
const std::string& page_css();

// A short click: 16-bit mono PCM WAV, 22050 Hz, 45 ms.
const std::string& click_wav();

}  // namespace host::serve
