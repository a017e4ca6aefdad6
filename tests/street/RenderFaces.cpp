// Renders the street face with the shipped art at a few distances and window sizes into PNG
// files, for looking at: render_street_faces <output folder>

#include "PluginEditor.h"
#include "ProcessorHarness.h"

#include <iostream>

// Dividing 100 by 30 gives each frame a step of about 33 ms.
int main (int argc, char* argv[])
{
    // If the output folder argument is missing, the program prints its usage and exits with code
    // 2.
    if (argc < 2)
    {
        std::cerr << "usage: render_street_faces <output folder>\n";
        return 2;
    }

    // The GUI subsystem has to be running before the editor and the snapshot images are created.
    const juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the current working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    auto processor = pelloran::test::makeProcessor();
    auto editor = std::make_unique<PelloranEditor> (*processor);

    struct Size { int w, h; };
    // 720x540 is the layout's content size, 1440x1080 is twice that, and 1000x600 has a different
    // aspect ratio.
    for (auto size : { Size { 720, 540 }, Size { 1440, 1080 }, Size { 1000, 600 } })
    {
        for (auto metres : { 8.0f, 16.0f, 40.0f, 80.0f })
        {
            pelloran::test::setDistance (*processor, metres);

            // About 3.3 s of animation clock (100 frames) lets the distance glide settle before
            // each snapshot.
            for (int i = 0; i < 100; ++i)
                editor->stepForTool (1.0f / 30.0f);

            editor->setSize (size.w, size.h);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            // For example, the 1440x1080 window at 16 m writes street-1440x1080-16m.png.
            const auto file = folder.getChildFile ("street-" + juce::String (size.w) + "x" + juce::String (size.h)
                                                   + "-" + juce::String ((int) metres) + "m.png");
            // FileOutputStream writes at the end of an existing file, so an older image is removed
            // first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
            std::cout << file.getFullPathName() << "\n";
        }
    }

    // Loud audio at 8 m: the figure leans to one side.
    pelloran::test::setDistance (*processor, 8.0f);
    editor->setSize (720, 540);
    // Each frame sets a full peak and bumps the block counter, so the animation counts the audio
    // as running rather than stale.
    for (int i = 0; i < 60; ++i)
    {
        processor->meterPeak = 1.0f;
        processor->meterBlocks += 1;
        editor->stepForTool (1.0f / 30.0f);
    }
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile ("street-720x540-8m-swayed.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << file.getFullPathName() << "\n";

    // The editor is destroyed while the processor and the GUI subsystem still exist.
    editor.reset();
    return 0;
}
