/*
 * Writes test PNGs with libpng for 21 colour types and depths, each plain and interlaced, and
 * checks that qv::ArtImage decodes them to the same format, bounds and stored pixel bytes as
 * juce::ImageFileFormat::loadFrom. Kind describes one colour type and depth. sample gives every
 * pixel its values from its index, and writePng adds an optional gamma, sRGB or ICC chunk before
 * writing the rows. A second test cuts or flips bytes of each file, which carries an iCCP chunk.
 * It accepts only no image, the whole image or, for tRNS kinds, the image written without
 * transparency.
 */
#include "KitTestSupport.h"

#include <png.h>

#include <array>
#include <csetjmp>

// Art decodes to exactly the pixels of JUCE's own PNG loader, for every kind of PNG: libpng
// writes each kind here, and JUCE's loader (safe on whole files) is the reference.

namespace
{

// One row of kinds; both tests overwrite interlaced, running each kind both ways.
struct Kind
{
    const char* name;
    // colourType takes libpng's PNG_COLOR_TYPE_* values and depth is bits per sample; writePng
    // passes both straight to png_set_IHDR.
    int colourType, depth;
    bool transparency;   // a tRNS chunk
    bool interlaced;
};

// The optional colour chunk writePng adds; the first test tries every value with every kind.
enum class ColourChunk { none, gamma1over1_8, gamma1, sRGB, iccProfile };

const char* describe (ColourChunk c)
{
    switch (c)
    {
        case ColourChunk::none:          return "no colour chunk";
        case ColourChunk::gamma1over1_8: return "gAMA 55555";
        case ColourChunk::gamma1:        return "gAMA 100000";
        case ColourChunk::sRGB:          return "sRGB";
        case ColourChunk::iccProfile:    return "iCCP";
    }
    // Reached only for a value outside the enumerators, since the switch covers each one.
    return "";
}

constexpr int width = 19, height = 13;   // odd sizes: every interlace pass has partial blocks

// Samples per pixel, used both to lay out rows and to find the alpha channel; palette and grey
// fall to 1.
int channelsOf (int colourType)
{
    switch (colourType)
    {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB:        return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:  return 4;
        default:                        return 1;
    }
}

// Entries in the written palette: 2 for 1-bit, 4 for 2-bit, 16 for 4-bit, and 200 rather than 256
// for 8-bit, so an 8-bit index never exceeds 199.
int paletteSize (const Kind& k)   { return juce::jmin (200, 1 << k.depth); }

/** Sample c of pixel i. The first pixel's first sample is mid-grey (0x80, 0x80ff in 16 bits,
    where cutting and rounding to 8 bits differ); alpha is opaque there and clear on pixel 1. */
int sample (const Kind& k, int i, int c)
{
    // Palette pixels hold an index that cycles through every entry, e.g. pixel 5 of a 2-bit
    // palette image is 5 % 4 = 1.
    if (k.colourType == PNG_COLOR_TYPE_PALETTE)
        return i % paletteSize (k);

    const auto isAlpha = (k.colourType & PNG_COLOR_MASK_ALPHA) != 0 && c == channelsOf (k.colourType) - 1;
    // Colour samples step by 53 per pixel and 101 per channel; for pixel 1, channel 2 this is (53
    // + 202 + 128) & 0xff = 127.
    const auto high = isAlpha ? (i == 1 ? 0 : (i * 71 + 0xff) & 0xff)
                              : (i * 53 + c * 101 + 0x80) & 0xff;

    // 16-bit samples carry that value in the high byte and a second pattern in the low byte.
    if (k.depth == 16)
        return (high << 8) | ((i * 29 + c * 7 + 0xff) & 0xff);

    // Depths below 8 wrap a small counter into range, e.g. 2-bit, pixel 3, channel 0 gives 15 % 4
    // = 3; pixel 0 is 0 here, so these kinds skip the mid-grey check.
    if (k.depth < 8)
        return (i * 5 + c) % (1 << k.depth);

    return high;
}

/** A 132-byte ICC profile header without tags, for grey or colour images. */
std::vector<png_byte> iccProfile (bool grey)
{
    // Every byte not written below stays zero.
    std::vector<png_byte> p (132, 0);
    const auto put32 = [&p] (size_t at, juce::uint32 v)
    {
        // Big-endian, most significant byte first.
        for (size_t b = 0; b < 4; ++b)
            p[at + b] = (png_byte) (v >> (24 - 8 * b));
    };
    const auto putText = [&p] (size_t at, const char* four) { std::memcpy (p.data() + at, four, 4); };

    // The size field equals the vector's length, 132.
    put32 (0, 132);
    put32 (8, 0x02100000);
    putText (12, "mntr");
    // The colour-space signature follows the image: writePng asks for grey when the colour bit is
    // clear, so grey and grey+alpha get GRAY while palette, RGB and RGBA get RGB.
    putText (16, grey ? "GRAY" : "RGB ");
    putText (20, "XYZ ");
    putText (36, "acsp");
    put32 (68, 0x0000f6d6);   // D50
    put32 (72, 0x00010000);
    put32 (76, 0x0000d32d);
    return p;
}

juce::MemoryBlock writePng (const Kind& k, ColourChunk chunk)
{
    const auto channels = channelsOf (k.colourType);
    // 16-bit samples take two bytes, high byte first; shallower depths take one byte per sample
    // until png_set_packing packs them.
    const auto bytesPerSample = k.depth == 16 ? 2 : 1;

    std::vector<std::vector<png_byte>> rows ((size_t) height);
    std::vector<png_bytep> rowPointers;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                const auto v = sample (k, y * width + x, c);
                if (bytesPerSample == 2)
                    rows[(size_t) y].push_back ((png_byte) (v >> 8));
                rows[(size_t) y].push_back ((png_byte) v);
            }

        // Taken only after row y is full, so no later push_back can move it; rows itself was sized
        // once above.
        rowPointers.push_back (rows[(size_t) y].data());
    }

    std::vector<png_color> palette;
    // Built for every kind but handed to libpng only for palette images.
    for (int e = 0; e < paletteSize (k); ++e)
        palette.push_back ({ (png_byte) (e * 37 + 0x80), (png_byte) (e * 91 + 7), (png_byte) (e * 13 + 200) });

    // Used for palette tRNS only and clipped to paletteSize, so a 2-bit palette gets the first
    // four values.
    const std::array<png_byte, 5> paletteAlpha { 0, 0x80, 77, 255, 200 };

    // The colour of pixel 3 is the transparent one.
    png_color_16 transparent {};
    // Taken from sample so that pixel 3 matches exactly at any depth; libpng reads gray for grey
    // kinds and red, green, blue for RGB, and palette kinds pass nullptr instead.
    transparent.gray = (png_uint_16) sample (k, 3, 0);
    transparent.red = (png_uint_16) sample (k, 3, 0);
    transparent.green = (png_uint_16) sample (k, 3, 1);
    transparent.blue = (png_uint_16) sample (k, 3, 2);

    const auto profile = iccProfile ((k.colourType & PNG_COLOR_MASK_COLOR) == 0);
    juce::MemoryOutputStream out;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    // libpng reports errors by longjmp back here; the empty block returned then fails the callers'
    // checks.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        ADD_FAILURE() << "libpng could not write " << k.name;
        return {};
    }

    // Appends libpng's output to the MemoryOutputStream reached through the io pointer; the flush
    // function is null.
    png_set_write_fn (png, &out,
                      [] (png_structp p, png_bytep data, size_t size)
                      { static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, size); },
                      nullptr);
    png_set_IHDR (png, info, width, height, k.depth, k.colourType,
                  k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    if (k.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE (png, info, palette.data(), (int) palette.size());

    if (k.transparency)
    {
        if (k.colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS (png, info, paletteAlpha.data(), juce::jmin ((int) paletteAlpha.size(), paletteSize (k)), nullptr);
        else
            png_set_tRNS (png, info, nullptr, 0, &transparent);
    }

    switch (chunk)
    {
        case ColourChunk::none:          break;
        // png_set_gAMA_fixed takes gamma times 100000, so 100000 is gamma 1 and 55555 is about
        // 1/1.8.
        case ColourChunk::gamma1over1_8: png_set_gAMA_fixed (png, info, 55555); break;
        case ColourChunk::gamma1:        png_set_gAMA_fixed (png, info, 100000); break;
        case ColourChunk::sRGB:          png_set_sRGB_gAMA_and_cHRM (png, info, PNG_sRGB_INTENT_PERCEPTUAL); break;
        case ColourChunk::iccProfile:    png_set_iCCP (png, info, "test", PNG_COMPRESSION_TYPE_BASE, profile.data(), (png_uint_32) profile.size()); break;
    }

    png_write_info (png, info);

    // Packs the rows, which hold one sample per byte, into 1, 2 or 4 bits per sample as libpng
    // writes them.
    if (k.depth < 8)
        png_set_packing (png);

    png_write_image (png, rowPointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);

    return out.getMemoryBlock();
}

// Searches the raw bytes for the four-letter name anywhere, so it shows the chunk type appears
// without parsing chunk boundaries.
bool holdsChunk (const juce::MemoryBlock& bytes, const char* name)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    return std::search (begin, end, name, name + std::strlen (name)) != end;
}

/** The first pixel whose stored bytes differ, or nothing. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Callers check for equal bounds first, so every x, y below lies inside both images.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0)
                return "pixel (" + juce::String (x) + ", " + juce::String (y) + "): "
                     + a.getPixelAt (x, y).toDisplayString (true) + " against " + b.getPixelAt (x, y).toDisplayString (true);

    // An empty string means every pixel's bytes match; the tests compare against juce::String().
    return {};
}

// 21 kinds, each run plain and interlaced, so the first test writes 21 × 2 × 5 = 210 files.
const Kind kinds[] = {
    { "grey 1-bit",            PNG_COLOR_TYPE_GRAY,       1,  false, false },
    { "grey 2-bit",            PNG_COLOR_TYPE_GRAY,       2,  false, false },
    { "grey 4-bit",            PNG_COLOR_TYPE_GRAY,       4,  false, false },
    { "grey 8-bit",            PNG_COLOR_TYPE_GRAY,       8,  false, false },
    { "grey 16-bit",           PNG_COLOR_TYPE_GRAY,       16, false, false },
    { "grey 2-bit, tRNS",      PNG_COLOR_TYPE_GRAY,       2,  true,  false },
    { "grey 8-bit, tRNS",      PNG_COLOR_TYPE_GRAY,       8,  true,  false },
    { "grey 16-bit, tRNS",     PNG_COLOR_TYPE_GRAY,       16, true,  false },
    { "grey+alpha 8-bit",      PNG_COLOR_TYPE_GRAY_ALPHA, 8,  false, false },
    { "grey+alpha 16-bit",     PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false },
    { "palette 1-bit",         PNG_COLOR_TYPE_PALETTE,    1,  false, false },
    { "palette 2-bit, tRNS",   PNG_COLOR_TYPE_PALETTE,    2,  true,  false },
    { "palette 4-bit",         PNG_COLOR_TYPE_PALETTE,    4,  false, false },
    { "palette 8-bit",         PNG_COLOR_TYPE_PALETTE,    8,  false, false },
    { "palette 8-bit, tRNS",   PNG_COLOR_TYPE_PALETTE,    8,  true,  false },
    { "RGB 8-bit",             PNG_COLOR_TYPE_RGB,        8,  false, false },
    { "RGB 16-bit",            PNG_COLOR_TYPE_RGB,        16, false, false },
    { "RGB 8-bit, tRNS",       PNG_COLOR_TYPE_RGB,        8,  true,  false },
    { "RGB 16-bit, tRNS",      PNG_COLOR_TYPE_RGB,        16, true,  false },
    { "RGBA 8-bit",            PNG_COLOR_TYPE_RGB_ALPHA,  8,  false, false },
    { "RGBA 16-bit",           PNG_COLOR_TYPE_RGB_ALPHA,  16, false, false },
};

TEST (PngDecoding, EveryKindOfPngGivesJucesOwnPixels)
{

    const ColourChunk chunks[] = { ColourChunk::none, ColourChunk::gamma1over1_8, ColourChunk::gamma1,
                                   ColourChunk::sRGB, ColourChunk::iccProfile };
    // nullptr marks the case with no chunk to look for; every other name must appear in the bytes
    // before decoding is checked.
    const char* const chunkNames[] = { nullptr, "gAMA", "gAMA", "sRGB", "iCCP" };

    for (const auto& plain : kinds)
        for (bool interlaced : { false, true })
            for (size_t c = 0; c < std::size (chunks); ++c)
            {
                auto kind = plain;
                kind.interlaced = interlaced;
                const auto what = juce::String (kind.name) + (interlaced ? ", interlaced, " : ", ") + describe (chunks[c]);

                const auto bytes = writePng (kind, chunks[c]);
                ASSERT_GT (bytes.getSize(), 0u) << what;
                if (chunkNames[c] != nullptr)
                    ASSERT_TRUE (holdsChunk (bytes, chunkNames[c])) << what << ": the file must carry the chunk";

                qv::ArtImage art;
                art.addResource (1, bytes.getData(), (int) bytes.getSize());
                const auto& ours = art.decode (1);
                const auto reference = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());

                ASSERT_TRUE (reference.isValid()) << what;
                ASSERT_TRUE (ours.isValid()) << what;
                EXPECT_EQ (ours.getFormat(), reference.getFormat()) << what;
                ASSERT_EQ (ours.getBounds(), reference.getBounds()) << what;
                // Stored bytes must match exactly, with no tolerance, for every pixel.
                EXPECT_EQ (firstDifference (ours, reference), juce::String()) << what;

                // Mid-grey stays mid-grey, whatever gamma or depth the file declares.
                if (kind.colourType != PNG_COLOR_TYPE_PALETTE && kind.depth >= 8)
                    EXPECT_EQ (ours.getPixelAt (0, 0).getRed(), 0x80) << what;
            }
}

TEST (PngDecoding, DamagedFilesOfEveryKindGiveNothingOrTheWholePicture)
{
    for (const auto& plain : kinds)
        for (bool interlaced : { false, true })
        {
            auto kind = plain;
            kind.interlaced = interlaced;
            const auto what = juce::String (kind.name) + (interlaced ? ", interlaced" : "");
            // Every file carries an iCCP chunk, so the damage below also lands in an ancillary
            // chunk.
            const auto bytes = writePng (kind, ColourChunk::iccProfile);

            // The deduced return type is juce::Image, not a reference, so the picture is copied
            // out before art is destroyed.
            const auto decode = [] (const void* data, size_t size)
            {
                qv::ArtImage art;
                art.addResource (1, data, (int) size);
                return art.decode (1);
            };
            // && stops at the first mismatch, so firstDifference only runs on images of equal
            // bounds and format.
            const auto same = [] (const juce::Image& a, const juce::Image& b)
            {
                return a.getBounds() == b.getBounds() && a.getFormat() == b.getFormat() && firstDifference (a, b).isEmpty();
            };

            const auto whole = decode (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (whole.isValid()) << what;

            // libpng drops an ancillary chunk whose checksum fails, as JUCE's loader does: a
            // damaged tRNS leaves the picture without its transparency.
            auto withoutTransparency = kind;
            // For kinds without tRNS this is the same file, and intactOrNothing never consults it.
            withoutTransparency.transparency = false;
            const auto opaqueBytes = writePng (withoutTransparency, ColourChunk::iccProfile);
            const auto opaque = decode (opaqueBytes.getData(), opaqueBytes.getSize());

            const auto intactOrNothing = [&] (const juce::Image& image)
            {
                return ! image.isValid() || same (image, whole) || (kind.transparency && same (image, opaque));
            };

            // Every third length, from 1 byte up to one short of the whole file.
            for (size_t keep = 1; keep < bytes.getSize(); keep += 3)
            {
                const auto image = decode (bytes.getData(), keep);
                EXPECT_TRUE (intactOrNothing (image)) << what << ", kept " << keep << " bytes";

                // IEND is the last 12 bytes: for a 300-byte file, keeping 287 must fail, while 288
                // onward may still give the whole picture.
                if (keep + 12 < bytes.getSize())   // pixel data lost, not only the IEND
                    EXPECT_FALSE (image.isValid()) << what << ", kept " << keep << " bytes";
            }

            // Flips each byte after the 8-byte signature in turn, one damaged file per position.
            for (size_t at = 8; at < bytes.getSize(); ++at)
            {
                auto damaged = bytes;
                static_cast<png_byte*> (damaged.getData())[at] ^= 0x5a;
                EXPECT_TRUE (intactOrNothing (decode (damaged.getData(), damaged.getSize()))) << what << ", flipped byte " << at;
            }
        }
}

} // namespace
