// The world behind the radios (serve --world), as the page reads and flies it:
//   GET /api/world            the snapshot, as the state's "world" carries it
//   POST /api/world/fly {"heading", "speed_kt", "altitude_ft", "climb_fpm"}  any of them, at
//        least one; the targets then lead the aircraft, its route or track let go until a reset
// The OBS courses are model values the page sets with POST /api/set.
#include <nlohmann/json.hpp>

#include "host/serve/input_order.h"
#include "host/serve/panel_session.h"
#include "host/serve/request_body.h"
#include "host/serve/route.h"
#include "host/serve/world_json.h"

namespace host::serve {
namespace {

using nlohmann::json;

Refusal no_world() {
    return Refusal(Refusal::Reason::not_found, "no world: the server was started without --world");
}

void get_world(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    std::optional<WorldView> view = panel.session.world().view();
    if (!view) throw no_world();
    res.set_content(world_json(*view).dump(), "application/json");
}

void post_fly(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    if (!panel.session.world().flying()) throw no_world();
    JsonBody body(req);
    body.only({"heading", "speed_kt", "altitude_ft", "climb_fpm"});
    TargetChange change;
    std::optional<double> TargetChange::*fields[] = {&TargetChange::heading, &TargetChange::speed_kt,
                                                     &TargetChange::altitude_ft, &TargetChange::climb_fpm};
    bool any = false;
    for (std::size_t i = 0; i < std::size(kTargetRanges); ++i) {
        if (!body.has(kTargetRanges[i].name)) continue;
        change.*fields[i] = body.number(kTargetRanges[i].name);
        any = true;
    }
    if (!any) throw Refusal(Refusal::Reason::bad_input, "no target given: heading, speed_kt, altitude_ft or climb_fpm");
    Sender from = body.sender();
    json answer = {{"applied", false}};
    bool applied = panel.order.apply_if_newest("fly", from.client, from.seq, [&] {
        answer["targets"] = targets_json(panel.session.world().fly(change));
        answer["mode"] = "targets";
    });
    answer["applied"] = applied;
    res.set_content(answer.dump(), "application/json");
}

constexpr Route kWorldRoutes[] = {
    {Route::Method::get, "/api/world", get_world},
    {Route::Method::post, "/api/world/fly", post_fly},
};

}  // namespace

std::span<const Route> world_routes() { return kWorldRoutes; }

}  // namespace host::serve
