// pmrport-sim --fabric FILE --dir DIR: the simulated driver as a daemon.
#include <CLI/CLI.hpp>

#include "platform/version/version.h"
#include "sim/daemon.h"

int main(int argc, char** argv) {
    CLI::App app{
        "pmrport driver simulator: serves a fabric file on one Unix socket for every device"};
    std::string fabric;
    std::string directory;
    // The variables hold their defaults before the options are added, because capture_default_str
    // copies the value of that moment into the help text.
    size_t journalEntries = sim::kDaemonJournalEntries;
    app.set_version_flag("--version", std::string("pmrport-sim ") + version::Text());
    app.add_option("--fabric", fabric, "fabric file (JSON)")->required();
    app.add_option("--dir", directory, "directory of the daemon's sockets")->required();
    app.add_option("--journal-limit", journalEntries, "journal entries kept (the newest)")
        ->check(CLI::Range(size_t{1}, size_t{10'000'000}))
        ->capture_default_str();
    sim::DaemonLimits limits;
    app.add_option("--max-connections", limits.connections,
                   "clients served at once (a client is one connection, whatever it opens)")
        ->check(CLI::Range(size_t{1}, size_t{100'000}))
        ->capture_default_str();
    app.add_option("--idle-timeout", limits.idleSeconds,
                   "seconds a connection may stay silent, and a frame or a reply may take")
        ->check(CLI::Range(1L, 86'400L))
        ->capture_default_str();
    // The macro returns from main by itself on a bad value, a missing required option, --help or
    // --version, so the call below sees only values inside the ranges above.
    CLI11_PARSE(app, argc, argv);
    // The daemon's result becomes the exit status of the process.
    return sim::RunDaemon(fabric, directory, journalEntries, limits);
}
