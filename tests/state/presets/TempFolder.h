#pragma once

#include <juce_core/juce_core.h>

#include "PresetTypes.h"

/** A fresh folder under the system temporary folder, deleted with everything in it. */
struct TempFolder
{
    // A random name: tests run as parallel processes, and a "next free name" is the same
    // folder for two processes that look at once.
    juce::File dir = juce::File::createTempFile ("zr_presets_test");

    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File file (const juce::String& relative) const { return dir.getChildFile (relative); }

    juce::File write (const juce::String& relative, const juce::String& text) const
    {
        auto f = file (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    juce::File writeBytes (const juce::String& relative, const void* data, size_t size) const
    {
        auto f = file (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (data, size);
        return f;
    }
};

/** The product's preset spec, rooted in a test folder instead of the user's folder. */
inline keldane::PresetSpec productSpec (const juce::File& base)
{
    keldane::PresetSpec spec;
    spec.vendor = "Keldane";
    spec.product = "Zorelle Ririv";
    spec.shortName = "ZOR";
    spec.extension = ".zorpreset";
    spec.dataDir = base;
    spec.version = "1.0.0";
    return spec;
}

/** A small, valid preset document. */
inline juce::String presetDocument (const juce::String& product = "ZOR", const juce::String& drive = "0.5")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KELDANE_PRESET formatVersion=\"1\" product=\"" + product
           + "\">\n  <ZOR_PRESET schemaVersion=\"1\">\n    <FIELDS/>\n    <PARAMS>\n      <PARAM id=\"drive\" value=\""
           + drive + "\"/>\n    </PARAMS>\n  </ZOR_PRESET>\n</KELDANE_PRESET>\n";
}
