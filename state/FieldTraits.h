#pragma once

#include <cstdint>

namespace keldane
{

/** Where a field's value lives.
    AppConfig: shared by every instance, saved in "config.xml".
    Session:   saved with the host project (instance-wide, or per A/B slot).
    Transient: lives only as long as the instance. */
enum class FieldScope : std::int32_t
{
    AppConfig = 0,
    Session = 1,
    Transient = 2
};

/** The value type a field was registered with. */
enum class FieldType : std::int32_t
{
    Bool = 0,
    Int = 1
};

/** Which values a reset to factory defaults touches.
    Session: session-scope fields that are not sticky, and parameters that are per slot or in presets.
    Preset:  everything that travels in presets. */
enum class FactoryScope : std::int32_t
{
    Session = 0,
    Preset = 1
};

/** PerSlot: one undo history per A/B slot. World: one shared history whose steps hold every slot. */
enum class UndoScope : std::int32_t
{
    PerSlot = 0,
    World = 1
};

/** How one state key is stored and how it travels.

        keldane::Traits t;            // instance-wide session value, no undo
        t.perSlot = true;             // ...now one value per A/B slot
        t.undoable = true;            // ...and each change is an undo step
*/
struct Traits
{
    FieldScope scope = FieldScope::Session;
    bool perSlot = false;   ///< lives in the active slot's "SLOT_FIELDS" (parameters: belongs to each slot)
    bool inPreset = false;  ///< written to and read from presets
    bool undoable = false;  ///< a change records an undo step (parameters: gestures become steps)
    bool mirrored = false;  ///< fields only: keeps an atomic copy readable without the lock
    bool sticky = false;    ///< session fields: always written to sessions; untouched by session factory resets
};

} // namespace keldane
