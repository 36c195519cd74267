/*
 * Builds the product state: each setting, developer value and drive curve is handed `*this` in the
 * member-initialiser list, and two routines copy app-config defaults into this instance's session
 * settings. Settings fields take the session or app-config traits defined below, while developer
 * fields take only a key and a default. Curves also take one of the two named constants below.
 * `resetDefaults()` writes the app-config settings back first and then calls
 * `applyNewInstanceDefaults()`, so a reset also reseeds this instance's session values from the
 * values just reset.
 */
#include "ZorState.h"

using keldane::DevCurve;
using keldane::FieldScope;
using keldane::Traits;

namespace
{
// Settings fields: no factory value, no clamp, every flag off.
constexpr Traits session { .scope = FieldScope::Session };
constexpr Traits appConfig { .scope = FieldScope::AppConfig };

// Named values for the last argument of each drive curve: the two makeup curves pass points and
// the two drive curves pass linear.
constexpr int points = 0;
constexpr int linear = 2;
} // namespace

// C++ initialises members in their declaration order in ZorState.h, not in the order of this list;
// keeping both orders the same avoids reorder warnings and shows the real construction order. Each
// field receives the already-constructed base through `*this`.
ZorState::ZorState()
    : keldane::State ("ZOR", 1, 2, keldane::UndoScope::PerSlot),
      resampling (*this, "resampling", false, session),
      quality (*this, "quality", false, session),
      fullQualityExports (*this, "fullQualityExports", true, session),
      lowLatencyModeDefault (*this, "lowLatencyModeDefault", false, appConfig),
      fullQualityOffline (*this, "fullQualityOffline", true, appConfig),
      windowSize (*this),
      tooltips (*this, "tooltips", true, appConfig),
      showValues (*this, "showValues", true, appConfig),
      cleanNetwork (*this, "cleanNetwork", 0),
      modNetwork (*this, "modNetwork", 0),
      cleanDelay (*this, "cleanDelay", 0),
      modDelay (*this, "modDelay", 0),
      neuralMath (*this, "neuralMath", 0),
      recDriveDb (*this, "recDriveDb",
                  DevCurve::standardKinds ({ -31.0f, -21.0f, -11.0f, -1.0f, 9.0f }, { -26.8f, 4.7f, -11.05f },
                                           { -28.612f, -0.48f }, -40.0f, 12.0f),
                  linear),
      recMakeupDb (*this, "recMakeupDb",
                   DevCurve::standardKinds ({ 21.39f, 16.728f, 12.234f, 7.488f, 2.616f }, { 22.7f, -3.8f, 9.45f },
                                            { 28.488f, 6.018f }, -12.0f, 30.0f),
                   points),
      modDriveDb (*this, "modDriveDb",
                  DevCurve::standardKinds ({ -36.0f, -25.5f, -15.0f, -4.5f, 6.0f }, { -31.6f, 1.9f, -14.85f },
                                           { -25.024f, 2.276f }, -40.0f, 12.0f),
                  linear),
      modMakeupDb (*this, "modMakeupDb",
                   DevCurve::standardKinds ({ 12.99f, 8.118f, 3.708f, 1.02f, -0.408f }, { 13.4f, -5.0f, 4.2f },
                                            { 16.014f, 1.986f }, -12.0f, 30.0f),
                   points),
      recSatShaper (*this, "recSatShaper", 0),
      recSatTap (*this, "recSatTap", 1),
      recSatDriveDb (*this, "recSatDriveDb", 11.0f),
      recSatBias (*this, "recSatBias", 0.1f),
      recSatDynBias (*this, "recSatDynBias", 0.1f),
      recSatKnee (*this, "recSatKnee", 0.35f),
      recSatMixFromPct (*this, "recSatMixFromPct", 50.0f),
      recSatMixToPct (*this, "recSatMixToPct", 100.0f),
      recSatMixMax (*this, "recSatMixMax", 0.3f),
      recSatMixShape (*this, "recSatMixShape", 1.0f),
      recSatCompDb (*this, "recSatCompDb", 0.4f),
      recSatCompMode (*this, "recSatCompMode", 0),
      recSatCompAmount (*this, "recSatCompAmount", 0.5f),
      recSatAttackMs (*this, "recSatAttackMs", 3.0f),
      recSatReleaseMs (*this, "recSatReleaseMs", 120.0f),
      recSatDcHz (*this, "recSatDcHz", 10.0f),
      modeFadeMs (*this, "modeFadeMs", 10.0f),
      cpuGate (*this, "cpuGate", true),
      cpuGateDb (*this, "cpuGateDb", -120.0f),
      cpuGateCooldownMs (*this, "cpuGateCooldownMs", 50.0f),
      dcBlockHz (*this, "dcBlockHz", 5.0f),
      gainRampMs (*this, "gainRampMs", 20.0f),
      mixRampMs (*this, "mixRampMs", 20.0f),
      meterIntegrationMs (*this, "meterIntegrationMs", 1000.0f),
      meterMinDb (*this, "meterMinDb", -30.0f),
      meterMaxDb (*this, "meterMaxDb", 6.0f),
      meterRefreshHz (*this, "meterRefreshHz", 39.0f),
      meterRefOffsetDb (*this, "meterRefOffsetDb", 9.0f),
      meterDriveCompDb (*this, "meterDriveCompDb", 9.5f)
{
    // `windowSize` is built with only `*this`, so its scope is set here in the body, which runs
    // after every member has been constructed.
    windowSize.scope = keldane::WindowSizeMemory::Scope::PerInstance;
}

// A derived destructor's body runs before any member is destroyed, so calling `retire()` here
// stops deferred work while every field still exists; the base destructor would run only after the
// members are gone.
ZorState::~ZorState()
{
    // Deferred work must not reach the fields while they are being destroyed.
    retire();
}

// Reads each app-config field at call time, so after `resetDefaults()` it copies the freshly reset
// values. Example: with `lowLatencyModeDefault` true, `resampling` becomes true.
void ZorState::applyNewInstanceDefaults()
{
    resampling.set (lowLatencyModeDefault.get(), {});
    fullQualityExports.set (fullQualityOffline.get(), {});
}

void ZorState::resetDefaults()
{
    // These two literals match the defaults given in the constructor (false and true). `tooltips`
    // and `showValues` instead go through `getDefault()`.
    lowLatencyModeDefault.set (false, {});
    fullQualityOffline.set (true, {});
    windowSize.windowWidth.set (0, {});
    tooltips.set (tooltips.getDefault(), {});
    showValues.set (showValues.getDefault(), {});
    // Runs last so the session fields pick up the reset values: `resampling` becomes false and
    // `fullQualityExports` true.
    applyNewInstanceDefaults();
}
