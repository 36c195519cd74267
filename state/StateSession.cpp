// The host session chunk of keldane::State.

#include "State.h"

#include "BoundedTreeReader.h"
#include "VarConversion.h"

#include <cmath>

namespace keldane
{
namespace
{
const juce::Identifier schemaVersionId ("schemaVersion");
const juce::Identifier activeSlotId ("activeSlot");
const juce::Identifier initializedId ("initialized");
const juce::Identifier globalType ("GLOBAL");
const juce::Identifier slotFieldsType ("SLOT_FIELDS");
const juce::Identifier slotParamsType ("SLOT_PARAMS");
} // namespace

// Sections are written in the order they were added, each as a child named after the section. A
// reader runs only if that child is present in the chunk.
void State::addSessionSection (juce::Identifier name, std::function<void (juce::ValueTree&)> writer,
                               std::function<void (const juce::ValueTree&)> reader)
{
    sessionSections.push_back ({ std::move (name), std::move (writer), std::move (reader) });
}

// Sticky Session fields missing from the copies get their default written, so the chunk records
// them explicitly; per-slot ones are written only into initialized slots. The dev value names are
// then removed from every copy.
void State::writeDevValues (juce::ValueTree& global, std::vector<juce::ValueTree>& slotFields) const
{
    for (const auto& e : entries)
    {
        if (e.traits.scope != FieldScope::Session || ! e.traits.sticky)
            continue;

        if (e.traits.perSlot)
        {
            for (size_t i = 0; i < slotFields.size(); ++i)
                if (i < slotInitialized.size() && slotInitialized[i] && ! slotFields[i].hasProperty (e.key))
                    slotFields[i].setProperty (e.key, e.defaultValue, nullptr);
        }
        else if (! global.hasProperty (e.key))
        {
            global.setProperty (e.key, e.defaultValue, nullptr);
        }
    }

    for (const auto& name : devValueNames)
    {
        global.removeProperty (name, nullptr);
        for (auto& t : slotFields)
            t.removeProperty (name, nullptr);
    }
}

void State::writeSession (juce::MemoryBlock& out)
{
    const LockScope sl (*this);

    // Stores the live values into the active slot first, so the chunk carries the current
    // parameters.
    if (parameterState != nullptr)
        slotParamTrees[static_cast<size_t> (activeSlot)] = liveParams();

    juce::ValueTree root (sessionType());
    root.setProperty (schemaVersionId, schemaVersion, nullptr);
    root.setProperty (activeSlotId, activeSlot, nullptr);
    root.setProperty (initializedId, static_cast<int> (initializedMask()), nullptr);

    auto global = globalTree.createCopy();
    std::vector<juce::ValueTree> slots;
    for (const auto& t : slotFieldTrees)
        slots.push_back (t.createCopy());
    writeDevValues (global, slots);

    root.appendChild (global, nullptr);
    // The slot field trees are appended in slot order, and the reader matches them to slots by
    // that order.
    for (auto& t : slots)
        root.appendChild (t, nullptr);

    for (const auto& stored : slotParamTrees)
    {
        // Slots without parameters still get an empty holder, which keeps the i-th SLOT_PARAMS
        // child paired with slot i.
        juce::ValueTree holder (slotParamsType);
        if (stored.isValid())
            holder.appendChild (stored.createCopy(), nullptr);
        root.appendChild (holder, nullptr);
    }

    for (const auto& section : sessionSections)
    {
        juce::ValueTree child (section.name);
        if (section.writer)
            section.writer (child);
        root.appendChild (child, nullptr);
    }

    // The block's previous contents are replaced by the serialised tree.
    out.reset();
    juce::MemoryOutputStream stream (out, false);
    root.writeToStream (stream);
}

juce::ValueTree State::parseSession (const void* data, int size) const
{
    // A null pointer or a size of zero or less yields an invalid tree, as does a chunk whose root
    // is not of the session type.
    if (data == nullptr || size <= 0)
        return {};

    auto root = readTreeBounded (data, static_cast<std::size_t> (size));
    if (! root.isValid() || ! root.hasType (sessionType()))
        return {};
    return root;
}

// Needs a non-null parameterState; both callers check it. Children without a value or with an
// unknown id are left unchanged. For a range of 20 to 20000, "abc" becomes the live value and
// 50000 becomes 20000.
void State::sanitiseParameterTree (juce::ValueTree& params) const
{
    // Values from outside: a value that is not a finite number keeps the parameter's live value,
    // any other is clamped to the parameter's range.
    for (auto child : params)
    {
        if (! child.hasProperty ("value"))
            continue;

        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameterState->getParameter (child.getProperty ("id").toString()));
        if (param == nullptr)
            continue;

        const auto value = varToNumber (child.getProperty ("value"));
        const auto& range = param->getNormalisableRange();

        if (! value.has_value() || ! std::isfinite (*value))
            child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
        else
            child.setProperty ("value", juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *value), nullptr);
    }
}

bool State::readSession (const void* data, int size)
{
    // Applied at once on the thread the host called from, whichever it is: the parameter values,
    // the observers' work (the latency a mode switch reports) and the framework's own per-call
    // flags are then all touched by that one thread, never by the message thread meanwhile.
    auto root = parseSession (data, size);
    // An unreadable chunk returns false and leaves the state untouched.
    if (! root.isValid())
        return false;

    applySessionTree (std::move (root));
    return true;
}

// Loading records no history step. The migrator, when set, edits this tree in place for chunks
// older than the schema.
void State::applySessionTree (juce::ValueTree root)
{
    const LockScope sl (*this);

    const int storedVersion = varToInt (root.getProperty (schemaVersionId), schemaVersion);
    if (storedVersion < schemaVersion && sessionMigrator)
        sessionMigrator (storedVersion, root);

    if (auto global = root.getChildWithName (globalType); global.isValid())
        globalTree.copyPropertiesAndChildrenFrom (global, nullptr);

    const int slotCount = getSlotCount();
    int fieldOrdinal = 0;
    int paramOrdinal = 0;

    for (const auto& child : root)
    {
        if (child.hasType (slotFieldsType))
        {
            // Extra SLOT_FIELDS children beyond the slot count are counted but dropped. Slots
            // without a child keep their fields.
            if (fieldOrdinal < slotCount)
                slotFieldTrees[static_cast<size_t> (fieldOrdinal)].copyPropertiesAndChildrenFrom (child, nullptr);
            ++fieldOrdinal;
        }
        else if (child.hasType (slotParamsType))
        {
            // An empty holder leaves that slot's stored parameters as they were.
            if (paramOrdinal < slotCount && child.getNumChildren() > 0)
            {
                auto params = child.getChild (0).createCopy();
                // A parameter tree of another shape would replace the host parameters' own tree.
                const bool usable = parameterState == nullptr || params.hasType (parameterState->state.getType());
                if (usable)
                {
                    if (parameterState != nullptr)
                        sanitiseParameterTree (params);
                    slotParamTrees[static_cast<size_t> (paramOrdinal)] = params;
                }
            }
            ++paramOrdinal;
        }
    }

    // A chunk without "initialized" falls back to -1, which has every bit set and so marks all
    // slots initialized. Slot i reads bit i % 32.
    const auto mask = static_cast<std::uint32_t> (varToInt (root.getProperty (initializedId), -1));
    for (size_t i = 0; i < slotInitialized.size(); ++i)
        slotInitialized[i] = ((mask >> (i % 32)) & 1u) != 0;

    // Dev values are stripped after loading, so values from the chunk never persist for them.
    for (const auto& name : devValueNames)
    {
        globalTree.removeProperty (name, nullptr);
        for (auto& t : slotFieldTrees)
            t.removeProperty (name, nullptr);
    }

    // For example, a stored 7 with 4 slots becomes 3. The active slot is always marked
    // initialized.
    activeSlot = juce::jlimit (0, slotCount - 1, varToInt (root.getProperty (activeSlotId), 0));
    slotInitialized[static_cast<size_t> (activeSlot)] = true;

    // Unlike makeLiveParameters, nothing is pinned here, so shared parameters also take the
    // chunk's values. The copy keeps the stored tree and the live tree separate.
    if (parameterState != nullptr && slotParamTrees[static_cast<size_t> (activeSlot)].isValid())
        setLiveParams (slotParamTrees[static_cast<size_t> (activeSlot)].createCopy());

    for (const auto& section : sessionSections)
        if (auto child = root.getChildWithName (section.name); child.isValid() && section.reader)
            section.reader (child);

    refreshAllObservers();
}

// Sets only the values of the stored active slot's parameters, through setLiveValue, and touches
// no fields or slots. It returns false only for an unreadable chunk. It returns true without
// changes when there is no parameter state or the chunk is older than the schema, since no
// migrator is run here.
bool State::restoreParamsFromSession (const void* data, int size)
{
    const auto root = parseSession (data, size);
    if (! root.isValid())
        return false;

    const LockScope sl (*this);

    const int storedVersion = varToInt (root.getProperty (schemaVersionId), schemaVersion);
    if (parameterState == nullptr || storedVersion < schemaVersion)
        return true;

    const int slot = juce::jlimit (0, getSlotCount() - 1, varToInt (root.getProperty (activeSlotId), 0));
    int ordinal = 0;

    for (const auto& child : root)
    {
        if (! child.hasType (slotParamsType))
            continue;

        // The ordinal counts only SLOT_PARAMS children, matching the order writeSession wrote them
        // in.
        if (ordinal++ != slot)
            continue;

        if (child.getNumChildren() > 0)
        {
            for (const auto& entry : child.getChild (0))
            {
                if (! entry.hasProperty ("value"))
                    continue;

                auto* param = parameterState->getParameter (entry.getProperty ("id").toString());
                const auto value = varToNumber (entry.getProperty ("value"));
                if (param == nullptr || ! value.has_value() || ! std::isfinite (*value))
                    continue;

                const auto& range = param->getNormalisableRange();
                const auto plain = static_cast<float> (juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *value));
                // The value is clamped to the plain range, then normalised. For a range of 0 to
                // 10, a stored 5 becomes 0.5.
                setLiveValue (*param, juce::jlimit (0.0f, 1.0f, param->convertTo0to1 (plain)));
            }
        }
        // Only the active slot's holder is read, even when it is empty.
        break;
    }

    return true;
}

} // namespace keldane
