namespace qv
{

namespace
{
    // A layout entry counts only as an array of at least four elements.
    const juce::Array<juce::var>* layoutArray (const juce::var& value)
    {
        if (auto* array = value.getArray())
            if (array->size() >= 4)
                return array;

        return nullptr;
    }
}

void ArtManifest::addLayer (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    // Compiled texts carry a terminating zero after their counted bytes; stop at any zero.
    auto* text = static_cast<const char*> (data);
    int length = 0;

    while (length < size && text[length] != 0)
        ++length;

    // Bytes that aren't UTF-8 are no JSON text (and juce::String doesn't copy them safely).
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return;

    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text, length));

    // var::isObject is also true for arrays; only a JSON object may become a layer.
    if (parsed.getDynamicObject() != nullptr)
        layers.add (parsed);
}

juce::var ArtManifest::lookup (const juce::String& path) const
{
    juce::StringArray tokens;
    tokens.addTokens (path, ".", "");

    for (int i = layers.size(); --i >= 0;)
    {
        auto current = layers.getReference (i);
        bool found = true;

        for (auto& token : tokens)
        {
            auto* object = current.getDynamicObject();

            // An empty token (".." or a trailing dot) names no key.
            if (object == nullptr || token.isEmpty() || ! object->hasProperty (juce::Identifier (token)))
            {
                found = false;
                break;
            }

            current = object->getProperty (juce::Identifier (token));
        }

        if (found && ! current.isVoid())
            return current;
    }

    return {};
}

juce::Rectangle<float> ArtManifest::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto value = lookup ("layout." + name);

    if (auto* array = layoutArray (value))
        return { (float) array->getReference (0), (float) array->getReference (1),
                 (float) array->getReference (2), (float) array->getReference (3) };

    return fallback;
}

bool ArtManifest::hasRect (const juce::String& name) const
{
    return layoutArray (lookup ("layout." + name)) != nullptr;
}

int ArtManifest::frames (const juce::String& name, int fallback) const
{
    const auto value = lookup ("frames." + name);

    if (value.isVoid())
        return fallback;

    return juce::jmax (1, (int) value);
}

juce::String ArtManifest::glyphOrder (const juce::String& fallback) const
{
    const auto value = lookup ("glyphs.order");
    return value.isVoid() ? fallback : value.toString();
}

juce::Range<float> ArtManifest::knobAngles (juce::Range<float> fallback) const
{
    const auto start = lookup ("knob.startDegrees");
    const auto end = lookup ("knob.endDegrees");

    if (start.isVoid() || end.isVoid())
        return fallback;

    constexpr float radiansPerDegree = 0.017453292f;
    return { (float) start * radiansPerDegree, (float) end * radiansPerDegree };
}

juce::Point<int> ArtManifest::designSize (juce::Point<int> fallback) const
{
    const auto width = lookup ("design.width");
    const auto height = lookup ("design.height");

    if (width.isVoid() || height.isVoid())
        return fallback;

    return { (int) width, (int) height };
}

} // namespace qv
