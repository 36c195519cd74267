#pragma once

#include "DevCurve.h"
#include "Field.h"
#include "WindowSizeMemory.h"

/** The product's state: a keldane::State of type "ZOR" with two A/B slots and one undo history
    per slot, plus the settings fields, the developer tuning values and the four drive curves.

    Settings fields record no undo step, are shared by both slots and are not in presets.
    Developer values and curves are constants read directly, without the lock, by the audio
    path; sessions never carry their keys.

    Members are declared (and so register, and refresh their observers) in a fixed order. */
class ZorState : public keldane::State
{
public:
    ZorState();
    ~ZorState() override;

    /** New instances take the shared defaults: "resampling" := "lowLatencyModeDefault",
        "fullQualityExports" := "fullQualityOffline". */
    void applyNewInstanceDefaults();

    /** The settings card's "Reset Defaults": the shared settings back to factory values, then
        applyNewInstanceDefaults(). "rememberWindowSize" and "instanceWindowWidth" stay. */
    void resetDefaults();

    // Settings (session: saved with the project; app config: "config.xml", all instances).
    keldane::Field<bool> resampling;            ///< session: low-latency engine configuration
    keldane::Field<bool> quality;               ///< session: legacy key, migrated to "resampling"
    keldane::Field<bool> fullQualityExports;    ///< session: offline renders leave low latency
    keldane::Field<bool> lowLatencyModeDefault; ///< app config: "resampling" of new instances
    keldane::Field<bool> fullQualityOffline;    ///< app config: "fullQualityExports" of new instances

    keldane::WindowSizeMemory windowSize;

    keldane::Field<bool> tooltips;   ///< app config
    keldane::Field<bool> showValues; ///< app config

    // Developer values.
    keldane::DevField<int> cleanNetwork;
    keldane::DevField<int> modNetwork;
    keldane::DevField<int> cleanDelay;
    keldane::DevField<int> modDelay;
    keldane::DevField<int> neuralMath;

    // Drive curves: dB over the drive parameter (0..1).
    keldane::DevCurve recDriveDb;
    keldane::DevCurve recMakeupDb;
    keldane::DevCurve modDriveDb;
    keldane::DevCurve modMakeupDb;

    keldane::DevField<int> recSatShaper;
    keldane::DevField<int> recSatTap;
    keldane::DevField<float> recSatDriveDb;
    keldane::DevField<float> recSatBias;
    keldane::DevField<float> recSatDynBias;
    keldane::DevField<float> recSatKnee;
    keldane::DevField<float> recSatMixFromPct;
    keldane::DevField<float> recSatMixToPct;
    keldane::DevField<float> recSatMixMax;
    keldane::DevField<float> recSatMixShape;
    keldane::DevField<float> recSatCompDb;
    keldane::DevField<int> recSatCompMode;
    keldane::DevField<float> recSatCompAmount;
    keldane::DevField<float> recSatAttackMs;
    keldane::DevField<float> recSatReleaseMs;
    keldane::DevField<float> recSatDcHz;
    keldane::DevField<float> modeFadeMs;
    keldane::DevField<bool> cpuGate;
    keldane::DevField<float> cpuGateDb;
    keldane::DevField<float> cpuGateCooldownMs;
    keldane::DevField<float> dcBlockHz;
    keldane::DevField<float> gainRampMs;
    keldane::DevField<float> mixRampMs;
    keldane::DevField<float> meterIntegrationMs;
    keldane::DevField<float> meterMinDb;
    keldane::DevField<float> meterMaxDb;
    keldane::DevField<float> meterRefreshHz;
    keldane::DevField<float> meterRefOffsetDb;
    keldane::DevField<float> meterDriveCompDb;
};
