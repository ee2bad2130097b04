// The live panel's routes and the table of them in docs/live-panel.md say the same: every row
// the server routes by has its line there, and every line there is a route the server has.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "host/serve/route.h"

namespace host::serve {
namespace {

struct DocumentedRoute {
    Route::Method method;
    std::string path;  // with N as 1 and NAME.EXT as app.js, so a pattern's form matches it
};

std::vector<DocumentedRoute> documented_routes() {
    std::ifstream in(std::string(DOCS_DIR) + "/live-panel.md");
    std::stringstream page;
    page << in.rdbuf();
    std::vector<DocumentedRoute> routes;
    std::regex row(R"(^\| `(GET|POST) (/[^` ]*)`)");
    std::istringstream lines(page.str());
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::string path = std::regex_replace(m[2].str(), std::regex("NAME\\.EXT"), "app.js");
        path = std::regex_replace(path, std::regex("/N\\."), "/1.");
        routes.push_back({m[1] == "GET" ? Route::Method::get : Route::Method::post, path});
    }
    return routes;
}

bool serves(const Route& route, const DocumentedRoute& doc) {
    return route.method == doc.method && std::regex_match(doc.path, std::regex(route.path));
}

TEST(RoutesDocumented, EveryRouteHasItsLineAndEveryLineItsRoute) {
    std::vector<DocumentedRoute> docs = documented_routes();
    ASSERT_GE(docs.size(), 10u) << "the route table of docs/live-panel.md was not read";
    std::vector<const Route*> rows;
    for (std::span<const Route> table : route_tables())
        for (const Route& row : table) rows.push_back(&row);
    for (const Route* row : rows) {
        bool found = false;
        for (const DocumentedRoute& doc : docs) found = found || serves(*row, doc);
        EXPECT_TRUE(found) << "docs/live-panel.md has no line for " << (row->method == Route::Method::get ? "GET " : "POST ")
                           << row->path;
    }
    for (const DocumentedRoute& doc : docs) {
        bool found = false;
        for (const Route* row : rows) found = found || serves(*row, doc);
        EXPECT_TRUE(found) << "docs/live-panel.md names " << doc.path << ", which the server does not route";
    }
}

}  // namespace
}  // namespace host::serve
