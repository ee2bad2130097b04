// The two records the host looks up by name, and the module hooks.
#include "frame/gauge_frame.h"

#if defined(__GNUC__) && !defined(_WIN32)
#define MODULE_EXPORT __attribute__((visibility("default")))
#else
#define MODULE_EXPORT
#endif

namespace {
void GAUGE_CALL module_init() {}
void GAUGE_CALL module_deinit() {}
}  // namespace

extern "C" {

MODULE_EXPORT frame::ImportTableRecord ImportTable = {
    .panel_entry = frame::kPanelEntry,
    .panel_functions = nullptr,
    .end0 = 0,
    .end1 = 0,
};

MODULE_EXPORT frame::LinkageRecord Linkage = {
    .module_id = frame::kModuleId,
    .init = module_init,
    .deinit = module_deinit,
    .reserved0 = 0,
    .reserved1 = 0,
    .version = frame::kModuleVersion,
    .gauge = &frame::gauge_header,
    .end = 0,
};

}  // extern "C"
