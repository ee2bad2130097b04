// A panel.cfg changed the way an author would change it by hand: only the numbers of the
// gauge lines that moved or were resized, a line added after the window's last gauge line
// (with the file's own line end), a line taken out whole. Every other byte (comments, order,
// spacing, unknown keys, CRLF, a byte-order mark, Latin-1 text) stays as it was, so a diff of
// the saved file shows only what the author did.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/input_error.h"

namespace host::panel {

// The numbers a gauge line is given; nullopt leaves that field as written.
struct GaugeNumbers {
    std::optional<int> x, y, width, height;
};

struct PanelEdits {
    int window = 0;  // [WindowNN]
    struct Changed {
        std::string key;  // "gauge01", any case
        GaugeNumbers numbers;
    };
    struct Added {
        std::string module, gauge;  // written as Module!Gauge
        int x = 0, y = 0;
        std::optional<int> width, height;  // none: the gauge's native size
    };
    std::vector<Changed> changed;
    std::vector<std::string> removed;  // keys
    std::vector<Added> added;          // numbered after the window's highest gauge line
};

// `text` with `edits` made. Throws InputError when the window or a key is not in the text, or
// a key is named twice.
std::string edit_panel_text(const std::string& text, const PanelEdits& edits);

// The file on disk is no longer the text the edits were made to.
class PanelChanged : public HostError {
public:
    using HostError::HostError;
};

// Where the old file goes: PATH.bak, or PATH.bak2, PATH.bak3, ... when that is taken. Throws
// HostError past limits::kPanelBackups.
std::string backup_path(const std::string& path);

// Writes `edited` over `path` after copying the file to backup_path(path), which it returns.
// Throws PanelChanged when the file no longer holds `base`, HostError when it cannot be
// read or written.
std::string save_panel_text(const std::string& path, const std::string& base, const std::string& edited);

}  // namespace host::panel
