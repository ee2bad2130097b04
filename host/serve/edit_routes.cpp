// serve --edit's routes, registered only with it: the window's gauge lines as the page arranges
// them, the save, and the reload from the file on disk (after a save, or when the file changed
// under the page). The files written are the ones the server was started with.
#include <nlohmann/json.hpp>

#include "host/serve/layout_edit.h"
#include "host/serve/panel_session.h"
#include "host/serve/request_body.h"
#include "host/serve/route.h"

namespace host::serve {
namespace {

using nlohmann::json;

LayoutEdit& edit_of(PanelParts& panel) {
    if (!panel.edit) throw Refusal(Refusal::Reason::not_found, "not in layout mode: serve --panel FILE --edit");
    return *panel.edit;
}

void get_edit(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    res.set_content(edit_of(panel).describe(panel.session).dump(), "application/json");
}

void post_save(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    LayoutEdit& edit = edit_of(panel);
    JsonBody body(req);  // the one reader's checks: an object, within the body bound
    json parsed = json::parse(req.body);
    res.set_content(edit.save(panel.session, parsed).dump(), "application/json");
}

void post_reload(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    JsonBody(req).only({});
    edit_of(panel).want_reload();
    res.set_content(json{{"reload", true}}.dump(), "application/json");
}

constexpr Route kEditRoutes[] = {
    {Route::Method::get, "/api/edit", get_edit},
    {Route::Method::post, "/api/edit/save", post_save},
    {Route::Method::post, "/api/edit/reload", post_reload},
};

}  // namespace

std::span<const Route> edit_routes() { return kEditRoutes; }

}  // namespace host::serve
