/*
 * Measures emulated gauge modules and prints the figures as Markdown tables. bench() takes the
 * modules in turn, and bench_isolated() forks a child for each, which runs bench_module() and
 * sends its text back through a pipe behind one status character. bench_module() loads the module
 * in-process, through a worker and, if asked, as a native build, brings each host to a running
 * state with prepare(), takes the instruction and message counts, and only then times frames.
 * Counts are differences between two readings of a running total, so extra work placed between the
 * readings would end up in the figure.
 */
#include "host/tools/bench.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/sim_ids.h"
#include "host/module/emulated_runtime.h"
#include "host/gauge/in_process_gauge_host.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "host/module/native_runtime.h"
#include "host/pe/pe_image.h"

namespace gaugehost {
namespace {

namespace fs = std::filesystem;

// A gauge in a representative running state: powered, with sample values everywhere.
void prepare(host::GaugeHost& gauge) {
    gauge.install();
    using namespace sim::var;
    const std::pair<uint32_t, double> values[] = {
        {supply, 1},          {tick_count, 1000},    {com1_selected, 1},  {nav1_signal, 1},
        {nav2_signal, 0.5},   {heading, 275},        {ground_speed, 61.7}, {minutes, 7},
        {dme1_distance, 12.4}, {dme2_distance, 37},  {dme1_speed, 140},   {dme2_speed, 150},
        {cdi1_deflection, 30}, {cdi2_deflection, -20}, {nav1_bearing, 30}, {nav2_bearing, -40},
        {adf_signal, 1}};
    for (auto [token, value] : values) gauge.set_var(token, value);
    const std::pair<uint32_t, uint32_t> words[] = {
        {com1_active, 0x1850}, {com1_standby, 0x2190}, {com2_active, 0x2435}, {com2_standby, 0x3205},
        {nav1_active, 0x1030}, {nav1_standby, 0x1390}, {nav2_active, 0x0870}, {nav2_standby, 0x1580},
        {adf_frequency, 0x0234}, {adf_extended, 0x0105}, {xpdr_code, 0x1200}};
    // The words are binary-coded decimal, one digit to each hex digit: 0x1850 carries the digits
    // 1, 8, 5, 0.
    for (auto [token, word] : words) gauge.set_bcd(token, word);
    gauge.frame();
    // Power on through the ON area: the hand-cursor area nearest the bottom right corner.
    const host::MouseArea* on = nullptr;
    // Nearness is the sum x + y: an area at (10, 200) scores 210 and beats one at (150, 40) with
    // 190. On a tie the earlier area stays. The sum is taken in 64 bits because two large 32-bit
    // coordinates could overflow.
    for (const auto& area : gauge.mouse_list())
        if (area.kind == 2 && (on == nullptr || int64_t{area.x} + area.y > int64_t{on->x} + on->y)) on = &area;
    // One pixel inside its corner, where the area has one.
    if (on != nullptr)
        gauge.click(on->x == INT32_MAX ? on->x : on->x + 1, on->y == INT32_MAX ? on->y : on->y + 1);
    gauge.set_var(1, 1100);  // past any start-up sequence
    for (int i = 0; i < 3; ++i) gauge.frame();
    // The results are dropped: these two calls only clear out what the preparation itself caused.
    gauge.take_key_events();
    gauge.take_sounds();
}

// A host that offers no count reads as 0, so a difference between two readings is then 0 as well.
uint64_t count(host::GaugeHost& gauge) { return gauge.instruction_count().value_or(0); }

// Uses the steady clock, which changes to the system time do not move. 2000 frames in 0.5 seconds
// give 4000.
double frames_per_second(host::GaugeHost& gauge, int frames) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) gauge.frame();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

// The 1-minute load average, so a figure taken on a busy machine says so.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    return in >> first ? first : std::string("?");
}

// min / median / max of one figure over the runs.
std::string spread(std::vector<double> values, int decimals) {
    // Needs at least one value, which the lower limit of 1 on --repeat provides. The median is the
    // element at size / 2: index 2 of five runs, and also index 2 of four, the upper of the two
    // middle values, with no averaging. Sorting works on a copy, so the caller's run order stays.
    std::sort(values.begin(), values.end());
    return fixed(values.front(), decimals) + " | " + fixed(values[values.size() / 2], decimals) + " | " +
           fixed(values.back(), decimals);
}

void bench_module(const std::string& path, const BenchOptions& o, std::ostream& out) {
    std::string name = fs::path(path).stem().string();
    host::InProcessGaugeHost gauge(host::load_emulated_module(path));
    prepare(gauge);

    uint64_t before = count(gauge);
    const int counted = 10;
    for (int i = 0; i < counted; ++i) gauge.frame();
    // Whole-number division drops the remainder: 1005 instructions over 10 frames are reported as
    // 100.
    uint64_t per_frame = (count(gauge) - before) / counted;

    out << "## " << name << "\n\n";
    out << "| mouse area | box (x, y, w, h) | instructions per click |\n|---|---|---|\n";
    const auto& list = gauge.mouse_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& a = list[i];
        if (a.kind != 2) continue;
        // Read afresh for each area, so earlier clicks do not count. The clicks all go to the same
        // gauge without a reset, so each one starts from the state the previous ones left.
        before = count(gauge);
        gauge.click(a.x, a.y);
        uint64_t used = count(gauge) - before;
        // The first column is the index in the full mouse list, so areas skipped above leave gaps
        // in the numbering.
        out << "| " << i << " | " << a.x << ", " << a.y << ", " << a.width << ", " << a.height << " | " << used
            << " |\n";
        gauge.take_key_events();
        gauge.take_sounds();
    }

    // The tools run an emulated module in a worker process: its frames cross a socket.
    host::worker::WorkerGaugeHost worker(fs::path(path).filename().string(),
                                         [path] { return host::load_emulated_module(path); });
    prepare(worker);
    // Read after prepare(), whose own messages would otherwise be counted as frame traffic.
    const uint64_t messages_before = worker.messages();
    for (int i = 0; i < counted; ++i) worker.frame();
    const double messages_per_frame = static_cast<double>(worker.messages() - messages_before) / counted;
    std::unique_ptr<host::GaugeHost> native;
    if (!o.native_dir.empty()) {
        // The native build is found by the module's stem: Foo.gau with the directory native gives
        // native/Foo.so.
        native = std::make_unique<host::InProcessGaugeHost>(
            host::load_native_module((fs::path(o.native_dir) / (name + ".so")).string()));
        prepare(*native);
    }
    // Sampled before the timed runs, since they add to the machine's load themselves; the table
    // calls load_average() again for the closing figure.
    const std::string load = load_average();
    // Runs take turns, so a stall of the machine spreads over every figure alike.
    std::vector<double> emulated, through_worker, native_fps, ratio;
    for (int run = 0; run < o.runs; ++run) {
        emulated.push_back(frames_per_second(gauge, o.frames));
        through_worker.push_back(frames_per_second(worker, o.frames));
        if (native) {
            native_fps.push_back(frames_per_second(*native, o.frames));
            // Pairs the two rates of the same round, so the median ratio need not equal the ratio
            // of the two medians. 3000 emulated against 60000 native frames per second gives
            // 0.050.
            ratio.push_back(emulated.back() / native_fps.back());
        }
    }

    auto image = host::pe::Image::load_file(path);
    // Resource bytes are summed from the raw sizes of .rsrc sections, so a 300000-byte file with
    // 120000 of them shows 180000 without resources.
    uint64_t file_size = fs::file_size(path), resources = 0;
    for (const auto& s : image.sections())
        if (s.name == ".rsrc") resources += s.raw_size;

    out << "\n| measure | value |\n|---|---|\n";
    out << "| instructions per frame (module code) | " << per_frame << " |\n";
    out << "| file size (bytes) | " << file_size << " |\n";
    out << "| size without resources (bytes) | " << file_size - resources << " |\n";
    out << "| messages through the worker process's socket per frame | " << fixed(messages_per_frame, 1) << " |\n\n";
    out << "| timed, " << o.runs << " runs (load average " << load << " at the start, " << load_average()
        << " at the end) | min | median | max |\n";
    out << "|---|---|---|---|\n";
    out << "| emulated frames per second, in-process | " << spread(emulated, 0) << " |\n";
    out << "| emulated frames per second, through the worker process | " << spread(through_worker, 0) << " |\n";
    if (native) {
        out << "| native frames per second | " << spread(native_fps, 0) << " |\n";
        out << "| emulated (in-process) / native speed | " << spread(ratio, 3) << " |\n";
    }
    out << "\n";
}

// Bench runs the module in this process, where the instruction count and the timing are
// exact; a child process runs it so that the CPU library aborting on the module's code ends
// the child, not gaugehost. The child sends its table, or its one error line, through a pipe.
void bench_isolated(const std::string& module, const BenchOptions& options, std::ostream& out) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw host::HostError("bench: cannot create a pipe");
    // What the child writes to stderr (the CPU library's last words) goes to a file, so that
    // gaugehost's own stderr keeps its one line.
    std::FILE* child_errors = std::tmpfile();
    // Empties the stdio buffers before the fork, so the child does not inherit pending output that
    // could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (child_errors) std::fclose(child_errors);
        throw host::HostError("bench: cannot start a process");
    }
    if (child == 0) {
        close(pipe_fds[0]);
        if (child_errors) dup2(fileno(child_errors), STDERR_FILENO);
        std::ostringstream text;
        // First character of the reply: '0' means a table follows, '1' an error message. On an
        // exception the message replaces whatever part of the table was already built.
        char status = '0';
        try {
            bench_module(module, options, text);
        } catch (const std::exception& e) {
            status = '1';
            text.str(e.what());
        }
        const std::string reply = status + text.str();
        // write() may accept only part of the reply, so each pass continues from what has been
        // sent.
        for (std::size_t sent = 0; sent < reply.size();) {
            ssize_t n = write(pipe_fds[1], reply.data() + sent, reply.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // Skips exit handlers and static destructors copied from the parent. The exit code is 0
        // even after an exception, because the outcome travels in the reply.
        _exit(0);
    }
    // read() reports the end only when no write end is open, so the parent must give up its own
    // copy first.
    close(pipe_fds[1]);
    std::string reply;
    char buffer[4096];
    // The pipe is drained before waitpid(): a child with more text than the pipe holds would block
    // in write() while the parent waited for it to end.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // A signal arriving during the wait is not the child's end, so an interrupted call is
    // repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string last_words;
    if (child_errors) {
        // The child's stderr shares this file's offset, which its writes moved forward, so reading
        // has to start again from the top.
        std::rewind(child_errors);
        char line[256];
        while (std::fgets(line, sizeof line, child_errors))
            if (line[0] != '\n') last_words = line;
        std::fclose(child_errors);
        while (!last_words.empty() && (last_words.back() == '\n' || last_words.back() == '\r')) last_words.pop_back();
        // Works whether char is signed or not: bytes above 0x7F are either negative, thus below
        // 0x20, or greater than 0x7E.
        for (char& c : last_words)
            if (c < 0x20 || c > 0x7E) c = '?';
    }
    const std::string name = fs::path(module).filename().string();
    // Checked before the reply, so a partial table from a child that was killed is never printed.
    if (WIFSIGNALED(status)) {
        // Null for a number without a name; the message then carries the number alone. Signal 6
        // reads as "signal 6 (SIGABRT)".
        const char* signal_name = sigabbrev_np(WTERMSIG(status));
        throw host::HostError(name + ": the module's bench process was ended by signal " +
                              std::to_string(WTERMSIG(status)) +
                              (signal_name ? std::string(" (SIG") + signal_name + ")" : std::string()) +
                              (last_words.empty() ? std::string() : " (" + last_words + ")"));
    }
    // Also guards the reply[0] below, which needs at least one character.
    if (reply.empty()) throw host::HostError(name + ": the module's bench process ended without a result");
    if (reply[0] != '0') throw host::HostError(reply.substr(1));
    out << reply.substr(1);
}

}  // namespace

namespace {

void declare(CLI::App& app, BenchOptions& o) {
    app.add_option("FILE.gau", o.modules, "the modules")->required();
    app.add_option("--native", o.native_dir, "where the native builds are: DIR/<name>.so")->type_name("DIR");
    app.add_option("--frames", o.frames, "frames timed for each frame rate (default 2000)")
        ->type_name("N")
        ->check(CLI::Range(1, 100000000).description(""));
    // --runs, the older name, stays for scripts that use it.
    app.add_option("--repeat,--runs", o.runs, "timed runs of each figure (default 5)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000).description(""));
}

}  // namespace

// A module that fails throws out of the loop: later modules are not run, while tables of earlier
// ones are already in the output.
int bench(const BenchOptions& o, std::ostream& out, std::ostream&) {
    for (const std::string& module : o.modules) bench_isolated(module, o, out);
    return 0;
}

const host::cli::CommandOf<BenchOptions> kBenchCommand = {
    "bench", "FILE.gau... [--native DIR] [--frames N] [--repeat N]",
    "Counts the instructions each module's own code runs per frame (service codes 6 to 11\n"
    "and every element callback) and per click of each mouse area, lists the file sizes and\n"
    "the messages a frame sends through the worker process the other tools use, and times\n"
    "frames of the emulated module in this process, through that worker and, with --native,\n"
    "of DIR/<name>.so: each figure min, median and max over --repeat N runs (default 5), which\n"
    "take turns, with the load average at the start and at the end.\n",
    declare, bench};

host::cli::Command bench_command() { return host::cli::command(kBenchCommand); }

}  // namespace gaugehost
