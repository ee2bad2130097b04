// The names of a gauge's mouse areas: the build's own, learnt from the gauge list, and a
// names file beside any module, which wins; a bad file refuses the module in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "frame/host_records.h"
#include "host/base/host_error.h"
#include "host/gauge/control_names.h"
#include "host/gauge/gauge_loader.h"
#include "host/limits.h"
#include "tests/support/backends.h"
#include "tests/support/gauge_list.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Backend;

// A scratch copy of a listed module, alone in a folder of its own, so a names file can be
// put beside it (or left out).
class ModuleCopy {
public:
    ModuleCopy(Backend backend, const std::string& module) {
        std::string tmpl = (fs::temp_directory_path() / "names_XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        fs::path from = testing_support::module_path(backend, module);
        path_ = dir_ / from.filename();
        fs::copy_file(from, path_);
    }
    ~ModuleCopy() { fs::remove_all(dir_); }
    std::string path() const { return path_.string(); }
    std::string names_file() const { return fs::path(path_).replace_extension(".names").string(); }
    void write_names(const std::string& text) const { std::ofstream(names_file(), std::ios::binary) << text; }

private:
    fs::path dir_, path_;
};

struct Lines {
    std::string text;
    std::vector<std::optional<std::string>> names;
};

class GoodNames : public ::testing::TestWithParam<Lines> {};

TEST_P(GoodNames, ParseOneNameALine) {
    EXPECT_EQ(host::parse_control_names(GetParam().text, "x.names"), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodNames, ::testing::Values(
    Lines{"-\nKnob up\n-\n", {std::nullopt, "Knob up", std::nullopt}},
    Lines{"-\r\nKnob up\r\n-", {std::nullopt, "Knob up", std::nullopt}},  // CRLF, no last line end
    Lines{"a - b\n--\n", {"a - b", "--"}},                                 // only "-" alone is no name
    Lines{"", {}},
    Lines{" ~edges~ \n", {" ~edges~ "}},  // the first and last printable bytes
    Lines{std::string(host::limits::kControlNameBytes, 'n') + "\n", {std::string(host::limits::kControlNameBytes, 'n')}}));

struct Bad {
    std::string text;
    const char* message;
};

class BadNames : public ::testing::TestWithParam<Bad> {};

TEST_P(BadNames, OneLineNamingFileAndLine) {
    try {
        host::parse_control_names(GetParam().text, "dir/M.names");
        FAIL() << "accepted";
    } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadNames, ::testing::Values(
    Bad{"-\n\n-\n", "dir/M.names:2: empty line (a record without a name is written -)"},
    Bad{"-\nTab\there\n", "dir/M.names:2: byte 0x09 is not printable ASCII"},
    Bad{"-\nK\xC3\xA4nob\n", "dir/M.names:2: byte 0xC3 is not printable ASCII"},
    Bad{"-\nbare\rCR\n", "dir/M.names:2: byte 0x0D is not printable ASCII"},
    Bad{std::string("-\nnul\0x\n", 8), "dir/M.names:2: byte 0x00 is not printable ASCII"},
    Bad{"-\nrub\x7f" "out\n", "dir/M.names:2: byte 0x7F is not printable ASCII"},
    Bad{"-\nunit\x1f\n", "dir/M.names:2: byte 0x1F is not printable ASCII"},
    Bad{"-\n\xff\n", "dir/M.names:2: byte 0xFF is not printable ASCII"},
    Bad{"-\n-\n" + std::string(121, 'n') + "\n", "dir/M.names:3: name of 121 bytes is longer than the 120 allowed"}));

// Seeded mutants of a real names file: each is taken whole, every name printable and within
// its bound, or refused in one line that names the file and a line of it.
TEST(NamesFuzz, EveryMutantParsesCleanlyOrIsRefusedInOneLine) {
    const std::string_view real = host::built_in_names()[0].text;
    std::mt19937_64 random(11);
    int refused = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string text(real);
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
                case 0: text.insert(at, 1, static_cast<char>(random() % 256)); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: text.insert(at, std::string(random() % 200, static_cast<char>('a' + random() % 26)));
            }
        }
        try {
            for (const auto& name : host::parse_control_names(text, "m.names")) {
                if (!name) continue;
                EXPECT_LE(name->size(), host::limits::kControlNameBytes);
                for (char c : *name) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << n;
            }
        } catch (const host::HostError& e) {
            ++refused;
            std::string message = e.what();
            EXPECT_TRUE(message.starts_with("m.names:") && message.find('\n') == std::string::npos) << message;
            EXPECT_GT(std::atoi(message.c_str() + 8), 0) << message;
        }
    }
    EXPECT_GT(refused, 100) << "the mutants reach the refusals";
}

// What the build knows is the list's shipped gauges, and only they.
TEST(BuiltInNames, AreTheShippedGaugesOfTheList) {
    std::set<std::string> listed, built;
    for (const testing_support::TestGauge& g : testing_support::test_gauges())
        if (!g.fixture) listed.insert(std::string(g.name));
    for (const host::BuiltInNames& b : host::built_in_names()) built.insert(std::string(b.gauge_name));
    EXPECT_EQ(built, listed);
}

struct Case {
    Backend backend;
    std::string module;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.module << " " << testing_support::backend_name(c.backend); }

std::vector<Case> every_gauge() {
    std::vector<Case> out;
    for (Backend b : testing_support::all_backends())
        for (const testing_support::TestGauge& g : testing_support::test_gauges()) out.push_back({b, std::string(g.name)});
    return out;
}

class EveryGauge : public ::testing::TestWithParam<Case> {};

// Each child area has a name and the parent and end records none: the names file matches
// the module's own mouse list, as loaded from where the build put it.
TEST_P(EveryGauge, NamesEachChildAreaOnly) {
    auto gauge = host::load_gauge(testing_support::module_path(GetParam().backend, GetParam().module));
    const auto& list = gauge->mouse_list();
    ASSERT_GE(list.size(), 3u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<std::string> name = gauge->control_name(i);
        EXPECT_EQ(name.has_value(), list[i].kind == frame::kMouseChild) << "record " << i;
    }
    EXPECT_EQ(gauge->control_name(list.size()), std::nullopt);
}

// A copy without its names file: the shipped gauges keep theirs from the build, a fixture
// (which the build does not know) has none.
TEST_P(EveryGauge, WithoutTheFileBesideOnlyTheBuildsOwnNamesRemain) {
    ModuleCopy copy(GetParam().backend, GetParam().module);
    auto gauge = host::load_gauge(copy.path());
    bool fixture = testing_support::test_gauge(GetParam().module).fixture;
    EXPECT_EQ(gauge->control_name(1).has_value(), !fixture);
    EXPECT_EQ(host::control_label(*gauge, 1).starts_with("area "), fixture);
}

// The file beside the module wins over the build's own names.
TEST_P(EveryGauge, TheFileBesideWins) {
    ModuleCopy copy(GetParam().backend, GetParam().module);
    auto size = host::load_gauge(copy.path())->mouse_list().size();
    std::string text = "-\n";
    for (std::size_t i = 1; i < size; ++i) text += i == 1 ? "Renamed\n" : "-\n";
    copy.write_names(text);
    auto gauge = host::load_gauge(copy.path());
    EXPECT_EQ(gauge->control_name(1), "Renamed");
    EXPECT_EQ(gauge->control_name(2), std::nullopt);
    EXPECT_EQ(host::control_label(*gauge, 2), "area 2");
}

INSTANTIATE_TEST_SUITE_P(Lists, EveryGauge, ::testing::ValuesIn(every_gauge()), [](const auto& info) {
    return info.param.module + "_" + testing_support::backend_name(info.param.backend);
});

// A bad file beside a module refuses it in one line naming the file and line, as a bad
// bitmap beside it does; on both backends.
class BadFileBeside : public ::testing::TestWithParam<Backend> {};

TEST_P(BadFileBeside, RefusesTheModuleInOneLine) {
    ModuleCopy copy(GetParam(), "Minidial");  // a mouse list of 3 records
    struct Row {
        std::string text;
        std::string why;
    };
    const std::string file = copy.names_file();
    for (const Row& row : std::vector<Row>{
             {"-\nDial\n", ":3: no line for mouse record 2 (the list has 3 records)"},
             {"-\nDial\n-\n-\n", ":4: more lines than the mouse list's 3 records"},
             {"-\n\tDial\n-\n", ":2: byte 0x09 is not printable ASCII"},
             {std::string(70000, '-'), ": names file of 70000 bytes is larger than the 65536 bytes allowed"}}) {
        copy.write_names(row.text);
        try {
            host::load_gauge(copy.path());
            ADD_FAILURE() << "loaded with " << row.why;
        } catch (const host::HostError& e) {
            EXPECT_EQ(std::string(e.what()), file + row.why);
        }
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_THROW(host::load_gauge(copy.path()), host::HostError) << "a folder is no names file";
}

INSTANTIATE_TEST_SUITE_P(Backends, BadFileBeside, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName());

}  // namespace
