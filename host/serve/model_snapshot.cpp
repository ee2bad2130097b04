/*
 * Turns the model's stored rows into a JSON document and back. Both directions walk the same
 * stored_rows() list, so a row added there is written by a save and then demanded by a load.
 * Restoring checks the document from the outside in (syntax, top keys, version, value names, then
 * the values) and fills a copy that replaces the model in the last step.
 */
#include "host/serve/model_snapshot.h"

#include <nlohmann/json.hpp>

#include "host/base/input_error.h"

namespace host::serve {

using nlohmann::json;

namespace {

// A key from the document, as a refusal may quote it: printable and short.
std::string shown(const std::string& key) {
    std::string out;
    for (char c : key.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
    return key.size() > 40 ? out + "..." : out;
}

}  // namespace

std::string save_snapshot(const SimModel& model) {
    json values = json::object();
    for (const ModelRow* row : stored_rows()) values[row->name] = model.stored(*row);
    return json{{"gaugehost_model", kSnapshotVersion}, {"values", values}}.dump(1) + "\n";
}

void restore_snapshot(SimModel& model, std::string_view text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into an InputError.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw InputError("the saved model is not JSON");
    if (!doc.is_object()) throw InputError("the saved model must be a JSON object");
    for (const auto& [key, value] : doc.items())
        if (key != "gaugehost_model" && key != "values") throw InputError("unknown key \"" + shown(key) + "\" in the saved model");
    auto version = doc.find("gaugehost_model");
    if (version == doc.end() || !version->is_number_integer() || *version != kSnapshotVersion)
        throw InputError("not a saved model (\"gaugehost_model\": " + std::to_string(kSnapshotVersion) + " missing)");
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) throw InputError("the saved model has no \"values\" object");

    const std::vector<const ModelRow*> rows = stored_rows();
    for (const auto& [key, value] : values->items()) {
        bool known = false;
        for (const ModelRow* row : rows) known = known || key == row->name;
        if (!known) throw InputError("unknown value \"" + shown(key) + "\" in the saved model");
    }
    // A throw on a later row leaves `model` untouched, as the earlier rows were stored only in
    // this copy.
    SimModel taken = model;
    for (const ModelRow* row : rows) {
        auto v = values->find(row->name);
        if (v == values->end()) throw InputError(std::string("the saved model lacks \"") + row->name + "\"");
        if (!v->is_number()) throw InputError(std::string("\"") + row->name + "\" must be a number");
        taken.store(*row, v->get<double>());
    }
    model = taken;
}

}  // namespace host::serve
