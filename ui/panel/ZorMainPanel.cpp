/*
 * Builds the product's main panel from the layout document and wires its parts to the processor.
 * The constructor registers the product factories and loads the layout. It then finds elements by
 * name to bind knobs and mode buttons to parameters, drive the needle from the VU client, and set
 * focus order and sorting layers. A 60 ms timer picks the single value readout to show, from the
 * pressed knob or one hovered long enough. Parameter watchers refresh readouts and the button
 * selection when values change elsewhere. The destructor removes the listeners, look-and-feel and
 * dev commands the panel added.
 */
#include "ui/panel/ZorMainPanel.h"

#include "plugin/DevCommands.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/TestId.h"
#include "ui/kit/TextWidth.h"
#include "ui/panel/FocusRing.h"
#include "ui/panel/ProductFactories.h"
#include "ui/panel/ProductWidgets.h"

#include "gantrix_packedassets/DefaultSource.h"
#include "kd_ui_loader/HostChord.h"
#include "kd_ui_loader/PackedAssetImageLoader.h"


namespace zor
{
using keldane::e2e::DevCommands;
using keldane::e2e::setTestId;

namespace
{
constexpr int kTickMs = 60;
constexpr int kHoverShowMs = 339; // shown on the seventh tick after the first that saw the mouse there
constexpr int kInOutRadioGroup = 222;

const char* const kDevCommandNames[] = { "alt-click", "readouts" };
} // namespace

const juce::Rectangle<int>& ZorMainPanel::kTooltipAreaBounds()
{
    static const juce::Rectangle<int> bounds { 776, 293, 590, 166 };
    return bounds;
}

//==============================================================================
ZorMainPanel::ValueReadout::ValueReadout()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setOpaque (false);
}

// Splits a text into single-digit pieces and runs of other characters, so "-3.5 dB" gives -, 3, .,
// 5 and " dB".
std::vector<ZorMainPanel::ValueReadout::Piece> ZorMainPanel::ValueReadout::pieces (const juce::String& s)
{
    std::vector<Piece> out;
    juce::String run;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            if (run.isNotEmpty())
                out.push_back ({ run, false });
            run.clear();
            out.push_back ({ juce::String::charToString (c), true });
        }
        else
        {
            run += juce::String::charToString (c);
        }
    }
    if (run.isNotEmpty())
        out.push_back ({ run, false });
    return out;
}

float ZorMainPanel::ValueReadout::digitSlot() const
{
    // The widest of the ten digits in the readout font. Every digit gets this slot, so a number
    // keeps its width while its digits change.
    float widest = 0.0f;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max (widest, keldane::textWidth (font, juce::String::charToString (d)));
    return widest;
}

float ZorMainPanel::ValueReadout::width (const juce::String& s) const
{
    float w = 0.0f;
    const float slot = digitSlot();
    for (const auto& piece : pieces (s))
        w += piece.isDigit ? slot : keldane::textWidth (font, piece.text);
    return w;
}

void ZorMainPanel::ValueReadout::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff101010));
    g.setFont (font);
    const float slot = digitSlot();
    // Right-aligns the text inside 4 px insets on both sides. In a 60 px readout, a 40 px text
    // starts at 4 + 52 − 40 = 16.
    float x = 4.0f + std::max (0.0f, (float) getWidth() - 8.0f) - width (text);
    for (const auto& piece : pieces (text))
    {
        const float w = piece.isDigit ? slot : keldane::textWidth (font, piece.text);
        g.drawText (piece.text, juce::Rectangle<float> (x, 0.0f, w, (float) getHeight()),
                    piece.isDigit ? juce::Justification::centred : juce::Justification::centredLeft, false);
        x += w;
    }
}

//==============================================================================
ZorMainPanel::ParamWatcher::ParamWatcher (juce::AudioProcessorParameter* p, std::function<void()> cb)
    : parameter (p), callback (std::move (cb))
{
    // A null parameter leaves the watcher without a listener, so it never calls back.
    if (parameter != nullptr)
        parameter->addListener (this);
}

ZorMainPanel::ParamWatcher::~ParamWatcher()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    // Any update still queued is dropped together with the listener.
    cancelPendingUpdate();
}

bool ZorMainPanel::SpaceFires::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* button = dynamic_cast<juce::Button*> (origin);
    const int code = key.getKeyCode();
    // Only Return and Space on an enabled button are consumed, as a click; every other key goes on
    // to other listeners.
    if (button == nullptr || ! button->isEnabled() || (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey))
        return false;
    button->triggerClick();
    return true;
}

// The guard's predicate starts as the loader's host-chord test, and hostChordListener can replace
// it.
ZorMainPanel::HostChordGuard::HostChordGuard() : isHostChord (&KeldaneDigital::UILoading::isHostChord) {}

void ZorMainPanel::ModeButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Nothing but the focus ring is drawn here, and only while focusRingVisible allows it.
    if (focusRingVisible (b))
        drawFocusRing (g, b.getLocalBounds().toFloat());
}

//==============================================================================
ZorMainPanel::ZorMainPanel (ZorProcessor& p, const TooltipStore& t)
    : processor (p),
      tooltips (t),
      modeLookAndFeel (std::make_unique<ModeButtonLookAndFeel>()),
      spaceFires (std::make_unique<SpaceFires>()),
      hostChordGuard (std::make_unique<HostChordGuard>()),
      imageLoader (std::make_unique<KeldaneDigital::UILoading::PackedAssetImageLoader> (gx::packedassets::createDefaultSource())),
      uiLoader (*this, *imageLoader),
      sortingLayers (*this),
      attachments (p.parameters),
      vu (p.meters)
{
    const auto& s = processor.state;
    keldane::VuConfig meterConfig;
    // The meter range is shifted by the reference offset, and the integration time is turned from
    // ms into a rise time in seconds. For example, meterMinDb −20 with an offset of 4 gives minDb
    // −24, and 300 ms gives 0.3 s.
    meterConfig.minDb = s.meterMinDb.value - s.meterRefOffsetDb.value;
    meterConfig.maxDb = s.meterMaxDb.value - s.meterRefOffsetDb.value;
    meterConfig.riseTime = s.meterIntegrationMs.value / 1000.0f;
    meterConfig.rateHz = s.meterRefreshHz.value;
    vu.setConfig (meterConfig);

    setOpaque (false);
    setSize (2430, 950);

    // Factories must be registered before loadUI, so the layout's KNOBS, VU and BUTTONS elements
    // are built as the product's widgets.
    uiLoader.registry.registerFactory<KeldaneKnobFactory> ("KNOBS", "raster");
    uiLoader.registry.registerFactory<ZorVuFactory> ("VU", "raster");
    uiLoader.registry.registerFactory<ZorButtonsFactory> ("BUTTONS", "raster");
    uiLoader.loadUI ("metadata.xml");

    // Wiring reads componentsByName, so it can only follow loadUI.
    wireKnobs();
    wireModeButtons();

    if (auto it = uiLoader.componentsByName.find ("Needle VU"); it != uiLoader.componentsByName.end())
        needle = dynamic_cast<ZorNeedle*> (it->second);
    // Puts a found needle at rest; without a needle the call does nothing.
    setNeedleRatio (0.0f);

    if (auto it = uiLoader.componentsByName.find ("Background"); it != uiLoader.componentsByName.end() && it->second != nullptr)
        it->second->setAccessible (false);
    if (auto it = uiLoader.componentsByName.find ("Glass VU"); it != uiLoader.componentsByName.end() && it->second != nullptr)
    {
        auto* glass = it->second;
        glass->setTitle ("Input level");
        glass->setDescription (tooltips.description ("meter", "en"));
        setTestId (*glass, "meter");
        glass->setAccessible (true);
        glass->setInterceptsMouseClicks (true, false);
    }

    // The header must exist before presetScreen is taken from it and before applyFocusOrder gives
    // the preset screen focus number 1.
    headerStrip = std::make_unique<ZorHeader> (processor, *this, uiLoader, tooltips);
    presetScreen = &headerStrip->presetScreen();

    applyFocusOrder();
    applySortingLayers();

    // The tooltip area shares layer 102 with the readouts, above the glass at 101 and the other
    // elements at 100.
    tooltipArea.font = keldane::fonts::withHeight (keldane::fonts::sansMedium(), 46.0f);
    tooltipArea.colour = juce::Colour (0xff101010);
    tooltipArea.lineSpacing = -5.0f;
    tooltipArea.setBounds (kTooltipAreaBounds());
    sortingLayers.addAndMakeVisible (tooltipArea, 102);

    for (int i = 0; i < 3; ++i)
    {
        readouts[(size_t) i] = std::make_unique<ValueReadout>();
        // Readouts start hidden. Each one whose parameter exists gets a watcher, so its text
        // follows that parameter, and refreshReadout fills it at once.
        sortingLayers.addChildComponent (*readouts[(size_t) i], 102);
        if (auto* param = processor.parameters.getParameter (paramIds[(size_t) i]))
            readoutWatchers[(size_t) i] = std::make_unique<ParamWatcher> (param, [this, i] { refreshReadout (i); });
        refreshReadout (i);
    }

    startTimer (kTickMs);

    // onLevel is set before the VU timer starts, so the first tick already moves the needle.
    vu.onLevel = [this] (float level) { setNeedleRatio (skewNeedleToScale (level)); };
    vu.startTimerHz ((int) vu.getConfig().rateHz);

    registerDevCommands();
}

ZorMainPanel::~ZorMainPanel()
{
    stopTimer();
    for (size_t i = 0; i < 3; ++i)
        if (knobs[i] != nullptr && knobPresses[i] != nullptr)
            knobs[i]->removeMouseListener (knobPresses[i].get());

    // The dev commands capture this, so they are removed by name before the panel goes.
    for (auto* name : kDevCommandNames)
        DevCommands::instance().remove (name);

    if (modeGroup != nullptr)
        for (int i = 0; i < 3; ++i)
            if (auto* b = modeGroup->getButton (i))
            {
                b->removeKeyListener (spaceFires.get());
                b->removeMouseListener (hostChordGuard.get());
                // Each button's look-and-feel is cleared before modeLookAndFeel, owned by the
                // panel, is destroyed with the panel's members.
                b->setLookAndFeel (nullptr);
            }

    vu.stopTimer();
    vu.onLevel = nullptr;
}

//==============================================================================
void ZorMainPanel::wireKnobs()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto it = uiLoader.componentsByName.find (row.element);
        // A layout without this element, or with one that is not a slider, leaves knobs[i] null;
        // later code checks for that.
        auto* slider = it != uiLoader.componentsByName.end() ? dynamic_cast<juce::Slider*> (it->second) : nullptr;
        if (slider == nullptr)
            continue;

        knobs[i] = slider;
        knobPresses[i] = std::make_unique<KnobPress>();
        // Pressing a knob marks it pressed. With readouts enabled, it also counts the knob as
        // hovered past the delay and runs a tick at once, so its readout appears without waiting.
        knobPresses[i]->onDown = [this, i]
        {
            pressedKnob = (int) i;
            if (readoutsEnabled)
            {
                hoverShown = hoverKnob = (int) i;
                hoverMs = 0;
                timerCallback();
            }
        };
        // Release clears the press, and the tick then keeps the readout only while the hover rule
        // still shows it.
        knobPresses[i]->onUp = [this]
        {
            pressedKnob = -1;
            timerCallback();
        };
        // Nested children are listened to as well, so presses on any part of the knob count.
        slider->addMouseListener (knobPresses[i].get(), true);

        const juce::String id (row.parameterId);
        attachments.attach (*slider, id);
        attachments.mapComponent (*slider, id); // the host asks which parameter lies under the mouse
        // Alt-double-click returns the knob to the parameter's default, mapped from its normalised
        // value through the slider's proportion.
        if (auto* param = processor.parameters.getParameter (id))
            slider->setDoubleClickReturnValue (true, slider->proportionOfLengthToValue (param->getDefaultValue()),
                                               juce::ModifierKeys::altModifier);

        const auto description = tooltips.description (id, "en");
        // The tooltip key is stored under nodeProperty next to the English text itself.
        slider->getProperties().set (TooltipStore::nodeProperty(), id);
        slider->setTooltip (description);
        slider->setMouseClickGrabsKeyboardFocus (false);
        slider->setTitle (row.title);
        slider->setDescription (description);
        setTestId (*slider, id);
    }
}

void ZorMainPanel::wireModeButtons()
{
    auto it = uiLoader.componentsByName.find ("Buttons Buttons");
    modeGroup = it != uiLoader.componentsByName.end() ? dynamic_cast<KeldaneDigital::UILoading::RadioButtonGroup*> (it->second) : nullptr;
    if (modeGroup == nullptr)
        return;
    setTestId (*modeGroup, "modeButtons");

    static const char* const titles[] = { "In/Out", "Rec", "Mod" };
    static const char* const keys[] = { "inOut", "modeRec", "modeMod" };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = modeGroup->getButton (i);
        if (b == nullptr)
            continue;
        b->setTitle (titles[i]);
        b->setDescription (tooltips.description (keys[i], "en"));
        // Buttons take focus from the keyboard but not from clicks. Return and Space reach them
        // through spaceFires, and presses are checked for host chords by hostChordGuard.
        b->setWantsKeyboardFocus (true);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->setLookAndFeel (modeLookAndFeel.get());
        b->addKeyListener (spaceFires.get());
        b->addMouseListener (hostChordGuard.get(), false);
    }

    if (auto* inOut = modeGroup->getButton (0))
    {
        // The in/out button gets its own radio group id, toggles on click, and maps to the inOut
        // parameter.
        inOut->setRadioGroupId (kInOutRadioGroup);
        inOut->setClickingTogglesState (true);
        inOut->onClick = [this] { toggleInOut(); };
        inOut->getProperties().set (TooltipStore::nodeProperty(), "inOut");
        inOut->setTooltip (tooltips.description ("inOut", "en"));
        setTestId (*inOut, "inOut");
        attachments.mapComponent (*inOut, "inOut");
    }

    for (const auto& row : modeRows)
        if (auto* b = modeGroup->getButton (row.button))
        {
            // Each mode row's button selects its mode, and all of them map to the mode parameter.
            b->onClick = [this, &row] { selectMode (row); };
            b->getProperties().set (TooltipStore::nodeProperty(), row.tooltipKey);
            b->setTooltip (tooltips.description (row.tooltipKey, "en"));
            setTestId (*b, row.tooltipKey);
            attachments.mapComponent (*b, "mode");
        }

    // The watchers keep the selected button in step when inOut or mode change outside the panel,
    // and the call after them sets the first selection.
    inOutWatcher = std::make_unique<ParamWatcher> (processor.parameters.getParameter ("inOut"), [this] { refreshButtonDisplay(); });
    modeWatcher = std::make_unique<ParamWatcher> (processor.parameters.getParameter ("mode"), [this] { refreshButtonDisplay(); });
    refreshButtonDisplay();
}

float ZorMainPanel::rawValue (const juce::String& id, float fallback) const
{
    auto* value = processor.parameters.getRawParameterValue (id);
    // An unknown id returns the fallback instead of failing.
    return value != nullptr ? value->load() : fallback;
}

void ZorMainPanel::setParameter (const juce::String& id, float plainValue)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
    if (param == nullptr)
        return;
    // Wrapping one set in begin and end makes the change a single gesture for the host. The plain
    // value is converted to 0…1 first, and ids that are not ranged parameters are ignored.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    param->endChangeGesture();
}

void ZorMainPanel::toggleInOut()
{
    // A press the guard flagged as a host chord changes no parameter. The flag is cleared and the
    // selection redrawn from the parameters, taking back the toggle the click made.
    if (hostChordGuard->lastDownWasHostChord)
    {
        hostChordGuard->lastDownWasHostChord = false;
        refreshButtonDisplay();
        return;
    }
    // Not undoable: the state records gestures of undoable parameters only.
    setParameter ("inOut", rawValue ("inOut", 0.0f) > 0.5f ? 0.0f : 1.0f);
}

void ZorMainPanel::selectMode (const ModeRow& row)
{
    auto* b = modeGroup != nullptr ? modeGroup->getButton (row.button) : nullptr;
    // Only the button turning on acts; a click that leaves it off, or a missing button, does
    // nothing.
    if (b == nullptr || ! b->getToggleState())
        return;
    if (hostChordGuard->lastDownWasHostChord)
    {
        hostChordGuard->lastDownWasHostChord = false;
        refreshButtonDisplay();
        return;
    }
    // Mode and inOut change inside one transaction named by the row's stepName, so choosing a mode
    // also switches processing in as one step.
    processor.state.beginTransaction (row.stepName);
    setParameter ("mode", row.mode);
    setParameter ("inOut", 1.0f);
    processor.state.commitTransaction();
}

void ZorMainPanel::refreshButtonDisplay()
{
    if (modeGroup == nullptr)
        return;
    const bool in = rawValue ("inOut", 0.0f) > 0.5f;
    // Index 0 is the in/out button, shown when processing is out. When it is in, mode m selects
    // button m + 1, so mode 1 gives index 2.
    const int index = in ? (int) rawValue ("mode", 0.0f) + 1 : 0;
    modeGroup->setSelectedButtonIndex (index);
}

int ZorMainPanel::buttonDisplayIndex() const
{
    return modeGroup != nullptr ? modeGroup->getSelectedButtonIndex() : -1;
}

//==============================================================================
float ZorMainPanel::needleRatio() const
{
    return needle != nullptr ? needle->ratio : 0.0f;
}

void ZorMainPanel::setNeedleRatio (float r)
{
    if (needle == nullptr)
        return;
    needle->ratio = juce::jlimit (0.0f, 1.0f, r);
    needle->repaint();
}

float ZorMainPanel::needleXForRatio (float r) const
{
    if (needle == nullptr)
        return 0.0f;
    // Interpolates between the sprite's two stops in panel coordinates. A needle at x 100 with
    // stops 10 and 90 puts ratio 0.5 at 150.
    return (float) needle->getX() + needle->leftX + (needle->rightX - needle->leftX) * juce::jlimit (0.0f, 1.0f, r);
}

//==============================================================================
void ZorMainPanel::applyFocusOrder()
{
    // Focus numbers run from 1, and null components are skipped without using a number. The order
    // is preset screen, Button1 to Button7, the three mode buttons, then the knobs.
    int order = 1;
    auto give = [&order] (juce::Component* c)
    {
        if (c != nullptr)
            c->setExplicitFocusOrder (order++);
    };
    give (presetScreen);
    for (int i = 1; i <= 7; ++i)
        if (auto it = uiLoader.componentsByName.find ("Button" + juce::String (i) + " Buttons"); it != uiLoader.componentsByName.end())
            give (it->second);
    if (modeGroup != nullptr)
        for (int i = 0; i < 3; ++i)
            give (modeGroup->getButton (i));
    for (auto* k : knobs)
        give (k);
}

void ZorMainPanel::applySortingLayers()
{
    // Background goes to layer 0, Glass VU to 101, and every other non-null named element to 100.
    for (auto& [name, c] : uiLoader.componentsByName)
        if (c != nullptr)
            sortingLayers.setSortingLayer (*c, name == "Background" ? 0 : name == "Glass VU" ? 101 : 100);
    if (presetScreen != nullptr)
        sortingLayers.setSortingLayer (*presetScreen, 100);
}

//==============================================================================
juce::String ZorMainPanel::formatReadout (int i, float v) const
{
    // Drive shows its normalised value as ±12 dB with one decimal: 0.75 reads "6.0 dB" and 0 reads
    // "-12.0 dB".
    if (paramIds[(size_t) i] == "drive")
        return juce::String (v * 24.0f - 12.0f, 1) + " dB";
    // Other parameters format themselves, and an unknown id gives an empty text.
    if (auto* param = processor.parameters.getParameter (paramIds[(size_t) i]))
        return param->getText (v, 1024);
    return {};
}

void ZorMainPanel::refreshReadout (int i)
{
    if (i < 0 || i > 2)
        return;
    auto* readout = readouts[(size_t) i].get();
    auto* k = knobs[(size_t) i];
    if (readout == nullptr || k == nullptr)
        return;

    if (auto* param = processor.parameters.getParameter (paramIds[(size_t) i]))
    {
        readout->text = formatReadout (i, param->getValue());
        // The texts at both ends of the range are kept so the width can cover them.
        readout->extremes = { formatReadout (i, 0.0f), formatReadout (i, 1.0f) };
    }

    // Sizing needs the product's look-and-feel for the font, and a parent; without them the old
    // bounds stay.
    if (auto* lf = dynamic_cast<ZorMenuLookAndFeel*> (&getLookAndFeel()); lf != nullptr && getParentComponent() != nullptr)
    {
        readout->font = lf->readoutFont();
        float widest = readout->width (readout->text);
        for (const auto& e : readout->extremes)
            widest = std::max (widest, readout->width (e));
        // The width is the widest of the current and both end texts, plus 8 px for paint's insets,
        // so the readout does not resize as the value moves.
        const int w = (int) std::ceil (widest) + 8;
        const int h = juce::roundToInt (readout->font.getHeight());
        // The readout is centred under the knob's centre shifted by kRingOffsetX[i], with its top
        // 14 px above the knob's bottom. An empty width gives empty bounds.
        readout->setBounds (w > 0 ? juce::Rectangle<int> (k->getX() + k->getWidth() / 2 + kRingOffsetX[(size_t) i] - w / 2,
                                                          k->getBottom() - 14, w, h)
                                  : juce::Rectangle<int>());
    }
    readout->repaint();
}

juce::String ZorMainPanel::readoutText (int index) const
{
    return index >= 0 && index < 3 && readouts[(size_t) index] != nullptr ? readouts[(size_t) index]->text : juce::String();
}

void ZorMainPanel::layoutReadouts()
{
    for (int i = 0; i < 3; ++i)
        refreshReadout (i);
}

void ZorMainPanel::applyReadoutVisible (int index, bool visible)
{
    // Does nothing when the index is out of range, the readout is missing, or its visibility is
    // already as asked.
    if (index < 0 || index > 2 || readouts[(size_t) index] == nullptr || readoutVisible[(size_t) index] == visible)
        return;
    readoutVisible[(size_t) index] = visible;
    // The readout is refreshed before it shows, so it never appears with an old text or size.
    if (visible)
        refreshReadout (index);
    readouts[(size_t) index]->setVisible (visible);
}

void ZorMainPanel::showReadoutsForPreview()
{
    // The timer stops so its hover rule cannot hide the readouts shown here.
    stopTimer();
    readoutsEnabled = true;
    for (int i = 0; i < 3; ++i)
        applyReadoutVisible (i, true);
}

void ZorMainPanel::showReadoutNow (int index)
{
    if (! readoutsEnabled)
        return;
    // Marks the knob as hovered and shown, then runs a tick at once. That tick keeps it shown only
    // if the mouse is over that knob; otherwise it resets hoverShown and only a pressed knob's
    // readout stays.
    hoverShown = hoverKnob = index;
    hoverMs = 0;
    timerCallback();
}

juce::Component* ZorMainPanel::readoutComponent (int index) const
{
    return index >= 0 && index < 3 ? readouts[(size_t) index].get() : nullptr;
}

void ZorMainPanel::setValueReadoutsEnabled (bool enabled)
{
    if (enabled == readoutsEnabled)
        return;
    // Disabling hides every readout at once; enabling shows nothing until a tick or a press picks
    // one.
    readoutsEnabled = enabled;
    if (! enabled)
        for (int i = 0; i < 3; ++i)
            applyReadoutVisible (i, false);
}

int ZorMainPanel::knobIndexUnderMouse() const
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Touch input has no hover, so it never selects a knob.
    if (source.isTouch())
        return -1;
    // Walks up from the component under the mouse to the panel, so a knob's child counts as the
    // knob.
    for (auto* c = source.getComponentUnderMouse(); c != nullptr && c != this; c = c->getParentComponent())
        for (size_t i = 0; i < knobs.size(); ++i)
            if (knobs[i] != nullptr && c == knobs[i])
                return (int) i;
    return -1;
}

void ZorMainPanel::timerCallback()
{
    if (! readoutsEnabled)
    {
        hoverShown = hoverKnob = -1;
        hoverMs = 0;
        for (int i = 0; i < 3; ++i)
            applyReadoutVisible (i, false);
        return;
    }

    // The values of before run 0, 60, …, 360 on the ticks after the mouse arrives, and the first
    // one above 339 shows the readout. Leaving a knob or moving to another restarts the count and
    // hides the hover readout.
    const int k = knobIndexUnderMouse();
    if (k == hoverKnob)
    {
        const int before = hoverMs;
        hoverMs += kTickMs;
        if (k == -1)
            hoverShown = -1;
        else if (hoverShown == -1 && before > kHoverShowMs)
            hoverShown = k;
    }
    else
    {
        hoverKnob = k;
        hoverMs = 0;
        hoverShown = -1;
    }

    // The pressed knob and the hovered one can differ; the higher index wins, and at most one
    // readout is visible.
    const int show = std::max (pressedKnob, hoverShown);
    for (int i = 0; i < 3; ++i)
        applyReadoutVisible (i, i == show);
}

juce::MouseListener* ZorMainPanel::hostChordListener (std::function<bool (const juce::ModifierKeys&)> fn)
{
    // Replaces the host-chord test and returns the same guard the mode buttons listen through.
    hostChordGuard->isHostChord = std::move (fn);
    return hostChordGuard.get();
}

void ZorMainPanel::resized()
{
    // The layout is reapplied, the tooltip area reset to its fixed rectangle, and the readouts
    // repositioned because they follow their knobs' bounds.
    uiLoader.applyLayout();
    tooltipArea.setBounds (kTooltipAreaBounds());
    layoutReadouts();
}

//==============================================================================
void ZorMainPanel::registerDevCommands()
{
    auto& registry = DevCommands::instance();

    // In-process only: nothing outside the program can reach this table.
    registry.add ("alt-click", [this] (const juce::String& id) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (id == rows[i].parameterId && knobs[i] != nullptr)
            {
                auto* k = knobs[i];
                const auto now = juce::Time::getCurrentTime();
                const auto centre = k->getLocalBounds().getCentre().toFloat();
                // Builds an alt-modified press at the knob's centre and passes it straight to the
                // knob's mouseDown, not through desktop dispatch.
                const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys (juce::ModifierKeys::altModifier),
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                          juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                          juce::MouseInputSource::defaultTiltY, k, k, now, centre, now, 1, false);
                k->mouseDown (e);
                return DevCommands::Reply { true, {} };
            }
        // An id that matches no wired knob returns failure, with the id in the reply.
        return DevCommands::Reply { false, "unknown knob: " + id };
    });

    registry.add ("readouts", [this] (const juce::String& arg) {
        // "press" acts like pressing knob 0, and "release" clears the press and hover. Any
        // argument then gets a reply with the enabled flag and the count of visible readouts, such
        // as "enabled=1 visible=1".
        if (arg == "press")
        {
            pressedKnob = 0;
            if (readoutsEnabled)
            {
                hoverShown = hoverKnob = 0;
                hoverMs = 0;
                timerCallback();
            }
        }
        else if (arg == "release")
        {
            pressedKnob = hoverShown = hoverKnob = -1;
            timerCallback();
        }
        int visible = 0;
        for (bool v : readoutVisible)
            visible += v ? 1 : 0;
        return DevCommands::Reply { true, "enabled=" + juce::String (readoutsEnabled ? 1 : 0) + " visible=" + juce::String (visible) };
    });
}
} // namespace zor
