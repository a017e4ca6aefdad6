#include <png.h>

#include <csetjmp>

namespace qv
{

namespace
{
struct PngBytes
{
    const png_byte* data;
    size_t size, position;
};

void readPngBytes (png_structp png, png_bytep out, size_t count)
{
    auto& in = *static_cast<PngBytes*> (png_get_io_ptr (png));

    if (count > in.size - in.position)
        png_error (png, "truncated");

    std::memcpy (out, in.data + in.position, count);
    in.position += count;
}

// libpng's errors jump back to the setjmp of the step that is running; nothing is printed.
[[noreturn]] void failPng (png_structp png, png_const_charp)   { png_longjmp (png, 1); }
void ignorePngWarning (png_structp, png_const_charp)           {}

struct PngReader
{
    PngReader()   { png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning); }
    ~PngReader()  { png_destroy_read_struct (&png, &info, nullptr); }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

/** Reads the header and sets up the conversions of JUCE's own loader: 16-bit samples cut to
    their high byte, palettes, low bit depths and tRNS expanded, grey widened to RGB, and no
    gamma or colour-profile conversion. Rows come out as B, G, R (, A), JUCE's pixel layouts
    in memory. Only plain C data lives in this frame, so libpng may jump out of it. */
bool readHeader (png_structp png, png_infop info, bool& hasAlpha) noexcept
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);

    const auto depth = png_get_bit_depth (png, info);
    const auto colourType = png_get_color_type (png, info);

    if (depth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || depth < 8)
        png_set_expand (png);

    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb (png);

    png_bytep transparentEntries = nullptr;
    png_color_16p transparentColour = nullptr;
    int transparentCount = 0;
    if (png_get_tRNS (png, info, &transparentEntries, &transparentCount, &transparentColour) != 0)
        png_set_expand (png);

    hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentCount != 0;

    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    return png_get_bit_depth (png, info) == 8 && png_get_channels (png, info) == (hasAlpha ? 4 : 3);
}

/** Reads every row (all interlace passes) and the chunks up to IEND. */
bool readRows (png_structp png, png_infop info, png_bytepp rows) noexcept
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}
} // namespace

juce::Image decodePng (const void* data, size_t size)
{
    constexpr size_t signatureSize = 8;

    if (data == nullptr || size < signatureSize || png_sig_cmp (static_cast<png_const_bytep> (data), 0, signatureSize) != 0)
        return {};

    PngReader reader;

    if (reader.png == nullptr || (reader.info = png_create_info_struct (reader.png)) == nullptr)
        return {};

    PngBytes bytes { static_cast<const png_byte*> (data), size, 0 };
    png_set_read_fn (reader.png, &bytes, readPngBytes);

    bool hasAlpha = false;

    if (! readHeader (reader.png, reader.info, hasAlpha))
        return {};

    const auto width = png_get_image_width (reader.png, reader.info);
    const auto height = png_get_image_height (reader.png, reader.info);

    if (width == 0 || height == 0
         || width > (png_uint_32) std::numeric_limits<int>::max() / 4
         || height > (png_uint_32) std::numeric_limits<int>::max())
        return {};

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height,
                       false, juce::SoftwareImageType());

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        std::vector<png_bytep> rows ((size_t) height);

        for (size_t y = 0; y < rows.size(); ++y)
            rows[y] = pixels.getLinePointer ((int) y);

        if (! readRows (reader.png, reader.info, rows.data()))
            return {};

        // libpng gives straight alpha; JUCE's ARGB images hold premultiplied pixels.
        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return image;
}

} // namespace qv
