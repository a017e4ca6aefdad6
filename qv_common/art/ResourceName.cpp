/*
 * Splits a resource name at its last underscore into a lowercased type and a stem, then moves a
 * trailing "_Nx" or "Nx" suffix, N from 1 to 3, off the stem into the factor.
 */
namespace qv
{

namespace
{
    bool isFactorDigit (juce::juce_wchar c)   { return c >= '1' && c <= '3'; }
}

bool splitResourceName (const juce::String& resourceName, juce::String& stem, int& factor, juce::String& type)
{
    const auto underscore = resourceName.lastIndexOfChar ('_');

    // No underscore (-1) or one at the very start leaves no stem, so nothing is written.
    if (underscore <= 0)
        return false;

    type = resourceName.substring (underscore + 1).toLowerCase();
    stem = resourceName.substring (0, underscore);
    factor = 1;

    const auto length = stem.length();

    // "knob_2x" and "knob2x" both name the 2x picture of "knob"; "2x" alone stays a stem.
    if (length >= 3 && stem[length - 3] == '_' && isFactorDigit (stem[length - 2]) && stem[length - 1] == 'x')
    {
        // For "knob_2x_png": type "png", stem "knob_2x", then factor 2 and stem "knob".
        factor = (int) (stem[length - 2] - '0');
        stem = stem.dropLastCharacters (3);
    }
    else if (length > 2 && isFactorDigit (stem[length - 2]) && stem[length - 1] == 'x')
    {
        factor = (int) (stem[length - 2] - '0');
        stem = stem.dropLastCharacters (2);
    }

    // A name such as "_2x_png" strips to an empty stem and fails.
    return stem.isNotEmpty();
}

} // namespace qv
