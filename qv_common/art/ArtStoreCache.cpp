namespace qv
{

const ArtStore& ArtStoreCache::forSource (const ArtSource& source)
{
    // Several plug-in instances in one host may open editors at once; the second waits here
    // and then finds the finished store.
    const juce::ScopedLock sl (lock);

    auto& store = stores[static_cast<const void*> (source.names)];

    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);

    return *store;
}

} // namespace qv
