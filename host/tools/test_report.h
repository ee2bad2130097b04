// What a checking command found, as CI reads it: suites of cases, each passed, failed with its
// message, or skipped, written as JUnit XML or as JSON. Any command that checks things
// (info --check, run's expect steps and --expect, render --expect) fills one and hands it to
// write_report; `--report FORMAT FILE` asks for it on the command line.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace gaugehost {

struct TestCase {
    std::string name;       // "gauge00 COM1 standby", "no TLS directory"
    std::string classname;  // what it belongs to: the script or module file
    double seconds = 0;
    std::string file;                    // where the case was written (a script), else empty
    int line = 0;                        // its line there; 0 when none
    std::optional<std::string> failure;  // why it failed; none when it passed
    bool skipped = false;                // not run (--skip, --only)
};

struct TestSuite {
    std::string name;
    double seconds = 0;
    std::vector<TestCase> cases;
};

struct TestReport {
    std::vector<TestSuite> suites;
    std::size_t cases() const;
    std::size_t failures() const;
    std::size_t skipped() const;
};

// Every byte of `text` as XML character data or attribute value: markup characters as
// entities, line breaks and tabs as character references, and the bytes XML 1.0 cannot
// carry at all (other control bytes, bytes that are not UTF-8) as the text \xNN.
std::string xml_escaped(const std::string& text);
// Every byte of `text` inside a JSON string: quotes, backslashes and control bytes escaped,
// bytes that are not UTF-8 as the text \xNN.
std::string json_escaped(const std::string& text);

std::string junit_xml(const TestReport& report);
std::string json_report(const TestReport& report);

enum class ReportFormat { junit, json };

struct ReportRequest {
    ReportFormat format = ReportFormat::junit;
    std::string path;
};

// The report in the asked format, written whole to the asked path (HostError when it cannot be).
void write_report(const ReportRequest& request, const TestReport& report);

// `--report FORMAT FILE` (repeatable) on `app`, into `words`; report_requests() reads them in
// app.callback() (InputError for a format other than junit or json, with a "did you mean").
void declare_report_option(CLI::App& app, std::vector<std::string>& words);
std::vector<ReportRequest> report_requests(const std::vector<std::string>& words);

}  // namespace gaugehost
