// The real gauge modules under emulation: their headers, exports and imports, the library
// entry and the Linkage hooks. A module that has not been built fails every test here.
#include <filesystem>

#include "host/stubs/stub_api.h"
#include "tests/support/emulator_fixture.h"

namespace {

// A module the build must have made: a missing one fails the test, naming the file.
::testing::AssertionResult built(const std::string& path) {
    if (std::filesystem::exists(path)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " has not been built";
}

// The test parameter is a module's bare name. SetUp turns it into the path of the .gau file, so
// each test body runs once for every name in the instantiation below.
class RealModule : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path = std::string(EMULATOR_GAU_DIR) + "/" + GetParam() + ".gau";
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies can load
        // the file without checking for it again.
        ASSERT_TRUE(built(path));
    }
    std::string path;
};

TEST_P(RealModule, HeadersExportsAndImports) {
    auto image = host::pe::Image::load_file(path);
    EXPECT_EQ(image.machine(), host::pe::kMachineI386);
    EXPECT_FALSE(image.has_tls());
    EXPECT_EQ(image.export_dll_name(), std::string(GetParam()) + ".gau");
    ASSERT_NE(image.find_export(1), nullptr);
    ASSERT_NE(image.find_export(2), nullptr);
    EXPECT_EQ(image.find_export(1)->name, "Linkage");
    EXPECT_EQ(image.find_export(2)->name, "ImportTable");
    ASSERT_TRUE(image.version().has_value());
    EXPECT_EQ(image.version()->file[0], 1);
    EXPECT_EQ(image.version()->file[1], 0);
    EXPECT_EQ(image.version()->product[0], 1);
    EXPECT_EQ(image.version()->product[1], 0);
    // Looks up a stub for each import by library and name, so one run lists every import that
    // lacks one instead of stopping at the first.
    for (const auto& imp : image.imports())
        EXPECT_NE(host::stubs::find_stub(imp.dll, imp.name), nullptr) << imp.display() << " has no stub";
}

TEST_P(RealModule, EntryAndLinkageHooksRun) {
    auto rt = host::load_emulated_module(path);
    EXPECT_EQ(rt->describe(), std::string("emulated ") + GetParam() + ".gau");
    EXPECT_EQ(rt->call_entry(0, 1), 1u);
    host::Addr linkage = rt->export_address("Linkage");
    // "#1" asks for the export by ordinal. It must give the same address as the name, matching the
    // ordinal checked in the headers test.
    EXPECT_EQ(linkage, rt->export_address("#1"));
    EXPECT_EQ(rt->read<uint32_t>(linkage), 0x13u);
    EXPECT_EQ(rt->read<uint32_t>(linkage + 20), 0x0800u);
    uint32_t init = rt->read<uint32_t>(linkage + 4);
    uint32_t deinit = rt->read<uint32_t>(linkage + 8);
    ASSERT_NE(init, 0u);
    ASSERT_NE(deinit, 0u);
    // The count is taken just before the two hooks and must have grown after them, which shows
    // that module code really ran and that both calls came back.
    uint64_t before = rt->instruction_count().value();
    rt->call_hook(init);
    rt->call_hook(deinit);
    EXPECT_GT(rt->instruction_count().value(), before);
    EXPECT_EQ(rt->read<uint32_t>(rt->export_address("ImportTable")), 0x0Fu);
}

INSTANTIATE_TEST_SUITE_P(Gau, RealModule, ::testing::Values("Brevanolis", "TESMORA"));

}  // namespace

namespace {

// Every string element of a module's chain: Linkage -> gauge header -> root -> children.
std::vector<uint32_t> string_elements(const host::ModuleRuntime& rt) {
    uint32_t gauge = rt.read<uint32_t>(rt.export_address("Linkage") + 24);
    std::vector<uint32_t> strings;
    uint32_t element = rt.read<uint32_t>(gauge + 8);
    // Only the first entry of each children array is followed. A null array or a null first entry
    // ends the walk, and the bound of 500 ends it if the links form a loop.
    for (int i = 0; element != 0 && i < 500; ++i) {
        if (rt.read<uint32_t>(element) == 2) strings.push_back(element);
        uint32_t children = rt.read<uint32_t>(element + 20);
        element = children ? rt.read<uint32_t>(children) : 0;
    }
    return strings;
}

// Runs every string callback with a one-byte text buffer; returns the errors.
std::vector<std::string> fill_one_byte_buffers(host::ModuleRuntime& rt) {
    std::vector<std::string> errors;
    std::vector<uint32_t> strings = string_elements(rt);
    EXPECT_FALSE(strings.empty());
    // The values are kept as raw 64-bit patterns because the same field is read as a double by
    // some callbacks and as BCD by others; every callback gets all three.
    const uint64_t values[] = {0x4072000000000000ull /* 288.0 */, 0x0000000000011895ull /* BCD 1895 */,
                               0x3FF0000000000000ull /* 1.0 */};
    for (uint32_t element : strings) {
        for (uint64_t bits : values) {
            // A new one-byte allocation for each value means that any second byte written lies
            // outside the block. The capacity stored at offset 132 is 1 to match.
            uint32_t buffer = static_cast<uint32_t>(rt.allocate(1));
            rt.write(element + 128, buffer);
            rt.write(element + 132, uint32_t{1});
            rt.write(element + 48, bits);
            try {
                rt.call_element(rt.read<uint32_t>(element + 124), element);
                // A capacity of one leaves room for the terminator alone, so the byte must be 0
                // whatever the value was.
                EXPECT_EQ(rt.read<uint8_t>(buffer), 0) << "text not terminated";
            } catch (const host::HostError& e) {
                // Faults are collected, not failed here, because one caller expects none and the
                // other expects some.
                errors.push_back(e.what());
            }
        }
    }
    return errors;
}

std::string module_path(const std::string& dir, const std::string& name) { return dir + "/" + name + ".gau"; }

TEST(FaultyModule, CorrectModuleStaysInsideOneByteBuffers) {
    std::string path = module_path(EMULATOR_GAU_DIR, "Brevanolis");
    ASSERT_TRUE(built(path));
    auto rt = host::load_emulated_module(path);
    ASSERT_EQ(rt->call_entry(0, 1), 1u);
    std::vector<std::string> errors = fill_one_byte_buffers(*rt);
    // gtest evaluates the streamed text only when the expectation fails, so front() is not reached
    // on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(FaultyModule, OverrunPastTheTextBufferIsCaught) {
    std::string path = module_path(EMULATOR_FAULT_GAU_DIR, "BrevanolisOverrun");
    ASSERT_TRUE(built(path));
    auto rt = host::load_emulated_module(path);
    ASSERT_EQ(rt->call_entry(0, 1), 1u);
    std::vector<std::string> errors = fill_one_byte_buffers(*rt);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(errors.empty());
    for (const std::string& e : errors) {
        EXPECT_NE(e.find("msvcrt.dll!_snprintf: write of 2 bytes"), std::string::npos) << e;
        EXPECT_NE(e.find("0 bytes past the end of host allocation"), std::string::npos) << e;
    }
}

}  // namespace
