#pragma once

#include "StreetGeometry.h"

#include <map>

// Hand-made layout entries for the geometry: the shipped art's values, editable per test.
struct LayoutTable
{
    std::map<juce::String, juce::Rectangle<float>> entries;

    static LayoutTable shipped()
    {
        LayoutTable t;
        t.entries = {
            { "content",   { 0.0f, 0.0f, 720.0f, 540.0f } },
            { "pelloran",  { 403.0f, 190.0f, 104.0f, 167.0f } },
            { "tab",       { 461.0f, 366.0f, 131.0f, 151.0f } },
            { "feet",      { 433.04f, 347.07f, 0.0f, 0.0f } },
            { "railEnd",   { 422.13f, 287.9f, 0.0f, 0.0f } },
            { "horizon",   { 0.0f, 240.61f, 0.0f, 0.0f } },
            { "bob",       { 0.0f, 1.5f, 0.0f, 0.0f } },
            { "vp",        { 405.35f, 240.61f, 0.0f, 0.0f } },
            { "tabScale8", { 0.0f, 0.6085f, 0.0f, 0.0f } },
            { "slitA",     { 455.25f, 374.08f, 0.0f, 0.0f } },
            { "slitB",     { 518.25f, 366.8f, 0.0f, 0.0f } },
            { "tabHit",    { 451.99f, 360.5f, 141.71f, 158.12f } },
            { "logo",      { 670.0f, 490.0f, 44.0f, 44.0f } },
        };
        return t;
    }

    // The geometry reads through this table on every call, so later edits are seen.
    pelloran::StreetGeometry geometry() const
    {
        return pelloran::StreetGeometry ([this] (const juce::String& key)
        {
            auto it = entries.find (key);
            return it != entries.end() ? it->second : juce::Rectangle<float>();
        });
    }
};
