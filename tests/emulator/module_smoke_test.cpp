// The real gauge modules under emulation: their headers, exports and imports, the library
// entry and the Linkage hooks. Skipped when the .gau has not been built.
#include <filesystem>

#include "host/stubs/stub_api.h"
#include "tests/emulator/emulator_fixture.h"

namespace {

// Each test runs once per module name, which gives both the file to open and the name expected
// inside it. One test only parses the file; the other loads it into the emulator and calls the
// library entry before the hooks found in the Linkage record.
class RealModule : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path = std::string(EMULATOR_GAU_DIR) + "/" + GetParam() + ".gau";
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " has not been built";
    }
    std::string path;
};

TEST_P(RealModule, HeadersExportsAndImports) {
    auto image = host::pe::Image::load_file(path);
    EXPECT_EQ(image.machine(), host::pe::kMachineI386);
    EXPECT_FALSE(image.has_tls());
    EXPECT_EQ(image.export_dll_name(), std::string(GetParam()) + ".gau");
    // These stop the test on failure, because the pointers are dereferenced just below.
    ASSERT_NE(image.find_export(1), nullptr);
    ASSERT_NE(image.find_export(2), nullptr);
    EXPECT_EQ(image.find_export(1)->name, "Linkage");
    EXPECT_EQ(image.find_export(2)->name, "ImportTable");
    ASSERT_TRUE(image.version().has_value());
    EXPECT_EQ(image.version()->file[0], 1);
    EXPECT_EQ(image.version()->file[1], 0);
    EXPECT_EQ(image.version()->product[0], 1);
    EXPECT_EQ(image.version()->product[1], 0);
    // A missing stub does not end the loop, so one run lists each import that lacks one.
    for (const auto& imp : image.imports())
        EXPECT_NE(host::stubs::find_stub(imp.dll, imp.name), nullptr) << imp.display() << " has no stub";
}

TEST_P(RealModule, EntryAndLinkageHooksRun) {
    auto rt = host::load_emulated_module(path);
    EXPECT_EQ(rt->describe(), std::string("emulated ") + GetParam() + ".gau");
    EXPECT_EQ(rt->call_entry(0, 1), 1u);
    host::Addr linkage = rt->export_address("Linkage");
    // "#1" looks the export up by ordinal, and both spellings must give the same address.
    EXPECT_EQ(linkage, rt->export_address("#1"));
    EXPECT_EQ(emu_test::get<uint32_t>(*rt, linkage), 0x13u);
    EXPECT_EQ(emu_test::get<uint32_t>(*rt, linkage + 20), 0x0800u);
    // The words at offsets 4 and 8 of the record are addresses of guest functions, so they must
    // not be zero before they are called.
    uint32_t init = emu_test::get<uint32_t>(*rt, linkage + 4);
    uint32_t deinit = emu_test::get<uint32_t>(*rt, linkage + 8);
    ASSERT_NE(init, 0u);
    ASSERT_NE(deinit, 0u);
    uint64_t before = rt->instruction_count().value();
    rt->call_hook(init);
    rt->call_hook(deinit);
    // A higher count shows that the hooks really executed guest instructions.
    EXPECT_GT(rt->instruction_count().value(), before);
    EXPECT_EQ(emu_test::get<uint32_t>(*rt, rt->export_address("ImportTable")), 0x0Fu);
}

INSTANTIATE_TEST_SUITE_P(Gau, RealModule, ::testing::Values("Brevanolis", "TESMORA"));

}  // namespace
