#pragma once

namespace qv
{

/** Splits a resource name such as "pelloran2x_png" into art name ("pelloran"), resolution
    factor (2) and type ("png"). Returns false when the name names no art; the outputs are
    left untouched when the name has no usable underscore.
*/
bool splitResourceName (const juce::String& resourceName, juce::String& stem, int& factor, juce::String& type);

} // namespace qv
