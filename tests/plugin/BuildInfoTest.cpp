/*
 * Checks the machine report and the process-wide build identity. formatMachineInfo turns a filled
 * MachineFields into fixed-layout text, buildInfo and machineInfoReport expose the real build, and
 * the DevCommands registry adds, replaces, removes and runs named commands. The formatter tests
 * compare exact strings, so any change to the report's wording or line order must be matched here.
 */
#include "plugin/BuildInfo.h"
#include "plugin/DevCommands.h"

#include <gtest/gtest.h>

using namespace keldane;

namespace
{
    // Sets every text and number field, so the report leaves out no optional line.
    detail::MachineFields sampleFields()
    {
        detail::MachineFields f;
        f.product = "Zorelle Ririv";
        f.version = "1.0.0";
        f.configuration = "Release";
        f.gitHash = "abc1234";
        f.timestamp = "2026-01-02 03:04:05";
        f.generatedAt = "2 Jan 2026 3:04:05pm";
        f.format = "VST3";
        f.host = "Some Host";
        f.os = "Linux";
        f.device = "pc";
        f.cpuModel = "Model X";
        f.cpuVendor = "Vendor";
        f.simd = "AVX2";
        f.physicalCores = 4;
        f.logicalCores = 8;
        f.cpuMhz = 3000;
        f.memoryMb = 16000;
        f.juceVersion = "JUCE v7.0.5";
        return f;
    }
} // namespace

TEST (BuildInfo, MachineReportHasTheFixedLayout)
{
    // Lines form a header block, a [Plugin] block and a [System] block separated by blank lines;
    // the vendor follows the CPU model in parentheses, and cores, speed and memory carry their
    // units.
    EXPECT_EQ (detail::formatMachineInfo (sampleFields()),
               "Zorelle Ririv 1.0.0 (Release)\n"
               "Commit: abc1234\n"
               "Built: 2026-01-02 03:04:05\n"
               "Generated: 2 Jan 2026 3:04:05pm\n"
               "\n[Plugin]\n"
               "Format: VST3\n"
               "Host: Some Host\n"
               "\n[System]\n"
               "OS: Linux\n"
               "Device: pc\n"
               "CPU: Model X (Vendor)\n"
               "Cores: 4 physical / 8 logical @ 3000 MHz\n"
               "SIMD: AVX2\n"
               "Memory: 16000 MB\n"
               "JUCE: JUCE v7.0.5\n");
}

TEST (BuildInfo, OptionalLinesAndDirtyMark)
{
    auto f = sampleFields();
    // A dirty tree adds * after the hash; an empty format and host leave the [Plugin] heading with
    // nothing under it, an empty SIMD value drops its line, and an empty vendor drops the
    // parentheses.
    f.gitDirty = true;
    f.format.clear();
    f.host.clear();
    f.simd.clear();
    f.cpuVendor.clear();
    const auto text = detail::formatMachineInfo (f);
    EXPECT_NE (text.find ("Commit: abc1234*\n"), std::string::npos);
    EXPECT_NE (text.find ("\n[Plugin]\n\n[System]\n"), std::string::npos);
    EXPECT_EQ (text.find ("SIMD"), std::string::npos);
    EXPECT_NE (text.find ("CPU: Model X\n"), std::string::npos);
}

TEST (BuildInfo, ProcessWideIdentityAndRealReport)
{
    const auto& b = buildInfo();
    // buildInfo returns the same object on every call, so its address is stable.
    EXPECT_EQ (&b, &buildInfo());
    EXPECT_EQ (b.product, "Zorelle Ririv");
    EXPECT_EQ (b.version, "1.0.0");
    EXPECT_EQ (b.vendor, "Keldane");
    EXPECT_EQ (b.variant, "clean");
    EXPECT_EQ (b.gitHash.length(), 7);
    EXPECT_TRUE (b.buildNumber.containsOnly ("0123456789"));

    const auto report = machineInfoReport (nullptr);
    // The live report begins with the same header layout, built from the real build values.
    EXPECT_TRUE (report.startsWith ("Zorelle Ririv 1.0.0 (Release)\nCommit: " + b.gitHash));
    EXPECT_TRUE (report.contains ("\n[Plugin]\n\n[System]\n")) << "no processor: no plug-in lines";

    const auto simd = detail::cpuFeatureList();
    // Only these five names are accepted as the detected SIMD level.
    EXPECT_TRUE (simd == "AVX-512" || simd == "AVX2" || simd == "AVX" || simd == "SSE4.2" || simd == "SSE2") << simd;
}

TEST (DevCommands, AddReplaceRemoveAndRun)
{
    // The registry is process-wide, so the test removes its command at the end and leaves nothing
    // behind for other tests.
    auto& registry = e2e::DevCommands::instance();
    registry.add ("zr-test", [] (const juce::String& arg) { return e2e::DevCommands::Reply { true, "one " + arg }; });
    EXPECT_EQ (registry.run ("zr-test", "x").text, "one x");

    // Adding under a name already taken replaces the earlier command.
    registry.add ("zr-test", [] (const juce::String&) { return e2e::DevCommands::Reply { true, "two" }; });
    EXPECT_EQ (registry.run ("zr-test", {}).text, "two");

    registry.remove ("zr-test");
    registry.remove ("zr-test"); // nothing there: no effect
    EXPECT_FALSE (registry.contains ("zr-test"));
    EXPECT_FALSE (registry.run ("zr-test", {}).ok);
}
