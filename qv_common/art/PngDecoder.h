#pragma once

namespace qv
{

/** Decodes PNG bytes into a software image with the pixels juce::ImageFileFormat::loadFrom
    gives for them; a null image when the bytes are not a whole, valid PNG. Unlike that
    loader built against the system's libpng, corrupt or truncated data can't bring the
    process down: every libpng error, reading past the end included, ends the decoding.
*/
juce::Image decodePng (const void* data, size_t size);

} // namespace qv
