/*
 * Writes what a module holds as plain text: header facts, sections, imports, exports, version,
 * TLS, the SSE scan and last the check results. The image and scan are only read, and the checks
 * run here on that same pair, so the verdict matches the listing above it. RVAs are shown as
 * addresses at the preferred base, which lines them up with those in the scan. Names that come
 * from the module pass through printable before they reach the stream.
 */
#include "host/inspect/pe_report.h"

#include <iomanip>
#include <set>
#include <sstream>

#include "host/base/hex.h"
#include "host/base/printable.h"

namespace host::inspect {
namespace {

struct SectionFlag {
    uint32_t bit;
    const char* name;
};
// Table order is the order of the words printed, whatever the bit values.
constexpr SectionFlag kSectionFlags[] = {
    {0x00000020, "code"},        {0x00000040, "data"},         {0x00000080, "bss"},
    {0x02000000, "discardable"}, {0x10000000, "shared"},       {pe::kSectionExecute, "execute"},
    {pe::kSectionRead, "read"},  {pe::kSectionWrite, "write"},
};

// The raw value comes first, so bits without a table entry still show. The words follow, parted by
// spaces: 0x02000040 gives "data discardable", and a value matching no entry gives the number
// alone.
std::string section_flags(uint32_t characteristics) {
    std::string names;
    for (const SectionFlag& f : kSectionFlags)
        if (characteristics & f.bit) names += (names.empty() ? "" : " ") + std::string(f.name);
    return hex(characteristics, {.digits = 8, .upper = true}) + (names.empty() ? "" : " " + names);
}

// Taking the array by reference fixes its length at four, so the indexes below are within it.
std::string version_text(const uint16_t (&v)[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::string section_name_at(const pe::Image& image, uint32_t rva) {
    const pe::Section* s = image.section_at(rva);
    return s ? printable(s->name) : "no section";
}

}  // namespace

void print_pe_report(const pe::Image& image, const SseScan& sse, std::ostream& out) {
    const uint32_t base = image.preferred_base();
    // An entry RVA of zero means the module has no entry point; adding the base to it would print
    // the image base as if code started there.
    out << "PE image    machine " << hex(image.machine(), {.upper = true})
        << ((image.characteristics() & 0x2000) ? ", DLL" : ", not a DLL") << ", image base " << hex(base)
        << ", size of image " << hex(image.size_of_image()) << ", entry "
        << (image.entry_rva() ? hex(base + image.entry_rva()) : "none") << "\n";

    out << "\nsections (" << image.sections().size() << ")\n";
    // setw lasts for one item but std::left stays set on the stream, hence the std::right straight
    // after the name.
    for (const pe::Section& s : image.sections())
        out << "  " << std::left << std::setw(8) << printable(s.name, 8) << std::right << " at " << hex(base + s.rva)
            << " size " << s.virtual_size << ", in the file " << s.raw_size << ", flags "
            << section_flags(s.characteristics) << "\n";

    const auto& imports = image.imports();
    // Sets, so a DLL that many imports name counts once, and the outside list prints sorted
    // without repeats.
    std::set<std::string> dlls, outside;
    for (const pe::Import& i : imports) {
        dlls.insert(i.dll);
        if (!is_system_dll(i.dll)) outside.insert(printable(i.dll));
    }
    out << "\nimports (" << imports.size() << " from " << dlls.size() << (dlls.size() == 1 ? " DLL" : " DLLs") << ")\n";
    for (const pe::Import& i : imports) out << "  " << printable(i.display(), 128) << "\n";
    out << "  DLLs outside " << system_dll_names() << ": ";
    if (outside.empty()) out << "none";
    for (auto it = outside.begin(); it != outside.end(); ++it) out << (it == outside.begin() ? "" : ", ") << *it;
    out << "\n";

    out << "\nexports (" << image.exports().size() << ", library name \"" << printable(image.export_dll_name())
        << "\")\n";
    for (const pe::Export& e : image.exports()) {
        out << "  #" << e.ordinal << " " << (e.name.empty() ? "(no name)" : printable(e.name));
        // A forwarder has no code or data in this image, so its target is printed in place of an
        // address and section.
        if (!e.forwarder.empty())
            out << " forwards to " << printable(e.forwarder);
        else
            out << " at " << hex(base + e.rva) << " in " << section_name_at(image, e.rva);
        out << "\n";
    }

    out << "\nversion     ";
    if (const auto& v = image.version())
        out << "file " << version_text(v->file) << ", product " << version_text(v->product);
    else
        out << "none";
    out << "\nTLS         " << (image.has_tls() ? "a TLS directory" : "none") << "\n";
    out << "SSE scan    " << sse.instructions << " instructions in " << sse.code_bytes << " bytes of code: ";
    if (sse.count == 0)
        out << "no SSE, MMX or AVX instruction\n";
    else
        out << sse.count << (sse.count == 1 ? " SSE, MMX or AVX instruction\n" : " SSE, MMX or AVX instructions\n");
    for (const SseInstruction& i : sse.found) out << "  " << hex(i.address) << "  " << i.text << "\n";
    // The scan counts every hit but keeps only the first limits::kSseInstructionsKept: with 32
    // kept, 40 hits list 32 and then "8 more". The test also keeps the unsigned subtraction from
    // being printed as zero more.
    if (sse.count > sse.found.size()) out << "  ... and " << sse.count - sse.found.size() << " more\n";

    // Held in a vector because the summary line needs the passed total before the checks are
    // listed.
    std::vector<CheckResult> results = check_module(image, sse);
    std::size_t passed = 0;
    // A bool adds as 0 or 1, so this counts the checks without problems.
    for (const CheckResult& r : results) passed += r.problems.empty();
    out << "\nchecks      " << passed << " of " << results.size() << " passed\n";
    for (const CheckResult& r : results) {
        out << "  " << (r.problems.empty() ? "ok    " : "FAILED") << " " << r.name << "\n";
        // A problem line can quote a DLL name straight from the import table, so it goes through
        // printable here; check_module returns it as it was.
        for (const std::string& p : r.problems) out << "           " << printable(p, 256) << "\n";
    }
}

}  // namespace host::inspect
