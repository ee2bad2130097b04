#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "host/gauge/in_process_gauge_host.h"
#include "host/module/emulated_runtime.h"
#include <cstddef>

#include "host/module/guest_records.h"

namespace hostile {
namespace {

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string module_file(const std::string& name) { return std::string(GAU_DIR) + "/" + name + ".gau"; }

ModuleMap map_module(const std::string& name, const host::pe::Image& image) {
    ModuleMap m;
    m.base = image.preferred_base();
    m.entry = m.base + image.entry_rva();
    host::InProcessGaugeHost gauge(host::load_emulated_module(module_file(name)));
    m.gauge = static_cast<uint32_t>(gauge.gauge_address());
    m.mouse_list = static_cast<uint32_t>(
        gauge.runtime().read_pointer(m.gauge + offsetof(frame::GaugeHeaderT<host::Guest32>, mouse_list)));
    m.mouse = gauge.mouse_list();
    m.elements = gauge.elements();
    return m;
}

std::string slurp_fd(int fd) {
    std::string text;
    char buffer[4096];
    // A read of 0 means every write end is closed. An error also ends the loop, and the text
    // gathered so far is kept.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

// Members are initialised in the order the class declares them: the image needs the bytes, and the
// map needs the image.
PatchedModule::PatchedModule(const std::string& name)
    : bytes_(read_all(module_file(name))), image_(host::pe::Image::parse(bytes_, name + ".gau")),
      map_(map_module(name, image_)) {}

std::size_t PatchedModule::offset_of(uint32_t address) const {
    uint32_t rva = address - map_.base;
    // Bounded by the raw size because only those bytes exist in the file. With a section at RVA
    // 0x1000 and raw offset 0x400, RVA 0x1010 gives offset 0x410.
    for (const host::pe::Section& s : image_.sections())
        if (rva >= s.rva && rva - s.rva < s.raw_size) return s.raw_offset + (rva - s.rva);
    ADD_FAILURE() << "address 0x" << std::hex << address << " has no bytes in the file";
    return 0;
}

void PatchedModule::put(uint32_t address, const std::vector<uint8_t>& code) {
    std::size_t at = offset_of(address);
    ASSERT_LE(at + code.size(), bytes_.size());
    std::memcpy(bytes_.data() + at, code.data(), code.size());
}

void PatchedModule::put32(uint32_t address, uint32_t value) {
    // Lowest byte first, as the x86 guest reads it: 0x11223344 is stored as 44 33 22 11.
    put(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)});
}

// Takes a file offset directly, which reaches headers and other bytes that lie in no section.
void PatchedModule::put_at_offset32(std::size_t offset, uint32_t value) {
    ASSERT_LE(offset + 4, bytes_.size());
    std::memcpy(bytes_.data() + offset, &value, 4);
}

uint32_t PatchedModule::import_slot(const std::string& name) const {
    for (const host::pe::Import& i : image_.imports())
        if (i.name == name) return map_.base + i.iat_rva;
    ADD_FAILURE() << "no import " << name;
    return 0;
}

const host::MouseArea& PatchedModule::handled_area() const {
    // A size above 2 keeps the centre off the edges: with width 3, x + 3 / 2 is x + 1, the middle
    // column. The reference returned points into the map, so it lasts only as long as this object.
    for (const host::MouseArea& a : map_.mouse)
        if (a.kind == 2 && a.handler != 0 && a.width > 2 && a.height > 2) return a;
    ADD_FAILURE() << "no mouse area with a handler";
    return map_.mouse.front();
}

std::string PatchedModule::write(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    return path.string();
}

Outcome run_gaugehost(const std::vector<std::string>& args, int limit_seconds) {
    Outcome o;
    o.limit_seconds = limit_seconds;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return o;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        std::vector<char*> argv{const_cast<char*>(GAUGEHOST)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(GAUGEHOST, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::string err;
    std::thread err_reader([&] { err = slurp_fd(err_pipe[0]); });
    // Waits for the run to end, and kills it only if it has not after `limit_seconds`: the
    // host bounds its own time, this only keeps a hung run from hanging the test.
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    std::thread killer([&, pid] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(limit_seconds), [&] { return ended; })) {
            o.killed = true;
            kill(pid, SIGKILL);
        }
    });
    o.out = slurp_fd(out_pipe[0]);
    err_reader.join();
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // not reaped yet: the pid stays its own
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    done.notify_one();
    killer.join();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(out_pipe[0]);
    close(err_pipe[0]);
    o.err = err;
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    // The run's own peak, and its worker's, which it waited for.
    o.max_rss_kib = std::max(usage.ru_maxrss, children.ru_maxrss);
    return o;
}

void expect_ended_by_itself(const Outcome& o) {
    EXPECT_FALSE(o.killed) << "gaugehost did not end by itself within " << o.limit_seconds << " s";
}

void expect_one_line_failure(const Outcome& o, int exit_code, const std::string& needle) {
    expect_ended_by_itself(o);
    EXPECT_EQ(o.exit_code, exit_code) << o.err;
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    for (char c : o.err.substr(0, o.err.size() - 1))
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "printable: " << o.err;
    EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(needle), std::string::npos) << o.err;
    EXPECT_LT(o.max_rss_kib, 1024L * 1024) << "peak resident kiB";
}

}  // namespace hostile
