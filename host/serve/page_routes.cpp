// What the page reads: its own files (built into the binary, never read from a path a request
// names), the click sound, the state, the layout and the event stream, the model's table, the
// panel.cfg window and each gauge's picture.
#include <nlohmann/json.hpp>

#include "host/serve/assets.h"
#include "host/serve/event_stream.h"
#include "host/serve/panel_session.h"
#include "host/serve/route.h"
#include "host/serve/served_window.h"
#include "host/serve/state_json.h"

namespace host::serve {
namespace {

using nlohmann::json;

constexpr std::size_t kLogShown = 150;  // entries in /api/state

// index.html is also "/", and browsers ask for /favicon.ico unprompted.
void get_page_file(PanelParts&, const httplib::Request& req, httplib::Response& res) {
    std::string_view path = req.path;
    if (path == "/") path = "/index.html";
    if (path == "/favicon.ico") path = "/favicon.svg";
    for (const PageFile& file : page_files())
        if (file.path == path) return res.set_content(std::string(file.text), std::string(file.type));
    throw Refusal(Refusal::Reason::not_found, "unknown path " + req.method + " " + req.path);
}

void get_click_wav(PanelParts&, const httplib::Request&, httplib::Response& res) {
    res.set_content(click_wav(), "audio/wav");
}

void get_state(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    res.set_content(state_json(panel.session.state(kLogShown), true, panel.streams.facts()), "application/json");
}

void get_layout(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    res.set_content(layout_json(panel.session.state(0), panel.streams.facts()).dump(), "application/json");
}

void get_events(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    panel.streams.serve(req, res);
}

void get_model_table(PanelParts&, const httplib::Request&, httplib::Response& res) {
    res.set_content(model_table_markdown(), "text/markdown; charset=utf-8");
}

// Without a panel.cfg window the gauges stand each on its own: "window" is null. "replay": the
// run command line, before its script, that replays this panel's recording. "edit": serve
// --edit's layout mode is on (GET /api/edit answers).
void get_window(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    json window = nullptr;
    if (panel.window)
        window = {{"name", panel.window->name},
                  {"width", panel.window->background.width},
                  {"height", panel.window->background.height}};
    res.set_content(json{{"window", window}, {"replay", panel.session.replay()}, {"edit", panel.edit != nullptr}}.dump(),
                    "application/json");
}

void get_window_png(PanelParts& panel, const httplib::Request&, httplib::Response& res) {
    if (!panel.window) throw Refusal(Refusal::Reason::not_found, "no panel.cfg window: the gauges were given as files");
    res.set_content(std::string(panel.window_png.begin(), panel.window_png.end()), "image/png");
}

// The current picture, which may be newer than the one asked for: X-Frame names the frame that
// drew it, so the page lays the changes that follow over the right one.
void get_frame_png(PanelParts& panel, const httplib::Request& req, httplib::Response& res) {
    SessionPictures::Picture p = panel.session.pictures().picture(std::stoul(req.matches[1].str()));
    res.set_header("X-Frame", std::to_string(p.frame));
    res.set_content(std::string(p.png.begin(), p.png.end()), "image/png");
}

constexpr Route kPageRoutes[] = {
    {Route::Method::get, R"(/|/[A-Za-z0-9_-]+\.[a-z]+)", get_page_file},
    {Route::Method::get, "/api/click.wav", get_click_wav},
    {Route::Method::get, "/api/state", get_state},
    {Route::Method::get, "/api/layout", get_layout},
    {Route::Method::get, "/api/events", get_events},
    {Route::Method::get, "/api/model", get_model_table},
    {Route::Method::get, "/api/window", get_window},
    {Route::Method::get, "/api/window.png", get_window_png},
    {Route::Method::get, R"(/api/frame/(\d{1,6})\.png)", get_frame_png},
};

}  // namespace

std::span<const Route> page_routes() { return kPageRoutes; }

}  // namespace host::serve
