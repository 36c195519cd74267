#pragma once
// Opens the product's user manual: an installed copy when there is one, else the copy
// built into the program, written first to a folder only this user can read.
//
//   keldane::userManual::open ("Zorelle Ririv", ZorManual::manual_pdf, ZorManual::manual_pdfSize);
//
// The PDF is handed to the desktop's opener (never run as a program). A temporary copy is
// reused only when its bytes equal the built-in ones.

#include <juce_core/juce_core.h>

namespace keldane::userManualDetail
{
enum Platform : int { macOS = 0, windows = 1, other = 2 };
std::string installedPath (Platform platform, const std::string& product, const std::string& windowsRoot);
} // namespace keldane::userManualDetail

namespace keldane::userManual
{
juce::File installedFile (const juce::String& product);

/** The private folder for the temporary copy (mode 0700, ours, not a link); empty when it
    cannot be made safe. */
juce::File privateFolder (const juce::File& base);

/** The temporary copy in folder, written unless it already holds exactly the data. */
juce::File writeCopy (const juce::File& folder, const juce::String& product, const void* data, size_t size);

bool open (const juce::String& product, const void* data, size_t size);
} // namespace keldane::userManual
