/*
 * Builds the product's fixed identity record once and formats it, with host and machine details
 * read at call time, into a plain-text report. machineInfoReport fills a MachineFields value and
 * the detail functions turn it into text, so formatting depends only on the fields passed in.
 */
#include "plugin/BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldane
{

const BuildInfo& buildInfo()
{
    // A function-local static is initialised once, on the first call, and thread-safe under C++11
    // rules; later calls return the same record.
    static const BuildInfo info = []
    {
        BuildInfo b;
        b.product = "Zorelle Ririv";
        b.version = "1.0.0";
        b.vendor = "Keldane";
        b.configuration = "Release";
        b.gitHash = detail::buildInfoGitHash();
        b.timestamp = detail::buildInfoTimestamp();
        b.websiteUrl = "https://keldane.audio";
        b.productUrl = "https://keldane.audio/zorelle-ririv";
        b.buildNumber = detail::buildInfoBuildNumber();
        b.variant = "clean";
        b.gitDirty = detail::buildInfoGitDirty();
        return b;
    }();
    return info;
}

juce::String BuildInfo::displayVersion() const
{
    return juce::String (detail::formatDisplayVersion (version.toStdString(), buildNumber.toStdString()));
}

namespace detail
{
std::string formatDisplayVersion (const std::string& version, const std::string& build)
{
    // An empty build number leaves the version alone; version 2.3 with build 41 gives "2.3 (41)".
    return build.empty() ? version : version + " (" + build + ")";
}


std::string cpuFeatureList()
{
    juce::StringArray list;
    // NEON is checked on its own; of the x86 sets only the highest one found is listed, so a
    // machine with AVX2 reports just "AVX2". With none found, the list is empty.
    if (juce::SystemStats::hasNeon())
        list.add ("NEON");

    if (juce::SystemStats::hasAVX512F())
        list.add ("AVX-512");
    else if (juce::SystemStats::hasAVX2())
        list.add ("AVX2");
    else if (juce::SystemStats::hasAVX())
        list.add ("AVX");
    else if (juce::SystemStats::hasSSE42())
        list.add ("SSE4.2");
    else if (juce::SystemStats::hasSSE2())
        list.add ("SSE2");

    return list.joinIntoString (", ").toStdString();
}

std::string formatMachineInfo (const MachineFields& f)
{
    std::string out;
    // Each labelled line ends in a newline; the section headers add a blank line before
    // themselves.
    auto line = [&out] (const std::string& label, const std::string& value) { out += label + ": " + value + "\n"; };

    out += f.product + " " + f.version + " (" + f.configuration + ")\n";
    // An asterisk after the hash marks a working tree that was dirty at build time.
    line ("Commit", f.gitHash + (f.gitDirty ? "*" : ""));
    line ("Built", f.timestamp);
    line ("Generated", f.generatedAt);
    out += "\n[Plugin]\n";
    // The Format and Host lines appear only when set, so a report made without a processor keeps
    // an empty [Plugin] section.
    if (! f.format.empty())
        line ("Format", f.format);
    if (! f.host.empty())
        line ("Host", f.host);
    out += "\n[System]\n";
    line ("OS", f.os);
    line ("Device", f.device);
    line ("CPU", f.cpuModel + (f.cpuVendor.empty() ? std::string() : " (" + f.cpuVendor + ")"));
    line ("Cores", std::to_string (f.physicalCores) + " physical / " + std::to_string (f.logicalCores) + " logical @ "
                       + std::to_string (f.cpuMhz) + " MHz");
    // An empty feature list drops the SIMD line.
    if (! f.simd.empty())
        line ("SIMD", f.simd);
    line ("Memory", std::to_string (f.memoryMb) + " MB");
    line ("JUCE", f.juceVersion);
    return out;
}

} // namespace detail

juce::String machineInfoReport (const juce::AudioProcessor* processor)
{
    const auto& b = buildInfo();
    detail::MachineFields f;
    f.product = b.product.toStdString();
    f.version = b.version.toStdString();
    f.configuration = b.configuration.toStdString();
    f.gitHash = b.gitHash.toStdString();
    f.timestamp = b.timestamp.toStdString();
    f.gitDirty = b.gitDirty;

    if (processor != nullptr)
    {
        f.format = juce::AudioProcessor::getWrapperTypeDescription (processor->wrapperType);
        // A standalone build has no host to describe, so only the wrapper format is recorded.
        if (processor->wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            f.host = juce::PluginHostType().getHostDescription();
    }

    f.os = juce::SystemStats::getOperatingSystemName().toStdString();
    f.device = juce::SystemStats::getDeviceDescription().toStdString();
    f.cpuModel = juce::SystemStats::getCpuModel().toStdString();
    f.cpuVendor = juce::SystemStats::getCpuVendor().toStdString();
    f.simd = detail::cpuFeatureList();
    f.physicalCores = juce::SystemStats::getNumPhysicalCpus();
    f.logicalCores = juce::SystemStats::getNumCpus();
    f.cpuMhz = juce::SystemStats::getCpuSpeedInMegahertz();
    f.memoryMb = juce::SystemStats::getMemorySizeInMegabytes();
    f.juceVersion = juce::SystemStats::getJUCEVersion().toStdString();
    f.generatedAt = juce::Time::getCurrentTime().toString (true, true, true, false).toStdString();

    // The std::string holds UTF-8, so it is decoded as such rather than through the default char
    // conversion.
    return juce::String::fromUTF8 (detail::formatMachineInfo (f).c_str());
}

} // namespace keldane
