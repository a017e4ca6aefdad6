#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
// The console table as usual, then a summary: each row's real-time factor through LV2, CLAP
// and tick (the median over repetitions, if any) and the ratios to tick.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter (std::vector<std::string> rowsInOrder) : rows (std::move (rowsInOrder)) {}

    bool failed = false;   // some row could not run its path

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("realtime");
            failed = failed || run.error_occurred;
            if (run.error_occurred || counter == run.counters.end())
                continue;
            // Each repetition, or only the medians when the runs themselves are not reported.
            const auto& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                figures[name].push_back (counter->second.value);
            else if (run.aggregate_name == "median")
                medians[name] = counter->second.value;
            else
                continue;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        char line[160];
        std::snprintf (line, sizeof (line), "\n%-18s %10s %10s %10s %10s %10s\n", "rate/block/mode", "lv2", "clap", "tick",
                       "lv2/tick", "clap/tick");
        out << line;
        for (const auto& row : rows)
        {
            const double lv2 = median ("lv2/" + row), clap = median ("clap/" + row), tick = median ("tick/" + row);
            if (std::isnan (lv2) && std::isnan (clap) && std::isnan (tick))
                continue;   // filtered out
            std::snprintf (line, sizeof (line), "%-18s %10s %10s %10s %10s %10s\n", row.c_str(), cell (lv2, "%.0fx").c_str(),
                           cell (clap, "%.0fx").c_str(), cell (tick, "%.0fx").c_str(), cell (lv2 / tick, "%.2f").c_str(),
                           cell (clap / tick, "%.2f").c_str());
            out << line;
        }
    }

private:
    // A figure, or "-" for a path that did not run.
    static std::string cell (double value, const char* format)
    {
        if (std::isnan (value))
            return "-";
        char text[32];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    double median (const std::string& name) const
    {
        auto found = figures.find (name);
        if (found == figures.end() || found->second.empty())
            return medians.count (name) != 0 ? medians.at (name) : std::nan ("");
        auto values = found->second;
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }

    std::vector<std::string> rows;
    std::map<std::string, std::vector<double>> figures;
    std::map<std::string, double> medians;
};
} // namespace bench
