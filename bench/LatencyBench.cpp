// What a user feels: from the search hotkey pressed in another program (or the second copy of
// a double copy, Ctrl held) to the card window's page painted, on a real X server (Xvfb with
// openbox) that this benchmark starts and stops itself. An outside client (support/XProbe.h)
// is the program in front: its window is the active one and owns the selection with the
// typical card's name; it presses the keys through XTest and sees the card window's first
// paint through the Damage extension. The program under test is the built one, unchanged.
//
// Cases: the main window hidden in the tray, the main window shown (behind the probe), the
// first lookup right after a "/auto" start (before the idle preload begins, so the database
// loads on the way), and the first lookup after a "/auto" start once the idle preload has
// read the database and filled the hidden list. Floor: a bare Qt window
// that is shown on the same key (LatencyFloorWindow.cpp). Each figure is the median of 50
// presses, with their spread and the CPU time the program used meanwhile (which other work on
// the machine does not lengthen); the "/auto" case also gives the resident memory after its
// lookup.
#include "support/BenchData.h"
#include "support/ChildProcess.h"
#include "support/XDesktop.h"
#include "support/XProbe.h"

#include "common/Win1252.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr xcb_keysym_t ControlL = 0xffe3;
constexpr xcb_keysym_t ShiftL = 0xffe1;
constexpr xcb_keysym_t Grave = 0x60;
constexpr int Presses = 50;
constexpr int MissesAllowed = 5;
constexpr int PaintTimeout = 10000;
// Rounds of the double copy stay this far apart, so a round's first copy never pairs with
// the previous round's second one.
constexpr int DoubleCopyGap = 600;
constexpr int DoubleCopyFirstToSecond = 150;

enum class TTrigger { HotKey, DoubleCopy };
enum class TCase { Hidden, Shown, Auto, Preloaded, Floor };

std::string LogDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR"); // the benchmark's private folder
    return dir ? dir : "/tmp";
}

TXDesktop& Desktop() {
    static TXDesktop desktop(LogDir());
    return desktop;
}

TXProbe& Probe() {
    static TXProbe probe(Desktop().Display());
    return probe;
}

// The typical card's name, as its window's title shows it.
const std::string& CardTitle() {
    static const std::string title = AnsiToUtf8(ManifestValue("typical"));
    return title;
}

std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& argv, bool pipeOutput) {
    TChildProcess::TOptions options;
    options.ErrorLog = LogDir() + "/programs.stderr";
    options.PipeOutput = pipeOutput;
    return std::make_unique<TChildProcess>(argv, Desktop().Environment(), options);
}

// The program, once its main window is shown and it has gone idle. With "/auto" no window
// exists before the first Open: the program is ready once it has gone idle.
std::unique_ptr<TChildProcess> StartProgram(bool autoSwitch) {
    std::vector<std::string> argv = {LOREWICK_EXECUTABLE, "-data", BenchDataDir()};
    if (autoSwitch)
        argv.push_back("/auto");
    const auto started = TXProbe::TClock::now();
    auto program = Start(argv, false);
    if (!autoSwitch && !Probe().WaitWindowOfClass("LOREWICK", started, true, 30000))
        throw std::runtime_error("the program's main window did not come within 30 s");
    if (!WaitProcessIdle(program->Pid(), 30000))
        throw std::runtime_error("the program did not go idle within 30 s");
    return program;
}

// A "/auto" start whose idle preload begins at once; the program says "preloaded" when its
// hidden list is filled.
std::unique_ptr<TChildProcess> StartPreloaded() {
    setenv("LOREWICK_PRELOAD_DELAY_MS", "0", 1);
    auto program = Start({LOREWICK_EXECUTABLE, "-data", BenchDataDir(), "/auto"}, true);
    unsetenv("LOREWICK_PRELOAD_DELAY_MS");
    if (program->ReadLine(30000) != "preloaded")
        throw std::runtime_error("the program did not preload within 30 s");
    if (!WaitProcessIdle(program->Pid(), 30000))
        throw std::runtime_error("the program did not go idle within 30 s");
    return program;
}

std::unique_ptr<TChildProcess> StartFloor() {
    auto floor = Start({LATENCY_FLOOR_EXECUTABLE, CardTitle()}, true);
    if (floor->ReadLine(30000) != "ready")
        throw std::runtime_error("the floor window's program did not start within 30 s");
    WaitProcessIdle(floor->Pid(), 10000);
    return floor;
}

struct TRound {
    double Milliseconds = -1;    // negative: no card window was painted in time
    double CpuMilliseconds = -1; // the CPU time the program used meanwhile, all its threads
};

// One lookup: the probe in front with the card's name, the trigger, the card window painted.
TRound Round(TTrigger trigger, pid_t program) {
    static TXProbe::TClock::time_point lastCopy;
    WaitProcessIdle(program, 5000);
    TXProbe& probe = Probe();
    probe.Activate();
    std::optional<TXProbe::TClock::time_point> painted;
    TXProbe::TClock::time_point start;
    long long cpuBefore = 0;
    if (trigger == TTrigger::HotKey) {
        cpuBefore = ProcessCpuNanoseconds(program);
        probe.OwnSelection("PRIMARY", CardTitle());
        probe.Drain();
        start = probe.Tap({ControlL, ShiftL, Grave});
        painted = probe.WaitPainted(CardTitle(), start, PaintTimeout);
    } else {
        const auto gap =
            std::chrono::milliseconds(DoubleCopyGap) - (TXProbe::TClock::now() - lastCopy);
        if (gap.count() > 0)
            probe.Pump(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(gap).count() + 1));
        probe.Hold(ControlL);
        probe.OwnSelection("CLIPBOARD", CardTitle());
        probe.Pump(DoubleCopyFirstToSecond); // the program reads the first copy meanwhile
        probe.Drain();
        cpuBefore = ProcessCpuNanoseconds(program);
        start = probe.OwnSelection("CLIPBOARD", CardTitle());
        painted = probe.WaitPainted(CardTitle(), start, PaintTimeout);
        probe.Release(ControlL);
        lastCopy = TXProbe::TClock::now();
    }
    const long long cpuAfter = ProcessCpuNanoseconds(program);
    if (!painted)
        return {};
    return {std::chrono::duration<double, std::milli>(*painted - start).count(),
            double(cpuAfter - cpuBefore) / 1e6};
}

// After a lookup: with the main window hidden, it is closed again (which closes the card
// window); with it shown, the card window is closed; the floor's window is closed (hidden).
void PutBack(TCase which) {
    TXProbe& probe = Probe();
    probe.Drain();
    if (which == TCase::Hidden) {
        if (xcb_window_t main = probe.WaitWindowOfClass("LOREWICK", {}, true, 2000)) {
            probe.Close(main);
            probe.WaitGone(main, 5000);
        }
    }
    if (xcb_window_t card = probe.WindowTitled(CardTitle())) {
        if (which != TCase::Hidden)
            probe.Close(card);
        probe.WaitGone(card, 5000);
    }
}

struct TSamples {
    std::vector<double> Milliseconds;
    std::vector<double> CpuMilliseconds;
    std::vector<double> ResidentKiB;
    std::vector<double> IdleResidentKiB; // a preloaded program before its first lookup
    int Missed = 0;
};

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double position = q * double(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

void Sample(TSamples& samples, const TRound& round) {
    if (round.Milliseconds < 0) {
        ++samples.Missed;
    } else {
        samples.Milliseconds.push_back(round.Milliseconds);
        samples.CpuMilliseconds.push_back(round.CpuMilliseconds);
    }
    if (samples.Missed > MissesAllowed)
        throw std::runtime_error("more than " + std::to_string(MissesAllowed) +
                                 " lookups painted no card window within 10 s");
}

TSamples Measure(TTrigger trigger, TCase which) {
    TSamples samples;
    if (which == TCase::Auto || which == TCase::Preloaded) {
        for (int press = 0; press < Presses; ++press) {
            auto program = which == TCase::Auto ? StartProgram(true) : StartPreloaded();
            if (which == TCase::Preloaded)
                samples.IdleResidentKiB.push_back(double(ProcessResidentKiB(program->Pid())));
            Sample(samples, Round(trigger, program->Pid()));
            WaitProcessIdle(program->Pid(), 5000);
            samples.ResidentKiB.push_back(double(ProcessResidentKiB(program->Pid())));
            program->Stop();
        }
        return samples;
    }
    std::unique_ptr<TChildProcess> program =
        which == TCase::Floor ? StartFloor() : StartProgram(false);
    if (which == TCase::Hidden) {
        const xcb_window_t main = Probe().WaitWindowOfClass("LOREWICK", {}, true, 1000);
        Probe().Close(main);
        Probe().WaitGone(main, 5000);
    }
    // The first lookup of a run makes its card window and reads its pictures: not counted.
    Round(trigger, program->Pid());
    PutBack(which);
    for (int press = 0; press < Presses; ++press) {
        Sample(samples, Round(trigger, program->Pid()));
        PutBack(which);
    }
    return samples;
}

void Run(benchmark::State& state, TTrigger trigger, TCase which) {
    for (auto _ : state) {
        TSamples samples;
        try {
            samples = Measure(trigger, which);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        if (samples.Milliseconds.empty()) {
            state.SkipWithError("no lookup painted its card window");
            return;
        }
        state.SetIterationTime(Quantile(samples.Milliseconds, 0.5) / 1000);
        state.counters["p10_ms"] = Quantile(samples.Milliseconds, 0.1);
        state.counters["p90_ms"] = Quantile(samples.Milliseconds, 0.9);
        state.counters["min_ms"] = Quantile(samples.Milliseconds, 0);
        state.counters["max_ms"] = Quantile(samples.Milliseconds, 1);
        state.counters["presses"] = double(samples.Milliseconds.size());
        state.counters["missed"] = samples.Missed;
        state.counters["cpu_ms"] = Quantile(samples.CpuMilliseconds, 0.5);
        if (!samples.ResidentKiB.empty())
            state.counters["resident_KiB"] = Quantile(samples.ResidentKiB, 0.5);
        if (!samples.IdleResidentKiB.empty())
            state.counters["idle_resident_KiB"] = Quantile(samples.IdleResidentKiB, 0.5);
    }
}

void Register(const char* name, TTrigger trigger, TCase which) {
    benchmark::RegisterBenchmark(name, Run, trigger, which)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

const bool Registered = [] {
    Register("Latency/hidden", TTrigger::HotKey, TCase::Hidden);
    Register("Latency/shown", TTrigger::HotKey, TCase::Shown);
    Register("Latency/auto", TTrigger::HotKey, TCase::Auto);
    Register("Latency/preloaded", TTrigger::HotKey, TCase::Preloaded);
    Register("Latency.floor", TTrigger::HotKey, TCase::Floor);
    Register("DoubleCopy/hidden", TTrigger::DoubleCopy, TCase::Hidden);
    Register("DoubleCopy/shown", TTrigger::DoubleCopy, TCase::Shown);
    Register("DoubleCopy/auto", TTrigger::DoubleCopy, TCase::Auto);
    Register("DoubleCopy/preloaded", TTrigger::DoubleCopy, TCase::Preloaded);
    Register("DoubleCopy.floor", TTrigger::DoubleCopy, TCase::Floor);
    return true;
}();

} // namespace
