/*
 * Judges a module by running a fixed table of checks over its parsed PE image and a finished SSE
 * scan. Each check appends a line for what it finds wrong, and one that appends nothing has
 * passed. The names, the count and the results all walk the same table, so they agree in number
 * and order. The module_problems function flattens those results into one list and drops which
 * check each line came from.
 */
#include "host/inspect/module_checks.h"

#include <functional>
#include <set>

#include "host/base/ascii_case.h"
#include "host/base/hex.h"

namespace host::inspect {
namespace {

constexpr uint16_t kFileDll = 0x2000;

using Problems = std::vector<std::string>;

// An export passes only if its RVA lies in a section that is not executable. A forwarder fails
// wherever its RVA points, since it names a symbol in another DLL instead of holding data here. A
// missing export returns early because there is no RVA to look up.
void data_export(const pe::Image& image, const char* name, Problems& problems) {
    const pe::Export* e = image.find_export(name);
    if (e == nullptr) {
        problems.push_back(std::string("no export named ") + name);
        return;
    }
    const pe::Section* section = image.section_at(e->rva);
    if (!e->forwarder.empty() || section == nullptr || section->executable())
        problems.push_back(std::string(name) + " is not data (it lies in code or outside every section)");
}

// Gives one line however many instructions were found. Calling front() relies on the scan keeping
// the first instruction it counts, so a count above zero means found is not empty.
void sse_problem(const SseScan& sse, Problems& problems) {
    if (sse.count == 0) return;
    const SseInstruction& first = sse.found.front();
    std::string line = std::to_string(sse.count) + (sse.count == 1 ? " SSE instruction" : " SSE instructions") +
                       ", the first at " + hex(first.address) + ": " + first.text;
    problems.push_back(line);
}

struct Check {
    // A view, copied on into CheckResult, so the text behind it must outlive the table and the
    // results: a literal or a static string.
    std::string_view name;
    std::function<void(const pe::Image&, const SseScan&, Problems&)> run;
};

const std::vector<Check>& checks() {
    // Static and declared ahead of the table because a row keeps a view of it; a local string
    // would leave that name dangling after the first call.
    static const std::string imports_name = "imports only from " + system_dll_names();
    static const std::vector<Check> table = {
        {"PE32 for i386",
         [](const pe::Image& image, const SseScan&, Problems& p) {
             if (image.machine() != pe::kMachineI386)
                 p.push_back("machine is " + hex(image.machine(), {.upper = true}) + ", not i386 (0x14C)");
         }},
        {"a DLL",
         [](const pe::Image& image, const SseScan&, Problems& p) {
             if ((image.characteristics() & kFileDll) == 0) p.push_back("not a DLL (IMAGE_FILE_DLL clear)");
         }},
        {"exports Linkage and ImportTable as data",
         [](const pe::Image& image, const SseScan&, Problems& p) {
             data_export(image, "Linkage", p);
             data_export(image, "ImportTable", p);
         }},
        {"has a version resource",
         [](const pe::Image& image, const SseScan&, Problems& p) {
             if (!image.version()) p.push_back("no version resource");
         }},
        {imports_name,
         [](const pe::Image& image, const SseScan&, Problems& p) {
             // Lowered names already reported: insert() says true only the first time, so a
             // hundred imports from Foo.dll and foo.DLL give one problem, spelled as first met.
             std::set<std::string> reported;
             for (const pe::Import& import : image.imports())
                 if (!is_system_dll(import.dll) && reported.insert(ascii_lower(import.dll)).second)
                     p.push_back("imports from " + import.dll + ", which is not one of " + system_dll_names());
         }},
        {"no TLS directory",
         [](const pe::Image& image, const SseScan&, Problems& p) {
             if (image.has_tls()) p.push_back("has a TLS directory");
         }},
        {"no SSE, MMX or AVX instruction",
         [](const pe::Image&, const SseScan& sse, Problems& p) { sse_problem(sse, p); }},
    };
    return table;
}

}  // namespace

bool is_system_dll(std::string_view dll) {
    for (std::string_view known : kSystemDlls)
        if (same_name(known, dll)) return true;
    return false;
}

std::string system_dll_names() {
    std::string names;
    constexpr std::size_t count = std::size(kSystemDlls);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view dll = kSystemDlls[i];
        // Testing i == 0 first keeps a lone name free of " and ". With four names the separators
        // are nothing, ", ", ", " and " and ". A name without a dot stays whole, as substr takes
        // npos to mean the rest.
        names += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + std::string(dll.substr(0, dll.find('.')));
    }
    return names;
}

std::size_t check_count() { return checks().size(); }

std::vector<std::string> check_names() {
    std::vector<std::string> names;
    for (const Check& c : checks()) names.emplace_back(c.name);
    return names;
}

std::vector<CheckResult> check_module(const pe::Image& image, const SseScan& sse) {
    std::vector<CheckResult> results;
    for (const Check& c : checks()) {
        CheckResult r{c.name, {}};
        c.run(image, sse, r.problems);
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<std::string> module_problems(const pe::Image& image, const SseScan& sse) {
    std::vector<std::string> all;
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out
    // instead of copied.
    for (CheckResult& r : check_module(image, sse))
        for (std::string& p : r.problems) all.push_back(std::move(p));
    return all;
}

}  // namespace host::inspect
