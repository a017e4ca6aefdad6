#include <png.h>

namespace qv
{

juce::Image decodePng (const void* data, size_t size)
{
    constexpr size_t signatureSize = 8;

    if (data == nullptr || size < signatureSize || png_sig_cmp (static_cast<png_const_bytep> (data), 0, signatureSize) != 0)
        return {};

    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    if (png.width == 0 || png.height == 0
         || png.width > (png_uint_32) std::numeric_limits<int>::max() / 4
         || png.height > (png_uint_32) std::numeric_limits<int>::max())
    {
        png_image_free (&png);
        return {};
    }

    // JUCE's pixel layouts in memory are B, G, R (, A) on little-endian machines.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height,
                       false, juce::SoftwareImageType());

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        // libpng gives straight alpha; JUCE's ARGB images hold premultiplied pixels.
        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return image;
}

} // namespace qv
