#pragma once

namespace qv
{

/** Decodes PNG bytes into a software image; a null image when the bytes are not a whole,
    valid PNG. Unlike juce::ImageFileFormat::loadFrom built against the system's libpng,
    corrupt or truncated data can't bring the process down: libpng's errors are caught by
    its simplified reading interface.
*/
juce::Image decodePng (const void* data, size_t size);

} // namespace qv
