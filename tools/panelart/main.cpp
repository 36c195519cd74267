// zr_panelart: draws the panel art into a folder, one file per image.
//
//   zr_panelart --out <folder> [--font-bold <ttf>] [--font-regular <ttf>]
//
// Output: background.jpg, knob_drive_N.png and knob_small_N.png (64 frames each),
// needle_vu_0/1.png, glass_vu.png, mode_0..2.png and the header buttons'
// btn_*_0..3.png. The same fonts give the same files.

#include "PanelArt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// An empty path means no font was given and returns a null typeface without a message; an
// unreadable or empty file prints a message and also returns null, yet the run goes on and the
// exit status is unaffected.
juce::Typeface::Ptr loadTypeface (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    juce::MemoryBlock data;
    if (! juce::File (path).loadFileAsData (data) || data.isEmpty())
    {
        std::cerr << "zr_panelart: cannot read font " << path << "\n";
        return {};
    }
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

bool writeImage (const juce::File& file, const juce::Image& image)
{
    // The old file is deleted first because JUCE's FileOutputStream appends to an existing file,
    // so a rerun would otherwise leave the old bytes in front of the new image.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    // Only the "jpg" extension gives a JPEG, at quality 0.9; every other name is written as PNG.
    if (file.hasFileExtension ("jpg"))
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);
        return jpeg.writeImageToStream (image, out);
    }
    return juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::String argument (const juce::StringArray& args, const juce::String& name)
{
    const int i = args.indexOf (name);
    // The value is the element after the first match of the flag; a missing flag or a flag given
    // last yields an empty string, so "--out" with nothing after it prints the usage message.
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto outPath = argument (args, "--out");
    if (outPath.isEmpty())
    {
        std::cerr << "usage: zr_panelart --out <folder> [--font-bold <ttf>] [--font-regular <ttf>]\n";
        return 2;
    }

    // A relative folder is resolved against the working directory; an existing folder counts as
    // success.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (outPath));
    if (! out.createDirectory())
    {
        std::cerr << "zr_panelart: cannot create " << out.getFullPathName() << "\n";
        return 1;
    }

    panelart::Fonts fonts { loadTypeface (argument (args, "--font-bold")), loadTypeface (argument (args, "--font-regular")) };
    bool ok = true;
    // A failed write is reported and remembered in ok, but the remaining images are still written.
    auto write = [&] (const juce::String& name, const juce::Image& image)
    {
        if (! writeImage (out.getChildFile (name), image))
        {
            std::cerr << "zr_panelart: cannot write " << name << "\n";
            ok = false;
        }
    };

    write ("background.jpg", panelart::drawBackground (fonts));

    for (int i = 0; i < panelart::kKnobFrames; ++i)
    {
        // The small knob frames are sized from the mix knob's 270 px width and the drive frames
        // from 400 px.
        write ("knob_drive_" + juce::String (i) + ".png", panelart::drawKnobFrame (panelart::kDriveKnob.getWidth(), i, panelart::kKnobFrames));
        write ("knob_small_" + juce::String (i) + ".png", panelart::drawKnobFrame (panelart::kMixKnob.getWidth(), i, panelart::kKnobFrames));
    }

    write ("needle_vu_0.png", panelart::drawNeedleFrame (panelart::kNeedleLeftStop));
    write ("needle_vu_1.png", panelart::drawNeedleFrame (panelart::kNeedleRightStop));
    write ("glass_vu.png", panelart::drawGlass (fonts));

    for (int i = 0; i < 3; ++i)
        write ("mode_" + juce::String (i) + ".png", panelart::drawModeGroupFrame (fonts, i));

    // Seven buttons times four frames give 28 files; buttons 4 and 5 share bounds but have
    // separate prefixes, so each gets its own set.
    for (const auto& b : panelart::kHeaderButtons)
        for (int f = 0; f < panelart::kButtonFrames; ++f)
            write (juce::String (b.prefix) + juce::String (f) + ".png", panelart::drawHeaderButtonFrame (fonts, b.number, b.bounds, f));

    // The exit status is 0 when every image was written, 1 on a folder or write failure, and 2 for
    // the usage error above.
    return ok ? 0 : 1;
}
