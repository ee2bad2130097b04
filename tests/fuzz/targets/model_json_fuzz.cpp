// Any text as a saved model (POST /api/model, the page's load): one InputError for a document
// it refuses, the model untouched; a document it takes saves again as it was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/base/input_error.h"
#include "host/serve/model_snapshot.h"
#include "tests/fuzz/targets/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace host::serve;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SimModel model;
    const std::string before = save_snapshot(model);
    try {
        restore_snapshot(model, text);
    } catch (const host::InputError&) {
        FUZZ_CHECK(save_snapshot(model) == before);
        return 0;
    }
    const std::string saved = save_snapshot(model);
    SimModel again;
    restore_snapshot(again, saved);
    FUZZ_CHECK(save_snapshot(again) == saved);
    for (const host::model::ModelRow* row : stored_rows()) FUZZ_CHECK(again.stored(*row) == model.stored(*row));
    return 0;
}
