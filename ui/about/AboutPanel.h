#pragma once
// The about card: the maker's logo, the product name, its display version, a build line
// for development builds, the maker's web address, the copyright line and an export
// button (diagnostics, or machine information when no diagnostics action is given).
//
//   keldane::showAbout (editor.dialogContainer(), &processor, [&] { editor.exportDiagnostics(); });
//
// Closes by its cross, by Escape or by a click outside the card.

#include "plugin/BuildInfo.h"
#include "ui/kit/Dialog.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
class AboutPanel : public juce::Component
{
public:
    AboutPanel (const BuildInfo& info, const juce::AudioProcessor* processor, std::function<void()> onExportDiagnostics);
    ~AboutPanel() override;

    void applyTheme();
    void exportInfo();

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    static juce::String copyrightLine();

    std::function<void()> onClose;
    std::function<void()> onExportDiagnostics;

    BuildInfo info;
    const juce::AudioProcessor* processor = nullptr;
    bool showBuildLine = false;
    std::unique_ptr<juce::Drawable> logo;
    juce::Rectangle<int> logoArea, trademarkArea;
    juce::Label productLabel, versionLabel, buildLabel, yearLabel;
    juce::HyperlinkButton webLink;
    GlyphCloseButton closeButton;
    juce::TextButton exportButton;
    std::unique_ptr<juce::FileChooser> chooser;
};

void showAbout (juce::Component* parent, const juce::AudioProcessor* processor, std::function<void()> onExportDiagnostics);
} // namespace keldane
