#pragma once
// One element of the layout document: twelve text attributes and thirteen integer
// attributes, each read from the XML attribute of the same name.

#include <juce_core/juce_core.h>

namespace KeldaneDigital::UILoading
{
struct ComponentMetadata
{
    juce::String type;              // the element's tag
    juce::String name;              // unique within the document
    juce::String file;              // single image entry
    juce::String file2x;            // its double-resolution version
    juce::String fileNamePrefix;    // frame sequence: prefix + frame number + suffix
    juce::String fileNameSuffix;
    juce::String fileNameSuffix2x;
    juce::String imageType;         // second part of the factory key ("raster")
    juce::String hitboxMask;        // hit-test mask entry
    juce::String glowPrefix;        // carried into the properties only
    juce::String glowSuffix;
    juce::String glowSuffix2x;

    int x = 0;                      // document units; TWEENABLE elements use minX/minY instead
    int y = 0;
    int width = 0;
    int height = 0;
    int numberOfFrames = 0;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    int glowX = 0;
    int glowY = 0;
    int glowWidth = 0;
    int glowHeight = 0;
};
} // namespace KeldaneDigital::UILoading
