// The click sound.
#include "frame/edge.h"
#include "frame/gauge_frame.h"

namespace frame {
namespace {
constexpr uint32_t kSoundFromFileAsync = 0x20001;  // SND_FILENAME | SND_ASYNC
}  // namespace

void play_click() { PlaySoundA("sound\\click2.wav", nullptr, kSoundFromFileAsync); }

}  // namespace frame
