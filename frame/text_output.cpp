// Text output into a string element's host-owned buffer.
#include "frame/edge.h"
#include "frame/gauge_frame.h"

namespace frame {

// msvcrt's _snprintf leaves the text unterminated when it fills the buffer, so the last
// byte is always written here: a longer text is cut to capacity - 1 characters.
void write_text(StringElement* element, const char* format, double value) {
    char* text = element->text;
    uint32_t capacity = element->text_capacity;
    if (text == nullptr || capacity == 0) return;
    _snprintf(text, capacity, format, value);
    text[capacity - 1] = '\0';
}

}  // namespace frame
