// The about card's "Export diagnostics": the build, host, machine, session and the
// diagnostics log as one text file the user can attach to a question.

#include "ui/PluginEditor.h"
#include "ui/header/OpenForUser.h"
#include "ui/kit/Dialog.h"

juce::String ZorEditor::diagnosticsFileName (juce::Time when)
{
    return "Zorelle Ririv diagnostics " + when.formatted ("%Y-%m-%d %H.%M.%S") + ".txt";
}

juce::File ZorEditor::exportDiagnosticsTo (const juce::File& folder)
{
    const auto file = folder.getChildFile (diagnosticsFileName (juce::Time::getCurrentTime()));
    const auto result = processor.diag.exportTo (file, processor.diagnosticsHeader());
    if (result.failed())
    {
        keldane::Dialog::showOverlay (dialogContainer(), keldane::Dialog::alert ("Export failed", result.getErrorMessage(), "OK"),
                                      [] (keldane::Dialog::Result) {}, { 0.65f, false });
        return {};
    }
    return file;
}

void ZorEditor::exportDiagnostics()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Shown in the file browser: the folder holding the report.
    if (const auto file = exportDiagnosticsTo (folder); file != juce::File())
        keldane::platform::openForUser (file.getParentDirectory().getFullPathName());
}
