// The about card, the diagnostics export and the user manual's temporary copy.

#include "../panel/PanelTestSupport.h"

#include "plugin/BuildInfo.h"
#include "ui/PluginEditor.h"
#include "ui/about/AboutPanel.h"
#include "ui/about/UserManual.h"
#include "ui/header/OpenForUser.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/TestId.h"
#include "tests/support/ProcessorInTempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zr_ui_test;

namespace
{
// The build number is added in parentheses only when it is non-empty.
TEST (DisplayVersion, BuildNumberInParentheses)
{
    EXPECT_EQ (keldane::detail::formatDisplayVersion ("1.0.0", "543"), "1.0.0 (543)");
    EXPECT_EQ (keldane::detail::formatDisplayVersion ("1.0.0", ""), "1.0.0");
}

TEST (AboutCard, BuildLineOnlyForDevelopmentBuildsWithACommit)
{
    // The build info is copied and then overridden, so the result does not depend on how the tests
    // were built.
    auto info = keldane::buildInfo();
    info.configuration = "Release";
    info.gitHash = "abc";
    zr_test_support::ProcessorInTempFolder processor;
    keldane::AboutPanel release (info, processor.processor.get(), [] {});
    // A release card is 245 high. The debug card below adds the build line and is 260, which is 15
    // more.
    EXPECT_EQ (release.getHeight(), 245);
    EXPECT_FALSE (release.buildLabel.isVisible());
    EXPECT_EQ (release.exportButton.getButtonText(), "Export diagnostics");
    EXPECT_NE (release.logo, nullptr) << "the built-in logo parses";
    EXPECT_TRUE (release.yearLabel.getText().endsWith (" Keldane"));

    juce::StringArray opened;
    // opener is global: replacing it records paths instead of opening them, and it is cleared
    // afterwards so later tests do not see it. The click is handled asynchronously, so the test
    // pumps until a path arrives.
    keldane::platform::opener() = [&] (const juce::String& what) { opened.add (what); return true; };
    release.webLink.triggerClick();
    EXPECT_TRUE (pumpMessages (1000, [&] { return ! opened.isEmpty(); }));
    keldane::platform::opener() = {};
    EXPECT_EQ (opened, juce::StringArray (info.websiteUrl)) << "the web link opens the maker's site";

    info.configuration = "Debug";
    info.gitDirty = true;
    // A null processor hides the export button.
    keldane::AboutPanel debug (info, nullptr, {});
    EXPECT_EQ (debug.getHeight(), 260);
    // gitDirty marks the hash with a '*'.
    EXPECT_TRUE (debug.buildLabel.getText().startsWith ("commit abc*   built "));
    EXPECT_FALSE (debug.exportButton.isVisible()) << "no processor, no export";

    int closed = 0;
    debug.onClose = [&] { ++closed; };
    // Escape is handled and calls onClose once. Other keys are not handled.
    EXPECT_TRUE (debug.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (debug.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closed, 1);
}

// The processor keeps its data under a fresh temporary folder, and the editor is created by the
// processor. TearDown destroys the editor before the processor. It then makes the folder writable
// again, recursively, before deleting it.
struct Diagnostics : ::testing::Test
{
    juce::File folder = juce::File::createTempFile ("zrdiag");
    std::unique_ptr<ZorProcessor> processor;
    std::unique_ptr<ZorEditor> editor;

    void SetUp() override
    {
        folder.createDirectory();
        processor = std::make_unique<ZorProcessor> (folder.getChildFile ("data"));
        editor.reset (dynamic_cast<ZorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }
};

TEST_F (Diagnostics, ReportNameLayoutAndLineEnds)
{
    // JUCE's Time counts months from zero, so the month passed as 9 appears as 10 in the name. The
    // time parts are joined by dots.
    EXPECT_EQ (ZorEditor::diagnosticsFileName (juce::Time (2026, 9, 8, 10, 22, 40)), "Zorelle Ririv diagnostics 2026-10-08 10.22.40.txt");

    // Logging slotCount + 12 lines overflows the ring, so lostCount is above zero and the export
    // must state how many entries were dropped.
    for (int i = 0; i < (int) keldane::DiagLog::Ring::slotCount + 12; ++i)
        processor->diag.logf ("line %d", i);
    const auto file = editor->exportDiagnosticsTo (folder);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("Zorelle Ririv diagnostics "));

    const auto text = file.loadFileAsString();
    const auto header = processor->diagnosticsHeader();
    const auto dropped = "(" + juce::String (processor->diag.lostCount()) + " earlier entries dropped)";
    EXPECT_GT (processor->diag.lostCount(), 0);
    // The header's "Generated:" line is the clock at export, a moment before this one.
    const auto withoutGeneratedLine = [] (const juce::String& s)
    {
        // Removes everything from "Generated: " through the following newline; a string without
        // that line is returned unchanged.
        const int at = s.indexOf ("Generated: ");
        return at < 0 ? s : s.substring (0, at) + s.substring (s.indexOfChar (at, '\n') + 1);
    };
    // The expected layout is the header, a newline, the dropped-count line, a blank line, and then
    // the kept entries.
    EXPECT_TRUE (withoutGeneratedLine (text).startsWith (withoutGeneratedLine (header) + "\n" + dropped + "\n\n")) << text.substring (0, 400);
    // Only '\n' line ends are allowed, and the text must end with one.
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.endsWithChar ('\n'));
}

TEST_F (Diagnostics, UnwritableFolderAlertsExportFailed)
{
    // A "folder" below a plain file can't be written, whatever rights the tests run with.
    const auto plainFile = folder.getChildFile ("not-a-folder");
    plainFile.replaceWithText ("x");
    const auto locked = plainFile.getChildFile ("reports");

    // On failure the export returns an empty File and posts an alert. find walks the whole editor
    // tree and keeps the last Dialog it meets.
    EXPECT_EQ (editor->exportDiagnosticsTo (locked), juce::File());
    pumpMessages (30);
    keldane::Dialog* alert = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        if (auto* d = dynamic_cast<keldane::Dialog*> (&c))
            alert = d;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*editor);
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitle(), "Export failed");
}

TEST (UserManual, PrivateCopyComparedByContent)
{
    auto base = juce::File::createTempFile ("zrmanual");
    base.createDirectory();
    // privateFolder creates a per-user folder under base, and its mode must allow only the owner:
    // 0700.
    const auto folder = keldane::userManual::privateFolder (base);
    ASSERT_NE (folder, juce::File());
    struct stat info {};
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    const char pdf[] = "%PDF-1.4 ours";
    const auto copy = folder.getChildFile ("Zorelle Ririv - User Manual.pdf");
    // The planted file has the same length as the real content, so writeCopy must compare bytes,
    // not sizes, and rewrite the file.
    copy.replaceWithText ("%PDF-1.4 evil", false, false, nullptr); // same size, other bytes
    ASSERT_EQ (copy.getSize(), (juce::int64) sizeof (pdf) - 1);
    EXPECT_EQ (keldane::userManual::writeCopy (folder, "Zorelle Ririv", pdf, sizeof (pdf) - 1), copy);
    EXPECT_EQ (copy.loadFileAsString(), "%PDF-1.4 ours") << "a same-sized stranger is rewritten";

    // A folder planted as a link is refused.
    auto other = juce::File::createTempFile ("zrmanual-other");
    other.createDirectory();
    auto planted = juce::File::createTempFile ("zrmanual-base");
    planted.createDirectory();
    // Puts a symbolic link to another folder at the per-user child name. privateFolder must refuse
    // it and return an empty File.
    other.createSymbolicLink (planted.getChildFile ("keldane-" + juce::String ((int) getuid())), true);
    EXPECT_EQ (keldane::userManual::privateFolder (planted), juce::File());

    for (auto* f : { &base, &other, &planted })
        f->deleteRecursively();
}

TEST (UserManual, OpensTheBuiltInCopyThroughTheDesktopOpener)
{
    juce::StringArray opened;
    keldane::platform::opener() = [&] (const juce::String& what) { opened.add (what); return true; };
    const char pdf[] = "%PDF-1.4";
    // open writes the copy into the private folder and passes its path to the opener. The name is
    // the product name followed by " - User Manual.pdf".
    EXPECT_TRUE (keldane::userManual::open ("Zorelle Ririv Test", pdf, sizeof (pdf) - 1));
    ASSERT_EQ (opened.size(), 1);
    const juce::File copy (opened[0]);
    EXPECT_EQ (copy.getFileName(), "Zorelle Ririv Test - User Manual.pdf");
    EXPECT_FALSE (copy.hasFileExtension ("sh"));
    EXPECT_EQ (copy.loadFileAsString(), "%PDF-1.4");
    copy.deleteFile();
    // No data, or zero bytes, makes open fail.
    EXPECT_FALSE (keldane::userManual::open ("Zorelle Ririv Test", nullptr, 0));
    keldane::platform::opener() = {};
}
} // namespace

#include "ui/standalone/StandaloneOnly.h"

namespace
{
TEST (StandaloneOnly, InertWithoutAStandaloneDevice)
{
    juce::Component parent;
    parent.setSize (400, 300);
    // With no standalone device, showAudioSettings adds no child and returns false, and the
    // warning stays empty and hidden.
    EXPECT_FALSE (keldane::showAudioSettings (&parent));
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    keldane::MutedInputWarning warning;
    EXPECT_TRUE (warning.shownText().isEmpty());
    EXPECT_FALSE (warning.isVisible());
}

TEST (StandaloneOnly, WarningFollowsMuteAndSilentInput)
{
    // The bridge is a singleton whose fields are set for this test. Assigning {} at the end resets
    // them so other tests start without them.
    auto& bridge = keldane::StandaloneBridge::get();
    bool silent = false;
    bridge.deviceManager = [] (int, int, bool) { return std::make_unique<juce::Component>(); };
    bridge.inputSilent = [&] { return silent; };
    bridge.maxInputChannels = 2;
    {
        keldane::MutedInputWarning warning;
        EXPECT_TRUE (warning.shownText().isEmpty());
        bridge.muteInput = true;
        warning.refresh();
        // With input muted, the warning shows the muted text.
        EXPECT_EQ (warning.shownText(), "Input muted - click for audio settings");
        bridge.muteInput = false;
        silent = true;
        warning.refresh();
        EXPECT_EQ (warning.shownText(), "No audio input - click for audio settings");
        bridge.maxInputChannels = 0;
        warning.refresh();
        // With no input channels, no warning shows, even while the input reads as silent.
        EXPECT_TRUE (warning.shownText().isEmpty());
    }
    bridge = {};
}
} // namespace
