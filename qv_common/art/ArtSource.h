#pragma once

namespace qv
{

/** Names a compiled resource table, such as the one JUCE's binary-data generator writes.
    All fields zero means "no art". The bytes the lookup returns must outlive every store
    built from them: stores keep pointers into them and decode later.
*/
struct ArtSource
{
    using Lookup = const char* (*) (const char* resourceNameUTF8, int& dataSizeInBytes);

    const char* const* names = nullptr;   // table order; the address is the table's identity in the cache
    int count = 0;
    Lookup getNamedResource = nullptr;
};

} // namespace qv
