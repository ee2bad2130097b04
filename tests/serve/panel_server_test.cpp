// The live panel's HTTP handlers, in-process: an httplib client against the server on an
// ephemeral loopback port, the native builds of both gauges behind it, ticks driven here.
#include <gtest/gtest.h>

#include <set>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "host/cli/command_line.h"
#include "host/base/input_error.h"
#include "host/serve/model_snapshot.h"
#include "host/serve/panel_server.h"
#include "host/serve/serve_command.h"
#include "tests/serve/serve_fixture.h"

namespace host::serve {
namespace {

using nlohmann::json;

using namespace serve_tests;

// Gives each test its own server, with the HTTP side on a second thread and the gauge clock in the
// test's hands. With tick_thread off, gauge time moves when a test calls ticks() or posts a step,
// so the tick counts in the tests are exact and do not depend on how fast the machine is.
class PanelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServeOptions options;
        options.port = 0;
        options.tick_thread = false;
        server = std::make_unique<PanelServer>(both_gauges(), options);
        // Port 0 lets the system pick a free port, and bind() returns the one it got. It has to
        // come before run() because the client below needs the number.
        port = server->bind();
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->run(); });
        // run() starts on the other thread at a time of its own, so no request is made until the
        // server says it is running.
        ASSERT_TRUE(wait_until([this] { return server->running(); })) << "the server never started";
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(kPatience);
    }
    // stop() makes run() return, which lets the join end. The join must come before the fixture
    // goes away, since the thread uses `server` through `this` and destroying a joinable
    // std::thread ends the process. gtest calls this after a failed SetUp too, when the thread may
    // not have been started, hence the joinable() check.
    void TearDown() override {
        client.reset();
        server->stop();
        if (thread.joinable()) thread.join();
    }

    // The content type is part of the contract: the server answers a mouse post sent as text/plain
    // with 415.
    httplib::Result post(const std::string& path, const std::string& body) {
        return client->Post(path.c_str(), body, "application/json");
    }
    // Sends one mouse action and returns the server's answer, which holds the area hit, whether it
    // repeats and the sounds so far. A missing reply fails the test and gives a null value; a body
    // that is not JSON gives a discarded value instead of an exception.
    json mouse(int gauge, Point p, const char* action) {
        auto r = post("/api/mouse", json{{"gauge", gauge}, {"x", p.x}, {"y", p.y}, {"action", action}}.dump());
        EXPECT_TRUE(r) << "no reply";
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return json::parse(r->body, nullptr, false);
    }
    json state() {
        auto r = client->Get("/api/state");
        EXPECT_TRUE(r && r->status == 200);
        return r ? json::parse(r->body) : json{};
    }
    std::string frame(int gauge) {
        auto r = client->Get(("/api/frame/" + std::to_string(gauge) + ".png").c_str());
        EXPECT_TRUE(r && r->status == 200);
        EXPECT_EQ(r ? r->get_header_value("Content-Type") : "", "image/png");
        return r ? r->body : "";
    }
    // Searches by token and not by position, so a test does not depend on the order of a gauge's
    // texts. A missing token fails the test and gives an empty string.
    std::string text_of(const json& s, int gauge, uint32_t token) {
        for (const json& t : s["gauges"][gauge]["texts"])
            if (t["token"] == token) return t["text"];
        ADD_FAILURE() << "no text with token " << token;
        return {};
    }
    // Runs the ticks on the test's own thread, so their effect is there when this returns and the
    // next request sees it.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) server->tick();
    }
    int count_log(const std::string& needle) { return serve_tests::count_log(server->log(), needle); }

    std::unique_ptr<PanelServer> server;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
    int port = 0;
};

// Malformed requests: status and reason, always one line, never a crash.
struct BadRequest {
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* reason;  // part of the one-line answer
};

// gtest finds this by argument lookup and prints a case as its request instead of as raw bytes.
void PrintTo(const BadRequest& b, std::ostream* out) { *out << b.method << " " << b.path << " " << b.body; }

// Joins the live server of the fixture with a table row, so each row meets a fresh model with its
// clock running.
class BadRequests : public PanelServerTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, RefusedWithOneLineAndServerGoesOn) {
    const BadRequest& b = GetParam();
    httplib::Result r = std::string(b.method) == "GET" ? client->Get(b.path.c_str())
                                                      : client->Post(b.path.c_str(), b.body, "application/json");
    ASSERT_TRUE(r) << "no reply";
    EXPECT_EQ(r->status, b.status) << r->body;
    EXPECT_NE(r->body.find(b.reason), std::string::npos) << r->body;
    // Has to stop the test here: for an empty body find() gives npos and size() - 1 wraps round to
    // the same value, so the one-line check below would pass.
    ASSERT_FALSE(r->body.empty());
    // The first newline must also be the last character: "abc\n" has it at 3 and a size of 4.
    EXPECT_EQ(r->body.find('\n'), r->body.size() - 1) << "one line: " << r->body;
    // A password file holds "root:", so this catches a path with dots in it that got out of the
    // page's files.
    EXPECT_EQ(r->body.find("root:"), std::string::npos);
    auto again = client->Get("/api/state");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Table, BadRequests, ::testing::Values(
    BadRequest{"POST", "/api/mouse", "nonsense", 400, "malformed JSON"},
    BadRequest{"POST", "/api/mouse", "", 400, "malformed JSON"},
    BadRequest{"POST", "/api/mouse", "[0, 1, 2]", 400, "JSON object"},
    BadRequest{"POST", "/api/mouse", R"({"x":1,"y":1,"action":"down"})", 400, "missing field \"gauge\""},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"y":1,"action":"down"})", 400, "missing field \"x\""},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1,"action":"down"})", 400, "missing field \"y\""},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1,"y":1})", 400, "missing field \"action\""},
    BadRequest{"POST", "/api/mouse", R"({"gauge":2,"x":1,"y":1,"action":"down"})", 404, "unknown gauge index 2"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":-1,"x":1,"y":1,"action":"down"})", 404, "unknown gauge index -1"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":"0","x":1,"y":1,"action":"down"})", 400, "must be an integer"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1.5,"y":1,"action":"down"})", 400, "must be an integer"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":418,"y":1,"action":"down"})", 400, "x 418 is outside 0..417"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":1,"x":1,"y":180,"action":"down"})", 400, "y 180 is outside 0..179"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1,"y":-1,"action":"up"})", 400, "y -1 is outside"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1e300,"y":1,"action":"down"})", 400, "must be an integer"},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1,"y":1,"action":"press"})", 400, "unknown action \"press\""},
    BadRequest{"POST", "/api/mouse", R"({"gauge":0,"x":1,"y":1,"action":7})", 400, "\"action\" must be"},
    BadRequest{"POST", "/api/set", R"({"token":81,"value":361})", 400, "outside 0 .. 360"},
    BadRequest{"POST", "/api/set", R"({"token":1,"value":1})", 400, "token 1 is not set from the page"},
    BadRequest{"POST", "/api/set", R"({"token":23,"value":1})", 400, "com1_active 1 kHz is not a channel of 118000 .. 136975 in steps of 25"},
    BadRequest{"POST", "/api/set", R"({"token":617,"value":121530})", 400, "is not a channel of 118000 .. 136975"},
    BadRequest{"POST", "/api/set", R"({"token":872,"value":108025})", 400, "is not a channel of 108000 .. 117950 in steps of 50"},
    BadRequest{"POST", "/api/set", R"({"token":38,"value":1280})", 400, "squawk 1280 is not a code of four digits 0-7"},
    BadRequest{"POST", "/api/set", R"({"token":16,"value":99.9})", 400, "is not an ADF frequency of 100.0 .. 1799.9"},
    BadRequest{"POST", "/api/set", R"({"token":81})", 400, "missing field \"value\""},
    BadRequest{"POST", "/api/set", R"({"value":1})", 400, "missing field \"token\""},
    BadRequest{"POST", "/api/set", R"({"token":81,"value":"90"})", 400, "must be a number"},
    BadRequest{"POST", "/api/set", R"({"token":-5,"value":1})", 400, "token -5 is out of range"},
    BadRequest{"POST", "/api/set", R"({"token":4294967296,"value":1})", 400, "out of range"},
    BadRequest{"POST", "/api/supply", R"({"on":1})", 400, "\"on\" must be true or false"},
    BadRequest{"POST", "/api/supply", R"({})", 400, "missing field \"on\""},
    BadRequest{"POST", "/api/mouse", std::string(5000, ' '), 413, "too large"},
    BadRequest{"GET", "/api/frame/2.png", "", 404, "unknown gauge index 2"},
    BadRequest{"GET", "/api/frame/99999999999999999999.png", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/x.png", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/0.bmp", "", 404, "unknown path"},
    BadRequest{"GET", "/../../../../etc/passwd", "", 404, ""},
    BadRequest{"GET", "/%2e%2e/%2e%2e/etc/passwd", "", 404, ""},
    BadRequest{"GET", "/panel.js/../../../etc/passwd", "", 404, ""},
    BadRequest{"GET", "/host/serve/page/panel.js", "", 404, "unknown path"},
    BadRequest{"GET", "/api/mouse", "", 404, "unknown path GET /api/mouse"},
    BadRequest{"POST", "/api/clock", R"({"paused":1})", 400, "\"paused\" must be true or false"},
    BadRequest{"POST", "/api/clock", R"({"paused":true,"speed":2})", 400, "unknown field \"speed\""},
    BadRequest{"POST", "/api/clock", "[true]", 400, "JSON object"},
    BadRequest{"POST", "/api/step", "{}", 409, "pause it to step"},
    BadRequest{"POST", "/api/reset", R"({"all":true})", 400, "unknown field \"all\""},
    BadRequest{"POST", "/api/model.json", "{}", 400, "not a saved model"},
    BadRequest{"POST", "/api/model.json", R"({"gaugehost_model":1,"values":{"warp":9}})", 400, "unknown value \"warp\""},
    BadRequest{"POST", "/api/model.json", "nonsense", 400, "not JSON"},
    BadRequest{"POST", "/api/model.json", R"({"gaugehost_model":1,"values":{"w\u007f\u001b[2J\u00e9":9}})", 400,
               "unknown value \"w??[2J??\""},
    BadRequest{"POST", "/api/state", "{}", 404, "unknown path POST /api/state"},
    // Near misses of a route's path are no route: a slash or a character added, one cut, a case change.
    BadRequest{"POST", "/api/mouse/", R"({"gauge":0,"x":1,"y":1,"action":"down"})", 404, "unknown path POST /api/mouse/"},
    BadRequest{"POST", "/api/mousex", R"({"gauge":0,"x":1,"y":1,"action":"down"})", 404, "unknown path POST /api/mousex"},
    BadRequest{"POST", "/api/mous", R"({"gauge":0,"x":1,"y":1,"action":"down"})", 404, "unknown path POST /api/mous"},
    BadRequest{"POST", "/API/MOUSE", R"({"gauge":0,"x":1,"y":1,"action":"down"})", 404, "unknown path POST /API/MOUSE"},
    BadRequest{"POST", "/api/clock2", R"({"paused":true})", 404, "unknown path"},
    BadRequest{"GET", "/api/state/", "", 404, "unknown path GET /api/state/"},
    BadRequest{"GET", "/api/statex", "", 404, "unknown path"},
    BadRequest{"GET", "/API/STATE", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/0.pngx", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/0.PNG", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/0.png/", "", 404, "unknown path"},
    BadRequest{"GET", "/api/frame/+0.png", "", 404, "unknown path"},
    BadRequest{"GET", "/api/recording/scripts", "", 404, "unknown path"},
    BadRequest{"GET", "/api/recording/script/", "", 404, "unknown path"}));

// A value the model refuses, checked by no one before it: the model's own line, as the model
// throws it, answers with 400 (the client's to mend), not 500, and changes nothing.
struct ModelRefused {
    const char* path;
    // A function and not a string, so that a saved model is built when the body is asked for and
    // not while the table is put together.
    std::function<std::string()> body;
    std::function<void(SimModel&)> take;  // the same input straight to a model
};

void PrintTo(const ModelRefused& m, std::ostream* out) { *out << m.path << " " << m.body(); }

class ModelRefusals : public PanelServerTest, public ::testing::WithParamInterface<ModelRefused> {};

// A name that is not in the table throws logic_error, which the test's catch of InputError lets
// through, so a misspelt row fails the test and cannot pass for a refusal.
const ModelRow& stored_row_named(const std::string& name) {
    for (const ModelRow* row : stored_rows())
        if (name == row->name) return *row;
    throw std::logic_error("no stored row " + name);
}

// Starts from the snapshot of a default model and changes one value, so the document is otherwise
// one the server can load and a refusal can be traced to that value.
std::string saved_with(const char* name, double value) {
    json doc = json::parse(save_snapshot(SimModel{}));
    doc["values"][name] = value;
    return doc.dump();
}

TEST_P(ModelRefusals, AreBadInputWithTheModelsLine) {
    const ModelRefused& m = GetParam();
    std::string line;
    // Gets the expected line from a separate model, so the table holds no copy of the wording. The
    // server's own model is not touched by this.
    try {
        SimModel model;
        m.take(model);
        FAIL() << "the model took it";
    } catch (const InputError& e) {
        line = e.what();
    }
    // The whole saved model is compared before and after, so a load that took some values and then
    // met the bad one would show up as a difference.
    std::string before = client->Get("/api/model.json")->body;
    auto r = post(m.path, m.body());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_EQ(r->body, line + "\n");
    EXPECT_EQ(client->Get("/api/model.json")->body, before) << "nothing changed";
}

// The squawk row posts to /api/set by token but gives the model the value by row name, so it also
// shows that both ways end in the same message.
INSTANTIATE_TEST_SUITE_P(Table, ModelRefusals, ::testing::Values(
    ModelRefused{"/api/set", [] { return std::string(R"({"token":81,"value":361})"); },
                 [](SimModel& s) { s.set(81, 361); }},
    ModelRefused{"/api/set", [] { return std::string(R"({"token":38,"value":1280})"); },
                 [](SimModel& s) { s.store(stored_row_named("squawk"), 1280); }},
    ModelRefused{"/api/model.json", [] { return saved_with("com1_active", 1); },
                 [](SimModel& s) { s.store(stored_row_named("com1_active"), 1); }},
    ModelRefused{"/api/model.json", [] { return saved_with("adf", 99.9); },
                 [](SimModel& s) { s.store(stored_row_named("adf"), 99.9); }}));

TEST_F(PanelServerTest, OtherSitesCannotDriveThePanel) {
    // a cross-site form posts text/plain
    auto form = client->Post("/api/mouse", R"({"gauge":0,"x":370,"y":340,"action":"down"})", "text/plain");
    ASSERT_TRUE(form);
    // A browser sends a text/plain form to another site without asking that site first, whereas
    // application/json makes it ask. Refusing the type therefore keeps such forms away from the
    // gauges.
    EXPECT_EQ(form->status, 415) << form->body;
    // a rebound DNS name reaches the loopback port with a foreign Host header
    httplib::Headers foreign = {{"Host", "attacker.example:80"}};
    auto rebound = client->Get("/api/state", foreign);
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403) << rebound->body;
    EXPECT_EQ(rebound->body, "unexpected Host header \"attacker.example:80\"\n");
    // The accepted Host values carry the port the server really got, so they have to be built at
    // run time.
    const std::string served = std::to_string(port);
    for (const std::string& host : {"localhost:" + served, "127.0.0.1:" + served, "[::1]:" + served}) {
        auto ok = client->Get("/api/state", httplib::Headers{{"Host", host}});
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200) << host;
    }
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 118000);
    // The point posted above is the radio's ON button, which logs a click sound when it is
    // pressed, so a count of zero shows the press was not passed on.
    EXPECT_EQ(count_log("click"), 0) << "nothing reached a gauge";
}

TEST_F(PanelServerTest, PageAndItsPartsComeFromTheBinary) {
    auto html = client->Get("/");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->status, 200);
    EXPECT_EQ(html->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // These searches tie the page's parts to what the server offers: the module it loads, the
    // routes its scripts call and the cursors its areas need. Renaming a route or a file on one
    // side fails here.
    EXPECT_NE(html->body.find("<script type=\"module\" src=\"/panel.js\">"), std::string::npos);
    auto js = client->Get("/sound.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << "a module needs a script type";
    EXPECT_NE(js->body.find("/api/click.wav"), std::string::npos);
    auto gauges_js = client->Get("/gauges.js");
    ASSERT_TRUE(gauges_js);
    EXPECT_NE(gauges_js->body.find("/api/mouse"), std::string::npos);
    EXPECT_NE(gauges_js->body.find("setPointerCapture"), std::string::npos);
    auto css = client->Get("/panel.css");
    ASSERT_TRUE(css);
    EXPECT_NE(css->body.find("n-resize"), std::string::npos);
    EXPECT_NE(css->body.find("s-resize"), std::string::npos);
    EXPECT_NE(css->body.find("cursor: pointer"), std::string::npos);
}

TEST_F(PanelServerTest, AClickActionIsNeverAHold) {
    json r = mouse(0, kCom1WholeUp, "click");
    // The answer's number is one more than the area's index in the state: area 10 is areas[9], the
    // COM 1 MHz knob.
    EXPECT_EQ(r["area"], 10);
    EXPECT_EQ(r["repeat"], true);
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 119000);
    // Long enough for five repeats if the click counted as a hold, the first after kRepeatDelay
    // ticks and four more at kRepeatEvery. The frequency must still be 119000, one step up from
    // 118000.
    ticks(kRepeatDelay + 4 * kRepeatEvery);
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 119000) << "a repeating area, but no repeats";
    EXPECT_TRUE(state()["gauges"][0]["held"].is_null());
}

TEST_F(PanelServerTest, ClockPausesAndStepsOverHttp) {
    auto paused = post("/api/clock", R"({"paused":true})");
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->status, 200) << paused->body;
    EXPECT_EQ(state()["paused"], true);
    uint64_t tick = state()["tick"];
    // Calls the same tick() that the server's own thread would, so this shows that the pause is
    // kept inside tick() and not by stopping a thread.
    ticks(5);
    EXPECT_EQ(state()["tick"], tick) << "the tick thread's ticks do nothing while paused";
    auto step = post("/api/step", "{}");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->status, 200) << step->body;
    EXPECT_EQ(json::parse(step->body)["tick"], tick + 1);
    EXPECT_EQ(state()["tick"], tick + 1);
    ASSERT_TRUE(post("/api/clock", R"({"paused":false})"));
    ticks(2);
    // One tick from the step and two from here make three; the five ticks made during the pause
    // are not caught up.
    EXPECT_EQ(state()["tick"], tick + 3);
    EXPECT_EQ(state()["paused"], false);
}

TEST_F(PanelServerTest, SavedModelDownloadsAndLoadsBack) {
    ASSERT_EQ(post("/api/set", R"({"token":81,"value":250})")->status, 200);
    auto saved = client->Get("/api/model.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    EXPECT_EQ(saved->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(saved->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    // The file has to come back through the same server, which refuses a body that is too large
    // with 413.
    EXPECT_LT(saved->body.size(), 4096u) << "fits the request body limit when posted back";
    auto reset = post("/api/reset", "{}");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200);
    // 90 is the heading a new model starts with. Seeing it between the two loads proves that the
    // 250 below comes from the posted file and was not simply left over.
    EXPECT_EQ(server->model().value(81)->number, 90);
    auto restored = post("/api/model.json", saved->body);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->status, 200) << restored->body;
    EXPECT_EQ(server->model().value(81)->number, 250);
}

TEST_F(PanelServerTest, StateNamesGaugesControlsAndFlags) {
    json s = state();
    EXPECT_EQ(s["paused"], false);
    EXPECT_EQ(s["gauges"][0]["label"], "Brevanolis");
    EXPECT_EQ(s["gauges"][0]["areas"][9]["name"], "COM 1 standby, MHz up");
    EXPECT_EQ(s["gauges"][1]["areas"][7]["name"], "Transponder VFR code (1200)");
    EXPECT_TRUE(s["gauges"][0]["texts"][0]["in_sight"].is_boolean());
    int flags = 0;
    // A true comparison adds one, so this counts the variables that are marked as flags.
    for (const json& v : s["vars"]) flags += v["flag"] == true;
    EXPECT_EQ(flags, 6);
    // Token 874 is such a flag, so a fraction between its two values must be refused and not
    // rounded.
    auto refused = post("/api/set", R"({"token":874,"value":0.35})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("must be 0 or 1"), std::string::npos) << refused->body;
}

TEST_F(PanelServerTest, EveryPageFileAndTheIconAreServed) {
    for (const char* path : {"/", "/index.html", "/panel.js", "/gauges.js", "/controls.js", "/log.js", "/panel.css",
                             "/favicon.svg", "/favicon.ico"}) {
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_GT(r->body.size(), 100u) << path;
    }
    EXPECT_EQ(client->Get("/favicon.ico")->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_EQ(client->Get("/gauges.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // The page loads one module; every module it imports, and theirs, is served.
    std::vector<std::string> pending = {"/panel.js"};
    // Paths already fetched. It keeps the walk finite when modules import each other and fetches a
    // shared module once.
    std::set<std::string> seen;
    while (!pending.empty()) {
        std::string path = pending.back();
        pending.pop_back();
        if (!seen.insert(path).second) continue;
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        ASSERT_EQ(r->status, 200) << path << " is imported but not served";
        // Finds imports by text: "from './" is 8 characters, so the name starts at at + 8 and runs
        // to the closing quote. For from './log.js' that puts "/log.js" on the list. An import
        // written with double quotes or another kind of path is not followed.
        for (std::size_t at = 0; (at = r->body.find("from './", at)) != std::string::npos;) {
            std::size_t end = r->body.find('\'', at + 8);
            pending.push_back("/" + r->body.substr(at + 8, end - at - 8));
            at = end;
        }
    }
    EXPECT_GE(seen.size(), 8u) << "panel.js and the modules it imports";
}

TEST_F(PanelServerTest, ClickSoundIsAPlayableWave) {
    auto r = client->Get("/api/click.wav");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const std::string& w = r->body;
    ASSERT_GT(w.size(), 44u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    // The plain header is 44 bytes long. The size at offset 4 leaves out the first 8 bytes of the
    // file, and the one at 40 counts the samples alone. memcpy reads them in the machine's byte
    // order, which must be little-endian as the file's is.
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, w.data() + 4, 4);
    std::memcpy(&data, w.data() + 40, 4);
    EXPECT_EQ(riff, w.size() - 8);
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(data, w.size() - 44);
    int peak = 0;
    for (std::size_t i = 44; i + 1 < w.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, w.data() + i, 2);
        // The sample is widened to int before abs, so that -32768 becomes 32768, which 16 bits
        // could not hold.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    EXPECT_GT(peak, 8000) << "audible";
}

TEST_F(PanelServerTest, StateDescribesBothGaugesTheirAreasAndTheModel) {
    json s = state();
    ASSERT_EQ(s["gauges"].size(), 2u);
    EXPECT_EQ(s["gauges"][0]["name"], "Brevanolis");
    EXPECT_EQ(s["gauges"][0]["width"], 418);
    EXPECT_EQ(s["gauges"][0]["height"], 366);
    EXPECT_EQ(s["gauges"][1]["name"], "TESMORA");
    EXPECT_EQ(s["gauges"][1]["height"], 180);
    EXPECT_EQ(s["gauges"][0]["areas"].size(), 26u);
    EXPECT_EQ(s["gauges"][1]["areas"].size(), 11u);
    // the COM1 knob's upper left area: up arrow, repeats; the ON button: hand, no repeat
    const json& knob = s["gauges"][0]["areas"][9];
    EXPECT_EQ(knob["x"], 10);
    EXPECT_EQ(knob["cursor"], 1);
    EXPECT_EQ(knob["repeat"], true);
    EXPECT_EQ(s["gauges"][0]["areas"][1]["cursor"], 5);
    EXPECT_EQ(s["gauges"][0]["areas"][1]["repeat"], false);
    EXPECT_EQ(s["gauges"][1]["areas"][10]["cursor"], 2);
    EXPECT_EQ(s["supply"], true);
    EXPECT_EQ(s["ticks_per_second"], 18);
    EXPECT_EQ(text_of(s, 0, 23), "122.80");
    EXPECT_EQ(text_of(s, 1, 38), "7000");
    // Looks for the heading by token, since its place in the list is not fixed here. The flag
    // stays false, and the test fails, if the token is missing as well as if its range is wrong.
    bool heading_settable = false;
    for (const json& v : s["vars"])
        if (v["token"] == 81) heading_settable = v["settable"] == true && v["max"] == 360.0;
    EXPECT_TRUE(heading_settable);
}

TEST_F(PanelServerTest, FramesArePngsAtNativeSizeThatFollowTheGauge) {
    std::string radio = frame(0), xpdr = frame(1);
    ASSERT_GT(radio.size(), 24u);
    EXPECT_EQ(radio.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // In a PNG the width follows the 8 signature bytes and the 8 of the first chunk's length and
    // type, so it is at 16 and the height at 20, both high byte first. Each char goes through
    // uint8_t because one above 127 could count as negative: 418 is the bytes 1 and 162, and 162
    // must add 162.
    auto be32 = [](const std::string& s, std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
                                     static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]));
    };
    EXPECT_EQ(be32(radio, 16), 418u);
    EXPECT_EQ(be32(radio, 20), 366u);
    EXPECT_EQ(be32(xpdr, 16), 418u);
    EXPECT_EQ(be32(xpdr, 20), 180u);
    ticks(3);
    // Compares the encoded files and not the pixels, so the same picture must also encode to the
    // same bytes each time.
    EXPECT_EQ(frame(0), radio) << "nothing changed, the same picture";
    mouse(0, kRadioOn, "down");
    mouse(0, kRadioOn, "up");
    // The press changes the gauge's state, and the tick after it lets the gauge draw that.
    ticks(1);
    EXPECT_NE(frame(0), radio) << "ON lifts the screen mask";
}

TEST_F(PanelServerTest, OneClickOneCallAndTheSoundIsCounted) {
    json r = mouse(0, kRadioOn, "down");
    EXPECT_EQ(r["area"], 2);
    EXPECT_EQ(r["repeat"], false);
    EXPECT_EQ(r["sounds"], 1);
    ticks(40);  // held: the ON button does not repeat
    mouse(0, kRadioOn, "up");
    EXPECT_EQ(state()["sounds"], 1);
    EXPECT_EQ(count_log("Brevanolis: sound sound\\click2.wav"), 1);
    // A press on the screen hits no mouse area, which the answer gives as -1.
    json miss = mouse(0, kRadioScreen, "down");
    EXPECT_EQ(miss["area"], -1);
    mouse(0, kRadioScreen, "up");
}

TEST_F(PanelServerTest, HeldKnobRepeatsOnTheTickLoopUntilUp) {
    json r = mouse(0, kCom1WholeUp, "down");
    EXPECT_EQ(r["area"], 10);
    EXPECT_EQ(r["repeat"], true);
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 119000) << "the click itself";
    // The gauge's text: the model hears of a repeat a tick before the frame that shows it.
    ticks(kRepeatDelay - 1);
    EXPECT_EQ(text_of(state(), 0, 617), "119.00") << "no repeat before the delay";
    // The one tick completes the delay and brings the first repeat, and two more intervals bring
    // the second and third, so 119 MHz becomes 122. Changing either constant leaves this sum
    // right, because the counts are built from them.
    ticks(1 + 2 * kRepeatEvery);
    EXPECT_EQ(text_of(state(), 0, 617), "122.00") << "three repeats";
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 122000);
    EXPECT_EQ(state()["gauges"][0]["held"]["area"], 10);
    mouse(0, kCom1WholeUp, "up");
    // Checks that the release ended the hold, and not just that the next repeat was still to come.
    ticks(30);
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 122000) << "released: no more";
    EXPECT_TRUE(state()["gauges"][0]["held"].is_null());
    EXPECT_EQ(text_of(state(), 0, 617), "122.00");
}

TEST_F(PanelServerTest, PageControlsReachTheGaugeAtTheNextTick) {
    auto r = post("/api/set", R"({"token":81,"value":270})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    // The post changes the model at once, but the gauge's text is made during a tick, so the old
    // heading is still shown until one has run.
    EXPECT_EQ(text_of(state(), 0, 81), "090") << "not before the tick";
    ticks(1);
    EXPECT_EQ(text_of(state(), 0, 81), "270");
    // A frequency is typed in kHz, as a saved model keeps it.
    r = post("/api/set", R"({"token":617,"value":121525})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    ticks(1);
    // The text drops the last digit and does not round: 121525 kHz shows as 121.52 while the model
    // keeps the full value, as the next line checks.
    EXPECT_EQ(text_of(state(), 0, 617), "121.52") << "a 25 kHz radio shows 10 kHz";
    EXPECT_EQ(server->model().standby_khz(Radio::com1), 121525);
}

TEST_F(PanelServerTest, SupplyOffKeepsTheRadioStackDark) {
    // Taken before ON is pressed, so this is the picture of the radio switched off, against which
    // both later frames are compared.
    std::string dark = frame(0);
    auto r = post("/api/supply", R"({"on":false})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(state()["supply"], false);
    mouse(0, kRadioOn, "down");
    mouse(0, kRadioOn, "up");
    ticks(2);
    EXPECT_EQ(frame(0), dark) << "ON holds only until the next pre-update without supply";
    // The same presses with the supply back must change the picture. Without this half the test
    // would also pass if the ON button did nothing at all.
    post("/api/supply", R"({"on":true})");
    mouse(0, kRadioOn, "down");
    mouse(0, kRadioOn, "up");
    ticks(2);
    EXPECT_NE(frame(0), dark);
}

struct LoopbackCase {
    const char* address;
    bool loopback;
};

class Loopback : public ::testing::TestWithParam<LoopbackCase> {};

// Checks the rule that decides which addresses may be bound without --allow-remote.
TEST_P(Loopback, OnlyLoopbackAddressesAreLocal) {
    EXPECT_EQ(is_loopback(GetParam().address), GetParam().loopback) << GetParam().address;
}

// The whole 127 block counts as local, not just 127.0.0.1. The wildcards do not, since they listen
// on every interface, and the names that merely begin with a loopback address or with localhost
// show that comparing the start of the text is not enough.
INSTANTIATE_TEST_SUITE_P(Table, Loopback, ::testing::Values(
    LoopbackCase{"127.0.0.1", true}, LoopbackCase{"127.1.2.3", true}, LoopbackCase{"::1", true},
    LoopbackCase{"localhost", true}, LoopbackCase{"0.0.0.0", false}, LoopbackCase{"::", false},
    LoopbackCase{"192.168.1.10", false}, LoopbackCase{"128.0.0.1", false}, LoopbackCase{"", false},
    LoopbackCase{"127.0.0.1.example.org", false}, LoopbackCase{"localhost.example.org", false}));

// Asks the server class directly, without the command line, so the refusal holds for any code that
// fills in ServeOptions itself. bind() throws, so no thread is needed here.
TEST(PanelServerBind, RefusesANonLoopbackAddressWithoutAllowRemote) {
    ServeOptions options;
    options.bind = "0.0.0.0";
    options.port = 0;
    options.tick_thread = false;
    PanelServer server(both_gauges(), options);
    EXPECT_THROW(server.bind(), HostError);
}

struct CliCase {
    std::vector<std::string> args;
    int exit_code;
};

class ServeArgs : public ::testing::TestWithParam<CliCase> {};

// Runs the command line in this process with its output in strings. A failure must give one line
// on the error stream that starts with the program's name and nothing on the other; a success must
// do the opposite, so that help can be piped.
TEST_P(ServeArgs, UsageErrorsExitTwoBeforeListeningWithOneLine) {
    std::vector<std::string> args = {"serve"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::ostringstream out, err;
    int code = cli::run_command_line({"gaugehost", "", ""}, {serve_command()}, args, out, err);
    EXPECT_EQ(code, GetParam().exit_code) << err.str();
    std::string e = err.str();
    if (code == 0) {
        EXPECT_EQ(e, "");
        EXPECT_FALSE(out.str().empty());
    } else {
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_EQ(e.rfind("gaugehost: ", 0), 0u) << e;
        EXPECT_EQ(out.str(), "");
    }
}

// Exit 2 is for a command line that is wrong, such as port 70000, above the highest port 65535, or
// "8x", a number with a tail. Exit 1 is for a well-formed one whose gauge file is missing. The row
// with two --allow-host options ends in 1, which shows that the option was accepted twice and the
// run got as far as the file.
INSTANTIATE_TEST_SUITE_P(Table, ServeArgs, ::testing::Values(
    CliCase{{}, 2},
    CliCase{{"--port"}, 2},
    CliCase{{"--port", "70000", "x.gau"}, 2},
    CliCase{{"--port", "8x", "x.gau"}, 2},
    CliCase{{"--bind", "0.0.0.0", "x.gau"}, 2},
    CliCase{{"--bind", "10.1.2.3", "--port", "0", "x.gau"}, 2},
    CliCase{{"--frobnicate", "x.gau"}, 2},
    CliCase{{"--port", "0", "/nonexistent/missing.gau"}, 1},
    CliCase{{"--port", "0", "notamodule.txt"}, 2},
    CliCase{{"--allow-host"}, 2},
    CliCase{{"--allow-host", "panel.lan", "--allow-host", "cockpit", "--port", "0", "/nonexistent/missing.gau"}, 1},
    CliCase{{"--help"}, 0},
    CliCase{{"--model-table"}, 0}));

TEST_F(PanelServerTest, TheRecordingDownloadsAsTwoFilesThatEndAtTheTickAsked) {
    mouse(0, kRadioOn, "down");
    ticks(3);
    mouse(0, kRadioOn, "up");
    auto script = client->Get("/api/recording/script?ticks=2");
    auto expected = client->Get("/api/recording/expected?ticks=2");
    ASSERT_TRUE(script && expected);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Disposition"), "attachment; filename=\"session.txt\"");
    EXPECT_EQ(expected->get_header_value("Content-Disposition"), "attachment; filename=\"session.expected\"");
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    // The recording is read straight from the session for the same tick, so the download must be
    // that text byte for byte.
    EXPECT_EQ(script->body, server->session().recording().script(2));
    EXPECT_EQ(expected->body, server->session().recording().expected(2));
    EXPECT_NE(script->body.find("\npress gauge00 370 340\n"), std::string::npos) << script->body;
    EXPECT_EQ(script->body.find("release gauge00"), std::string::npos) << "the release came after tick 2";
    // Without a tick count the script runs up to now, so the release that the cut at tick 2 left
    // out is in it.
    auto now = client->Get("/api/recording/script");
    ASSERT_TRUE(now);
    EXPECT_NE(now->body.find("release gauge00"), std::string::npos);
    EXPECT_EQ(state()["recording"]["ticks"], 4);
    // Zero, a word, a negative number and one too large are each refused; none of them is taken to
    // mean the whole recording.
    for (const char* bad : {"0", "x", "-1", "99999999999999"}) {
        auto r = client->Get((std::string("/api/recording/expected?ticks=") + bad).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
    }
    httplib::Headers foreign{{"Host", "evil.example"}};
    auto refused = client->Get("/api/recording/script", foreign);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << "a page of another site cannot read the session";
}

}  // namespace
}  // namespace host::serve
