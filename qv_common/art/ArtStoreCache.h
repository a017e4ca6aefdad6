#pragma once

namespace qv
{

/** The process-wide stores, one per resource table (keyed by the address of its name list).
    Hold it only through juce::SharedResourcePointer<ArtStoreCache>: it is created by the first
    holder and destroyed, with every store and decoded picture, when the last holder goes.
*/
class ArtStoreCache
{
public:
    ArtStoreCache() = default;

    /** The store for that table, built under the lock on first request; never null,
        valid while this cache lives. */
    const ArtStore& forSource (const ArtSource& source);

    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;

private:
    JUCE_DECLARE_NON_COPYABLE (ArtStoreCache)
};

} // namespace qv
