/*
 * Builds and shows the about card. The constructor fills the labels from the build information and
 * decides which rows exist. applyTheme sets fonts and colours and reloads the recoloured logo,
 * resized stacks the rows down a centred column, and paint draws the logo and trademark line into
 * the areas that resized recorded. showAbout wraps the card in a modal overlay and sends the
 * cross, Escape and the overlay's dismiss callback through onClose, which ends the overlay's modal
 * state. The export button exists only with a processor, and either runs the given diagnostics
 * action or saves a machine information report through an asynchronous file chooser.
 */
#include "ui/about/AboutPanel.h"

#include "ui/header/OpenForUser.h"

#include "ui/kit/TestId.h"

#include "BinaryData.h"

namespace keldane
{
namespace
{
// The colour in the embedded logo that applyTheme replaces with the dimmed text colour, so the
// logo follows the theme.
constexpr juce::uint32 kLogoInk = 0xff040606;

// Shared label setup: centred, no border, clicks pass through to the card, and the lcOwnFont
// property is set on each label.
void styleLabel (juce::Label& l)
{
    l.setJustificationType (juce::Justification::centred);
    l.setBorderSize ({});
    l.setInterceptsMouseClicks (false, false);
    l.getProperties().set ("lcOwnFont", true);
}
} // namespace

// The year is read from the clock each time this is called, not fixed when the program is built.
juce::String AboutPanel::copyrightLine()
{
    return juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (juce::Time::getCurrentTime().getYear()) + " Keldane";
}

AboutPanel::AboutPanel (const BuildInfo& buildInfo, const juce::AudioProcessor* p, std::function<void()> onExport)
    : onExportDiagnostics (std::move (onExport)), info (buildInfo), processor (p)
{
    // The build line shows only for non-Release builds with a known commit; an empty hash or
    // "unknown" hides it.
    showBuildLine = info.configuration != "Release" && info.gitHash.isNotEmpty() && info.gitHash != "unknown";

    productLabel.setText (info.product, juce::dontSendNotification);
    versionLabel.setText (info.displayVersion(), juce::dontSendNotification);
    // An asterisk follows the hash when gitDirty is set.
    buildLabel.setText ("commit " + info.gitHash + (info.gitDirty ? "*" : "") + "   built " + info.timestamp, juce::dontSendNotification);
    yearLabel.setText (copyrightLine(), juce::dontSendNotification);
    exportButton.setButtonText ("Export machine info");
    // The cross never takes keyboard focus, so focus stays on the card and Escape still reaches
    // keyPressed after a click.
    closeButton.setMouseClickGrabsKeyboardFocus (false);
    closeButton.setWantsKeyboardFocus (false);

    e2e::setTestId (*this, "dialog");
    setWantsKeyboardFocus (true);

    for (auto* l : { &productLabel, &versionLabel, &buildLabel, &yearLabel })
        styleLabel (*l);
    addAndMakeVisible (productLabel);
    addAndMakeVisible (versionLabel);
    if (showBuildLine)
        addAndMakeVisible (buildLabel);

    webLink.setButtonText (juce::URL (info.websiteUrl).getDomain());
    // Opened through the desktop opener like every other address (and no juce::URL is
    // copied into the button: copying one with empty post data is undefined in JUCE 7.0.5).
    webLink.onClick = [url = info.websiteUrl] { platform::openForUser (url); };
    webLink.setJustificationType (juce::Justification::centred);
    // Added hidden, then shown only when a website address exists; resized still reserves its
    // strip either way.
    addChildComponent (webLink);
    webLink.setVisible (info.websiteUrl.isNotEmpty());

    addAndMakeVisible (yearLabel);

    // onClose is assigned by showAbout after launch; until then, or without showAbout, the cross
    // does nothing.
    closeButton.onClick = [this] { if (onClose) onClose(); };
    e2e::setTestId (closeButton, "dialog.done");
    addAndMakeVisible (closeButton);

    // Without a processor there is no export button at all, and resized leaves out its slot.
    if (processor != nullptr)
    {
        e2e::setTestId (exportButton, "about.export");
        if (onExportDiagnostics)
        {
            exportButton.setButtonText ("Export diagnostics");
            exportButton.onClick = [this] { onExportDiagnostics(); };
            exportButton.setTooltip ("Save a diagnostics report (build, host, session and the plugin's log) to a file");
        }
        else
        {
            exportButton.onClick = [this] { exportInfo(); };
            exportButton.setTooltip ("Save a debug report (host, OS, CPU, plugin build) to a file");
        }
        addAndMakeVisible (exportButton);
    }

    applyTheme();
    // The build row adds 15 px. The column's strips total 223 px without it and 238 px with it,
    // leaving 22 px below in both heights.
    setSize (380, showBuildLine ? 260 : 245);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::applyTheme()
{
    // Reloaded on every theme change because replaceColour edits the drawable in place: a logo
    // that was already recoloured no longer holds the ink colour, so a second recolour would find
    // nothing to replace.
    logo = juce::Drawable::createFromImageData (BinaryData::keldanelogo_svg, (size_t) BinaryData::keldanelogo_svgSize);
    const auto text = findColour (juce::Label::textColourId);
    const auto dim = text.withAlpha (0.55f);
    if (logo != nullptr)
        logo->replaceColour (juce::Colour (kLogoInk), dim);

    // Every font derives from the look-and-feel's label font, with only the height changed.
    const auto base = getLookAndFeel().getLabelFont (productLabel);
    productLabel.setFont (base.withHeight (22.0f));
    productLabel.setColour (juce::Label::textColourId, text);
    versionLabel.setFont (base.withHeight (13.0f));
    versionLabel.setColour (juce::Label::textColourId, dim);
    for (auto* l : { &buildLabel, &yearLabel })
    {
        l->setFont (base.withHeight (12.0f));
        l->setColour (juce::Label::textColourId, dim);
    }
    webLink.setFont (base.withHeight (12.0f), false, juce::Justification::centred);
    closeButton.setGlyphColour (text);
    // Removing the button colour lets the look-and-feel's own colour show through.
    exportButton.removeColour (juce::TextButton::buttonColourId);
    exportButton.setColour (juce::TextButton::textColourOffId, text);
    repaint();
}

// A new parent can bring a different look-and-feel, so the theme is reapplied. Focus is grabbed
// once the card is showing so that Escape works at once.
void AboutPanel::parentHierarchyChanged()
{
    applyTheme();
    if (isShowing())
        grabKeyboardFocus();
}

void AboutPanel::lookAndFeelChanged() { applyTheme(); }

bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is consumed; any other key returns false and passes on to the parents.
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onClose)
        onClose();
    return true;
}

void AboutPanel::resized()
{
    const int w = getWidth();
    closeButton.setBounds (w - 34, 10, 24, 24);
    // The column is inset 34 px on each side, and its width is clamped at zero for narrow cards.
    auto column = juce::Rectangle<int> (34, 0, juce::jmax (0, w - 68), getHeight());
    // take walks down the column and clamps each strip to the height that is left, so a short card
    // gives empty strips rather than negative ones. Takes whose result is unused are spacing.
    auto take = [&column] (int h) { return column.removeFromTop (juce::jmin (h, column.getHeight())); };
    take (26);
    logoArea = take (22);
    take (12);
    productLabel.setBounds (take (28));
    take (4);
    versionLabel.setBounds (take (18));
    if (showBuildLine)
        buildLabel.setBounds (take (15));
    take (22);
    webLink.setBounds (take (18));
    take (4);
    yearLabel.setBounds (take (15));
    take (6);
    // The trademark line uses almost the full card width (16 px insets) rather than the column,
    // placed at the column's current top; the next take reserves its 14 px.
    trademarkArea = { 16, column.getY(), w - 32, 14 };
    take (14);
    take (12);
    if (processor != nullptr)
    {
        const auto slot = take (22);
        // The button is 150×22, centred in the column. If the slot was clamped shorter than 22 px
        // it is raised by half the shortfall; e.g. a slot of 10 px raises it by 6.
        exportButton.setBounds (column.getX() + (column.getWidth() - 150) / 2, slot.getY() - (22 - slot.getHeight()) / 2, 150, 22);
    }
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    // The card chrome is painted first, so the logo and the trademark text draw on top of it.
    CardChrome::paint (g, *this, findColour (juce::ResizableWindow::backgroundColourId), text);
    if (logo != nullptr)
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    g.setColour (text.withAlpha (0.42f));
    g.setFont (getLookAndFeel().getLabelFont (productLabel).withHeight (11.5f));
    // One line, which may be squeezed horizontally to 90% before the text is cut.
    g.drawFittedText (info.product + " is a trademark of Keldane.", trademarkArea, juce::Justification::centred, 1, 0.9f);
}

void AboutPanel::exportInfo()
{
    // The report is built before the chooser opens and captured by value, so the callback never
    // reads the processor later.
    const auto report = machineInfoReport (processor);
    const auto initial = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                             .getChildFile (juce::File::createLegalFileName (info.product + "-machine-info.txt"));
    // Held as a member so the asynchronous dialog stays alive while it is open; a second export
    // replaces it.
    chooser = std::make_unique<juce::FileChooser> ("Export machine info", initial, "*.txt", true);
    juce::Component::SafePointer<AboutPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, report] (const juce::FileChooser& fc)
                          {
                              // The panel may close while the dialog is still open; nothing is
                              // written then.
                              if (safe == nullptr)
                                  return;
                              // A cancelled chooser gives an empty File. The text is written with
                              // CRLF line endings, not as Unicode and with no header bytes.
                              if (const auto file = fc.getResult(); file != juce::File())
                                  file.replaceWithText (report, false, false, "\r\n");
                          });
}

void showAbout (juce::Component* parent, const juce::AudioProcessor* processor, std::function<void()> onExportDiagnostics)
{
    // With no parent, nothing is shown.
    if (parent == nullptr)
        return;
    auto card = std::make_unique<AboutPanel> (buildInfo(), processor, std::move (onExportDiagnostics));
    // The raw pointer is taken before ownership moves into the overlay, so the close callbacks can
    // reach the panel.
    auto* panel = card.get();
    auto* overlay = DialogOverlay::launch (parent, std::move (card), { 0.65f, true }, {}, [panel] { if (panel->onClose) panel->onClose(); });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    // Ends the overlay's modal state with result 0. The SafePointer makes a call that arrives
    // after the overlay is deleted do nothing.
    panel->onClose = [safeOverlay]
    {
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
    };
}
} // namespace keldane
