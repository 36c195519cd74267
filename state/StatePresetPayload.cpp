// The preset payload of keldane::State: what a preset file carries of the state.

#include "State.h"

#include "VarConversion.h"

#include <cmath>

namespace keldane
{
namespace
{
const juce::Identifier schemaVersionId ("schemaVersion");
const juce::Identifier fieldsType ("FIELDS");
const juce::Identifier paramsType ("PARAMS");
} // namespace

// The payload holds the schema version, a FIELDS child with every inPreset entry's value (the
// entry's default when its tree lacks the key), and a PARAMS child. PARAMS holds copies of the
// live parameter nodes whose traits are inPreset, so it carries only the active slot's values.
juce::ValueTree State::savePresetTree() const
{
    const LockScope sl (*this);

    juce::ValueTree payload (presetType());
    payload.setProperty (schemaVersionId, schemaVersion, nullptr);

    juce::ValueTree fields (fieldsType);
    for (const auto& e : entries)
        if (e.traits.inPreset)
            fields.setProperty (e.key, treeFor (e.traits).getProperty (e.key, e.defaultValue), nullptr);

    juce::ValueTree params (paramsType);
    if (parameterState != nullptr)
    {
        const auto live = liveParams();
        for (const auto& node : live)
            if (parameterTraits (node.getProperty ("id").toString()).inPreset)
                params.appendChild (node.createCopy(), nullptr);
    }

    payload.appendChild (fields, nullptr);
    payload.appendChild (params, nullptr);
    return payload;
}

bool State::loadPresetTree (const juce::ValueTree& given)
{
    const LockScope sl (*this);

    if (! given.isValid() || ! given.hasType (presetType()))
        return false;

    auto payload = given;
    const int storedVersion = varToInt (given.getProperty (schemaVersionId), schemaVersion);
    // The migrator works on a copy, so the caller's tree is left unchanged.
    if (storedVersion < schemaVersion && presetMigrator)
    {
        payload = given.createCopy();
        presetMigrator (storedVersion, payload);
    }

    // The whole load is one unnamed undo step, and commitTransaction drops it if nothing changed.
    beginTransaction ({});

    if (const auto fields = payload.getChildWithName (fieldsType); fields.isValid())
    {
        for (const auto& e : entries)
        {
            // Fields absent from the preset keep their current values.
            if (! e.traits.inPreset || ! fields.hasProperty (e.key))
                continue;

            treeFor (e.traits).setProperty (e.key, fields.getProperty (e.key), nullptr);
            // Each AppConfig field loaded triggers its own saveAppConfig call.
            if (e.traits.scope == FieldScope::AppConfig)
                saveAppConfig();
        }
    }

    if (const auto presetParams = payload.getChildWithName (paramsType); presetParams.isValid() && parameterState != nullptr)
    {
        // Starting from the live tree lets parameters missing from the preset keep their values.
        auto updated = liveParams();

        for (const auto& node : presetParams)
        {
            const auto id = node.getProperty ("id").toString();
            if (! node.hasType ("PARAM") || ! parameterTraits (id).inPreset)
                continue;

            auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameterState->getParameter (id));
            auto target = updated.getChildWithProperty ("id", id);
            const auto value = varToNumber (node.getProperty ("value"));

            // Values from a file: not a finite number means skipped, otherwise clamped to the range.
            if (param == nullptr || ! target.isValid() || ! value.has_value() || ! std::isfinite (*value))
                continue;

            const auto& range = param->getNormalisableRange();
            // For example, with a range of 0 to 10, a stored 12 becomes 10.
            target.setProperty ("value", juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *value), nullptr);
        }

        setLiveParams (updated);
    }

    refreshAllObservers();
    commitTransaction();

    if (onSlotChanged)
        onSlotChanged (activeSlot);
    return true;
}

} // namespace keldane
