// scripts/bench.sh's world figures: the load of a generated 30,000-navaid nav.dat (and of one
// of 30 MB), and one tick of the world (fly, then every receiver's answer) over it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/world/flight.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixed seed makes repeated runs load the same text, so their figures can be compared.
std::string generated(std::size_t navaids) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180);
    std::string text = "I\n810 Version - generated for the bench\n";
    char line[160];
    for (std::size_t i = 0; i < navaids; ++i) {
        // The three kinds take turns. Kind 2 gets 200 to 399, whole kHz; the others get 10800 to
        // 11795 in steps of 5, hundredths of a MHz.
        int kind = i % 3 == 0 ? 2 : i % 3 == 1 ? 3 : 12;
        int freq = kind == 2 ? 200 + static_cast<int>(i % 200) : 10800 + static_cast<int>(i % 200) * 5;
        // Idents repeat after 10,000 rows. As 10,000 leaves 1 when divided by 3, the 30,000-row
        // file holds each ident three times, once per kind.
        std::snprintf(line, sizeof line, "%-2d %12.8f %13.8f %6d %5d %3d %8.3f X%04zu  GENERATED NAVAID %zu\n", kind,
                      lat(random), lon(random), static_cast<int>(i % 3000), freq, 130, 0.0, i % 10000, i);
        text += line;
    }
    return text + "99\n";
}

// One row of scripts/bench.sh's table: min, median, max over the runs.
void report(const std::string& what, std::vector<double> ms) {
    // Sorts its own copy. The list must not be empty, and with an even count the median is the
    // lower of the middle two: index 1 of 4.
    std::sort(ms.begin(), ms.end());
    std::printf("| %s | %.4f | %.4f | %.4f |\n", what.c_str(), ms.front(), ms[(ms.size() - 1) / 2], ms.back());
}

// The time is taken before w is destroyed, so freeing the world is not in the figure.
double load_ms(const std::string& path, std::size_t* count) {
    auto t = Clock::now();
    host::world::NavWorld w = host::world::NavWorld::load(path);
    *count = w.navaids().size();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "/tmp";
    // atoi gives 0 for text that is no number; the minimum of 1 keeps report from getting an empty
    // list.
    int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string small = dir + "/world-bench-30k.dat", large = dir + "/world-bench-30mb.dat";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(small) << generated(30'000);
    std::string big = generated(380'000);  // about 30 MB
    std::ofstream(large) << big;
    std::size_t count = 0;
    std::vector<double> loads, large_loads;
    std::printf("| ms, %d runs | min | median | max |\n|---|---|---|---|\n", repeat);
    for (int i = 0; i < repeat; ++i) loads.push_back(load_ms(small, &count));
    // Must come before the large loads, which overwrite count.
    report("load of a nav.dat of " + std::to_string(count) + " navaids", loads);
    for (int i = 0; i < repeat; ++i) large_loads.push_back(load_ms(large, &count));
    report("load of a nav.dat of " + std::to_string(big.size() >> 20) + " MiB (" + std::to_string(count) + " navaids)",
           large_loads);

    // This load is outside the timing; the tick figures cover flying and feeding alone.
    auto world = std::make_shared<const host::world::NavWorld>(host::world::NavWorld::load(small));
    host::world::Flight flight(world, std::nullopt, std::nullopt);
    host::model::SimModel model(true);
    // A run is 18,000 ticks (ten minutes of flight), its figure the mean of a tick.
    std::vector<double> ticks;
    // The flight and the model carry on from run to run, so each run starts where the last ended.
    for (int r = 0; r < repeat; ++r) {
        auto t = Clock::now();
        for (int i = 0; i < 18'000; ++i) {
            flight.fly(1);
            flight.feed(model);
        }
        ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count() / 18'000);
    }
    report("world update per tick (fly, then NAV1/2, DME1/2, ADF) over 30,000 navaids", ticks);
    std::remove(small.c_str());
    std::remove(large.c_str());
}
